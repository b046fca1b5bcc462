#pragma once

#include "LineBreakSearch.h"
#include "Namespace.h"
#include "PodArray.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Text lines kept in one block of bytes, each line found by one 8-byte entry: its offset in
/// the block (40 bits) and its length (24 bits). A line of 16 MiB or more, or one placed past
/// the first TiB, has an entry that points to a 16-byte record in the block instead, which
/// holds its offset and length in full. Lines hold any bytes, NUL and line breaks included.
///
/// Lines split from a text keep that text as their block, line breaks and all, so that a text
/// costs its own bytes plus 8 bytes a line and the split copies nothing line by line; where
/// the text already ends each line with CR LF, the joined text is copied from the block in
/// long runs. Bytes no line refers to (line breaks, replaced and deleted lines) are gaps; the
/// block is compacted when the gaps outweigh the lines, so edits stay amortised O(1) in bytes.
/// A view handed out by Line stays valid until the next change of the store.
class TLineStore {
public:
  TLineStore() noexcept = default;
  /// Takes the other store's lines; it is left empty.
  TLineStore(TLineStore&&) noexcept = default;
  /// Takes the other store's lines; it is left empty.
  TLineStore& operator=(TLineStore&&) noexcept = default;
  /// Copies the lines into a new, gap-free block.
  [[nodiscard]] TLineStore Copy() const;

  /// Splits Text at CR LF, LF or a lone CR (see SplitTextLines).
  [[nodiscard]] static TLineStore Split(std::string_view Text);
  /// The same split over Bytes, which becomes the block: a file read into it is split without
  /// a second copy of its bytes.
  [[nodiscard]] static TLineStore SplitInPlace(TPodArray<char> Bytes);

  /// The number of lines.
  [[nodiscard]] std::size_t Count() const noexcept { return FEntries.Size(); }
  /// Line I (I < Count(), unchecked), without its line break.
  [[nodiscard]] std::string_view Line(std::size_t I) const noexcept {
    const std::uint64_t E = FEntries[I];
    std::uint64_t Offset = E >> LengthBits, Length = E & LongLine;
    if (Length == LongLine) [[unlikely]]
      ReadRecord(Offset, Offset, Length);
    return {FBytes.Data() + Offset, static_cast<std::size_t>(Length)};
  }

  /// S may view a line of this store. Each throws std::bad_alloc and leaves the store as it
  /// was when no memory is left.
  void Insert(std::size_t I, std::string_view S);
  /// Appends S as the last line.
  void Append(std::string_view S) { Insert(Count(), S); }
  /// Replaces line I by S.
  void Replace(std::size_t I, std::string_view S);
  /// Removes line I.
  void Erase(std::size_t I);
  /// Keeps the room of both buffers for the next lines.
  void Clear() noexcept;

  /// Builds a line at the end from pieces: BeginLine, any number of AppendToLine, EndLine.
  /// A piece must not view this store.
  void BeginLine() noexcept { FOpenLine = FBytes.Size(); }
  /// Appends Piece to the line being built.
  void AppendToLine(std::string_view Piece) { FBytes.Append(Piece.data(), Piece.size()); }
  /// Appends C to the line being built.
  void AppendToLine(char C) { FBytes.PushBack(C); }
  /// Ends the line being built, which becomes the last line.
  void EndLine();

  /// Replaces the lines by Count new ones: line I has Size(I) bytes, which Write(I, To) writes
  /// to To. The room of both buffers is reused, so lines that fit it cost no allocation.
  template <class TSize, class TWrite> void Refill(std::size_t Count, TSize&& Size, TWrite&& Write);

  /// Room for lines (entries); SetLineCapacity never goes below Count.
  [[nodiscard]] std::size_t LineCapacity() const noexcept { return FEntries.Capacity(); }
  /// Room for N lines.
  void SetLineCapacity(std::size_t N) { FEntries.Reallocate(N); }

  /// The joined text: every line followed by CR LF.
  [[nodiscard]] std::size_t TextLength() const noexcept { return FLineBytes + 2 * Count(); }
  /// Appends the joined text to Out.
  void AppendText(std::string& Out) const;

  /// A forward iterator over the lines, as views.
  class TIterator {
  public:
    using iterator_category = std::forward_iterator_tag; ///< A forward iterator.
    using value_type = std::string_view;                 ///< A line, as a view.
    using difference_type = std::ptrdiff_t;              ///< The distance between two iterators.
    using pointer = void;                                ///< No pointer type: lines are views.
    using reference = std::string_view;                  ///< What operator* returns.
    /// An iterator that refers to no store.
    TIterator() noexcept = default;
    /// Line AIndex of AStore.
    TIterator(const TLineStore* AStore, std::size_t AIndex) noexcept
        : FStore(AStore), FIndex(AIndex) {}
    /// The line.
    std::string_view operator*() const noexcept { return FStore->Line(FIndex); }
    /// The next line.
    TIterator& operator++() noexcept {
      ++FIndex;
      return *this;
    }
    /// The next line; returns the iterator as it was.
    TIterator operator++(int) noexcept { return {FStore, FIndex++}; }
    friend bool operator==(const TIterator& A, const TIterator& B) noexcept {
      return A.FIndex == B.FIndex;
    }

