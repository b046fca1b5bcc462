#pragma once

// The attribute items of the tag being read, each a name and a value, with the spans of the
// raw name and the raw value (inside its quotes) in the scanned text. A name or value that
// post-processing left unchanged is kept as a view of the scanned text; only rewritten ones
// are copied, into one reused buffer, so reading a tag allocates nothing once it has grown.

#include "Namespace.h"
#include "ScanSpan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

/// The attribute items of one tag, as the scanner hands them to TScanSink::OnTag.
class TAttributeList {
public:
  /// An empty list with room for ReserveItems items.
  explicit TAttributeList(std::size_t ReserveItems = 200) { FItems.reserve(ReserveItems); }

  /// Removes every item.
  void Clear() noexcept {
    FBuffer.clear();
    FItems.clear();
  }
  /// Copies both strings.
  void Add(std::string_view Name, std::string_view Value) {
    FItems.push_back({Keep(Name), Keep(Value), {}, {}});
  }
  /// For the scanner: a string marked InText lies in the scanned text, which outlives the
  /// item, and is not copied.
  /// NameStart and ValueStart are the raw sources' positions in the scan's text, counted from
  /// the list's PositionBase; the lengths are the raw sources' lengths.
  void AddFromScan(std::string_view Name, bool NameInText, std::int32_t NameStart,
                   std::size_t NameLength, std::string_view Value, bool ValueInText,
                   std::int32_t ValueStart, std::size_t ValueLength) {
    FItems.push_back({NameInText ? TPiece{Name.data(), 0, Name.size()} : Keep(Name),
                      ValueInText ? TPiece{Value.data(), 0, Value.size()} : Keep(Value),
                      {NameStart, static_cast<std::uint32_t>(NameLength)},
                      {ValueStart, static_cast<std::uint32_t>(ValueLength)}});
  }
  /// What the scan's positions are counted from (see TScanCursor::PositionBase).
  void SetPositionBase(std::int64_t Base) noexcept { FPositionBase = Base; }

  /// The number of items.
  [[nodiscard]] std::size_t Count() const noexcept { return FItems.size(); }
  /// Whether the list holds no item.
  [[nodiscard]] bool Empty() const noexcept { return FItems.empty(); }
  /// The post-processed name of item I (0-based).
  [[nodiscard]] std::string_view Name(std::size_t I) const noexcept { return View(FItems[I].Name); }
  /// The post-processed value of item I, without its quotes.
  [[nodiscard]] std::string_view Value(std::size_t I) const noexcept {
    return View(FItems[I].Value);
  }
  /// Where the raw name and value stand in the scanned text (zero spans for items added by Add).
  [[nodiscard]] TSpan NameSpan(std::size_t I) const noexcept { return Span(FItems[I].NameAt); }
  /// Where the raw value of item I stands, inside its quotes.
  [[nodiscard]] TSpan ValueSpan(std::size_t I) const noexcept { return Span(FItems[I].ValueAt); }
  /// The item as the component's list holds it: name, "=", value.
  [[nodiscard]] std::string Item(std::size_t I) const {
    const std::string_view N = Name(I), V = Value(I);
    std::string S;
    S.reserve(N.size() + 1 + V.size());
    S.append(N).append(1, '=').append(V);
    return S;
  }

private:
  struct TPiece {
    const char* External; // null: the piece is in FBuffer at Offset
    std::size_t Offset;
    std::size_t Length;
  };
  // A raw source, kept small: the list holds one per name and value.
  struct TSource {
    std::int32_t Start = 0; // 0: added by Add, no source
    std::uint32_t Length = 0;
  };
  struct TEntry {
    TPiece Name;
    TPiece Value;
    TSource NameAt;
    TSource ValueAt;
  };

  TPiece Keep(std::string_view S) {
    const TPiece P{nullptr, FBuffer.size(), S.size()};
    FBuffer.append(S);
    return P;
  }
  [[nodiscard]] std::string_view View(const TPiece& P) const noexcept {
    return P.External ? std::string_view(P.External, P.Length)
                      : std::string_view(FBuffer).substr(P.Offset, P.Length);
  }

  [[nodiscard]] TSpan Span(const TSource& S) const noexcept {
    if (S.Start == 0) return {};
    const std::int64_t Pos = FPositionBase + S.Start;
    return {Pos, Pos + S.Length};
  }

  std::string FBuffer;
  std::vector<TEntry> FItems;
  std::int64_t FPositionBase = 0;
};

} // namespace zan::inline ZAN_RT_NS
