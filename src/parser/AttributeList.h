#pragma once

// The attribute items of the tag being read, each "name=value", kept in one reused buffer so
// that reading a tag allocates nothing once the buffer has grown.

#include "../framework/Namespace.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

class TAttributeList {
public:
  explicit TAttributeList(std::size_t ReserveItems = 200) { FItems.reserve(ReserveItems); }

  void Clear() noexcept {
    FBuffer.clear();
    FItems.clear();
  }
  void Add(std::string_view Name, std::string_view Value) {
    FItems.push_back({FBuffer.size(), Name.size(), Value.size()});
    FBuffer.append(Name);
    FBuffer.push_back('=');
    FBuffer.append(Value);
  }

  [[nodiscard]] std::size_t Count() const noexcept { return FItems.size(); }
  [[nodiscard]] bool Empty() const noexcept { return FItems.empty(); }
  // The item as the component's list holds it: name, "=", value.
  [[nodiscard]] std::string_view Item(std::size_t I) const noexcept {
    const TEntry& E = FItems[I];
    return std::string_view(FBuffer).substr(E.Offset, E.NameLength + 1 + E.ValueLength);
  }
  [[nodiscard]] std::string_view Name(std::size_t I) const noexcept {
    const TEntry& E = FItems[I];
    return std::string_view(FBuffer).substr(E.Offset, E.NameLength);
  }
  [[nodiscard]] std::string_view Value(std::size_t I) const noexcept {
    const TEntry& E = FItems[I];
    return std::string_view(FBuffer).substr(E.Offset + E.NameLength + 1, E.ValueLength);
  }

private:
  struct TEntry {
    std::size_t Offset;
    std::size_t NameLength;
    std::size_t ValueLength;
  };
  std::string FBuffer;
  std::vector<TEntry> FItems;
};

} // namespace zan::inline ZAN_RT_NS
