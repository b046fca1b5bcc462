#pragma once

// The attribute items of the tag being read, each a name and a value, with the spans of the
// raw name and the raw value (inside its quotes) in the scanned text. A name or value that
// post-processing left unchanged is kept as a view of the scanned text; only rewritten ones
// are copied, into one reused buffer, so reading a tag allocates nothing once it has grown.

#include "../text/Namespace.h"
#include "ScanSpan.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

/// The attribute items of one tag, as the scanner hands them to TScanSink::OnTag.
class TAttributeList {
public:
  /// An empty list with room for ReserveItems items. Entries are kept once made: emptying the
  /// list, before every tag, sets a count to zero.
  explicit TAttributeList(std::size_t ReserveItems = 200) { FItems.reserve(ReserveItems); }

  /// Removes every item.
  void Clear() noexcept {
    FBuffer.clear();
    FCount = 0;
  }
  /// Copies both strings.
  void Add(std::string_view Name, std::string_view Value) {
    TEntry& E = Spare();
    E.Name = Keep(Name);
    E.Value = Keep(Value);
    E.NameAt = {};
    E.ValueAt = {};
    ++FCount;
  }
  /// For the scanner: a string marked InText lies in the scanned text, which outlives the
  /// item, and is not copied.
  /// NameStart and ValueStart are the raw sources' positions in the scan's text, counted from
  /// the list's PositionBase; the lengths are the raw sources' lengths.
  void AddFromScan(std::string_view Name, bool NameInText, std::int32_t NameStart,
                   std::size_t NameLength, std::string_view Value, bool ValueInText,
                   std::int32_t ValueStart, std::size_t ValueLength) {
    // A string in the text is shorter than 2 GiB (MaxDocumentLength); Keep checks the others.
    TEntry& E = Spare(); // filled in place: no entry is copied
    E.Name =
        NameInText ? TPiece{Name.data(), 0, static_cast<std::uint32_t>(Name.size())} : Keep(Name);
    E.Value = ValueInText ? TPiece{Value.data(), 0, static_cast<std::uint32_t>(Value.size())}
                          : Keep(Value);
    E.NameAt = {NameStart, static_cast<std::uint32_t>(NameLength)};
    E.ValueAt = {ValueStart, static_cast<std::uint32_t>(ValueLength)};
    ++FCount;
  }
  /// What the scan's positions are counted from (see TScanCursor::PositionBase).
  void SetPositionBase(std::int64_t Base) noexcept { FPositionBase = Base; }

  /// The number of items.
  [[nodiscard]] std::size_t Count() const noexcept { return FCount; }
  /// Whether the list holds no item.
  [[nodiscard]] bool Empty() const noexcept { return FCount == 0; }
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
    std::uint32_t Offset;
    std::uint32_t Length;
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

  // The entry after the last one in use, made when there is none.
  TEntry& Spare() {
    if (FCount == FMade) {
      FItems.emplace_back();
      FMade = FItems.size();
    }
    return FItems[FCount];
  }
  TPiece Keep(std::string_view S) {
    // Offsets and lengths are 32-bit: a list holds less than 4 GiB of copied text.
    constexpr std::size_t Limit = std::numeric_limits<std::uint32_t>::max();
    if (S.size() > Limit - FBuffer.size())
      throw std::length_error("attribute list longer than 4 GiB");
    const TPiece P{nullptr, static_cast<std::uint32_t>(FBuffer.size()),
                   static_cast<std::uint32_t>(S.size())};
    FBuffer.append(S);
    return P;
  }
  [[nodiscard]] std::string_view View(const TPiece& P) const noexcept {
    // Offset and Length lie inside FBuffer: Keep made them so.
    return std::string_view(P.External ? P.External : FBuffer.data() + P.Offset, P.Length);
  }

  [[nodiscard]] TSpan Span(const TSource& S) const noexcept {
    if (S.Start == 0) return {};
    const std::int64_t Pos = FPositionBase + S.Start;
    return {Pos, Pos + S.Length};
  }

  std::string FBuffer;
  std::vector<TEntry> FItems; // FCount in use; the rest are spare
  std::size_t FCount = 0;
  std::size_t FMade = 0; // FItems.size(), without the division by the entry size
  std::int64_t FPositionBase = 0;
};

} // namespace zan::inline ZAN_RT_NS