  private:
    const TLineStore* FStore = nullptr;
    std::size_t FIndex = 0;
  };
  /// The first line.
  [[nodiscard]] TIterator begin() const noexcept { return {this, 0}; }
  /// Past the last line.
  [[nodiscard]] TIterator end() const noexcept { return {this, Count()}; }

private:
  static constexpr unsigned LengthBits = 24;
  static constexpr std::uint64_t LongLine = (std::uint64_t{1} << LengthBits) - 1;
  static constexpr std::uint64_t MaxPackedOffset = (std::uint64_t{1} << (64 - LengthBits)) - 1;
  static constexpr std::size_t RecordSize = 16;

  void ReadRecord(std::uint64_t At, std::uint64_t& Offset, std::uint64_t& Length) const noexcept;
  // The entry of a line whose bytes lie at Offset; appends a record when one is needed.
  [[nodiscard]] std::uint64_t MakeEntry(std::uint64_t Offset, std::uint64_t Length);
  // Bytes an entry holds in the block: its line, and its record if it has one.
  [[nodiscard]] std::uint64_t BytesOf(std::uint64_t Entry) const noexcept;
  // Appends S to the block (S may lie in the block) and returns its offset.
  std::size_t PlaceBytes(std::string_view S);
  void CompactIfSparse();

  TPodArray<char> FBytes;
  TPodArray<std::uint64_t> FEntries;
  std::size_t FLineBytes = 0; // bytes of all lines
  std::size_t FGapBytes = 0;  // bytes of the block that no entry refers to
  std::size_t FOpenLine = 0;
};

template <class TSize, class TWrite>
void TLineStore::Refill(std::size_t NewCount, TSize&& Size, TWrite&& Write) {
  Clear();
  std::size_t Total = 0, Longest = 0;
  for (std::size_t I = 0; I < NewCount; ++I) {
    const std::size_t N = Size(I);
    Total += N;
    if (N > Longest) Longest = N;
  }
  FEntries.GrowFor(NewCount);
  if (Longest >= LongLine || Total > MaxPackedOffset) [[unlikely]] {
    for (std::size_t I = 0; I < NewCount; ++I) {
      const std::size_t N = Size(I);
      BeginLine();
      FBytes.GrowFor(N);
      Write(I, FBytes.Data() + FBytes.Size());
      FBytes.SetSize(FBytes.Size() + N);
      EndLine();
    }
    return;
  }
  /// Every line gets a packed entry: write them all in one sweep.
  FBytes.GrowFor(Total);
  char* const Block = FBytes.Data();
  std::uint64_t* const Entries = FEntries.Data();
  std::size_t At = 0;
  for (std::size_t I = 0; I < NewCount; ++I) {
    const std::size_t N = Size(I);
    Write(I, Block + At);
    Entries[I] = std::uint64_t{At} << LengthBits | N;
    At += N;
  }
  FBytes.SetSize(Total);
  FEntries.SetSize(NewCount);
  FLineBytes = Total;
}

/// Copies From to To, inline for the short pieces that lines and attributes are mostly made
/// of, where a call of memcpy would cost more than the copy.
inline void CopyBytes(char* To, std::string_view From) noexcept {
  const char* const P = From.data();
  const std::size_t N = From.size();
  if (N >= 16) {
    std::memcpy(To, P, N);
  } else if (N >= 8) {
    std::uint64_t A, B;
    std::memcpy(&A, P, 8);
    std::memcpy(&B, P + N - 8, 8);
    std::memcpy(To, &A, 8);
    std::memcpy(To + N - 8, &B, 8);
  } else if (N >= 4) {
    std::uint32_t A, B;
    std::memcpy(&A, P, 4);
    std::memcpy(&B, P + N - 4, 4);
    std::memcpy(To, &A, 4);
    std::memcpy(To + N - 4, &B, 4);
  } else {
    for (std::size_t I = 0; I < N; ++I) To[I] = P[I];
  }
}

/// The line split shared by SetText and loading: calls Sink(line) for each line of Text.
/// A line ends at CR LF, at LF or at a lone CR; a last line without terminator is a line.
template <class TLineSink> void SplitTextLines(std::string_view Text, TLineSink&& Sink) {
  const std::size_t N = Text.size();
  std::size_t Start = 0;
  while (Start < N) {
    const std::size_t End = FindLineBreak(Text, Start);
    if (End == N) {
      Sink(Text.substr(Start)); // a last line without terminator
      return;
    }
    Sink(Text.substr(Start, End - Start));
    Start = End + (Text[End] == '\r' && End + 1 < N && Text[End + 1] == '\n' ? 2 : 1);
  }
}

} // namespace zan::inline ZAN_RT_NS
