#pragma once

// The block of bytes a string list keeps its lines in, and the copy of short pieces.

#include "../text/LineRule.h"
#include "../text/Namespace.h"
#include "PodArray.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Copies From to To, inline for the short pieces that lines and attributes are mostly made
/// of, where a call of memcpy would cost more than the copy.
inline void CopyBytes(char* To, std::string_view From) noexcept {
  const char* const P = From.data();
  const std::size_t N = From.size();
  if (N >= 16) {
    // Sixteen at a time and the last sixteen again, overlapping: no call, no byte loop.
    if (N > 64) [[unlikely]] {
      std::memcpy(To, P, N);
      return;
    }
    for (std::size_t I = 0; I + 16 < N; I += 16) std::memcpy(To + I, P + I, 16);
    std::memcpy(To + N - 16, P + N - 16, 16);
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

/// Text lines kept in one block of bytes, in one of two layouts.
///
/// Joined: the block is the joined text itself, every line in order followed by CR LF and
/// nothing else, and each line is found by one 4-byte entry, the offset just past its CR LF.
/// Setting or loading a text, assigning, refilling and appending keep this layout, so that
/// the joined text is the block as it stands: a text costs its bytes (one more for each line
/// not ended by CR LF) plus 4 bytes a line, and handing the text to a scan copies nothing.
/// A block of 4 GiB or more is never joined.
///
/// General: each line is found by one 8-byte entry, its offset in the block (40 bits) and its
/// length (24 bits). A line of 16 MiB or more, or one placed past the first TiB, has an entry
/// that points to a 16-byte record in the block instead, which holds its offset and length in
/// full. Bytes no line refers to (line breaks, replaced and deleted lines) are gaps; the block
/// is compacted when the gaps outweigh the lines, so edits stay amortised O(1) in bytes. Any
/// edit other than appending or removing the last line moves a joined store to this layout.
///
/// Lines hold any bytes, NUL and line breaks included. A view handed out by Line stays valid
/// until the next change of the store.
class TLineStore {
public:
  /// An empty store, joined.
  TLineStore() noexcept = default;
  /// Takes the other store's lines; it is left empty.
  TLineStore(TLineStore&&) noexcept = default;
  /// Takes the other store's lines; it is left empty.
  TLineStore& operator=(TLineStore&&) noexcept = default;
  /// Copies the lines into a new, gap-free block, joined where it fits.
  [[nodiscard]] TLineStore Copy() const;

  /// Splits Text at CR LF, LF or a lone CR (see SplitTextLines).
  [[nodiscard]] static TLineStore Split(std::string_view Text);
  /// The same split over Bytes: a text whose lines all end in CR LF (a file read into Bytes,
  /// say) keeps Bytes as its block, without a second copy of its bytes.
  [[nodiscard]] static TLineStore SplitInPlace(TPodArray<char> Bytes);

  /// The number of lines.
  [[nodiscard]] std::size_t Count() const noexcept {
    return FJoined ? FEnds.Size() : FEntries.Size();
  }
  /// Line I (I < Count(), unchecked), without its line break.
  [[nodiscard]] std::string_view Line(std::size_t I) const noexcept {
    if (FJoined) {
      const std::uint32_t* const Ends = FEnds.Data();
      const std::size_t Start = I == 0 ? 0 : Ends[I - 1];
      return {FBytes.Data() + Start, Ends[I] - 2 - Start};
    }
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
  /// Keeps the room of the buffers for the next lines.
  void Clear() noexcept {
    FBytes.Clear();
    FEnds.Clear();
    FEntries.Clear();
    FLineBytes = 0;
    FGapBytes = 0;
    FJoined = true;
  }

  /// Replaces the lines by Count new ones: line I has Size(I) bytes, which Write(I, To) writes
  /// to To. The room of both buffers is reused, so lines that fit it cost no allocation.
  /// Write may write up to Slack bytes after the line's own: they are overwritten by what
  /// follows or lie past the lines.
  template <std::size_t Slack = 0, class TSize, class TWrite>
  void Refill(std::size_t Count, TSize&& Size, TWrite&& Write);
  /// The same in one pass: Line(I) returns an object L whose L.Size() is the length of line I
  /// and whose L.WriteTo(To) writes it at To, with up to Slack bytes more after it (as Write
  /// may above). Line may be called again for a line (a list too long to stay joined).
  template <std::size_t Slack, class TLine> void RefillLines(std::size_t Count, TLine&& Line);
  /// The same in one pass, line I being the pieces Pieces(I) returns (an array of views) put
  /// together.
  template <class TPieces> void RefillFromPieces(std::size_t Count, TPieces&& Pieces);

  /// Room for lines (entries); SetLineCapacity never goes below Count.
  [[nodiscard]] std::size_t LineCapacity() const noexcept {
    return FJoined ? FEnds.Capacity() : FEntries.Capacity();
  }
  /// Room for N lines.
  void SetLineCapacity(std::size_t N) {
    if (FJoined)
      FEnds.Reallocate(N);
    else
      FEntries.Reallocate(N);
  }

  /// The joined text: every line followed by CR LF.
  [[nodiscard]] std::size_t TextLength() const noexcept { return FLineBytes + 2 * Count(); }
  /// Appends the joined text to Out.
  void AppendText(std::string& Out) const;
  /// Whether the block is the joined text, which JoinedText then views.
  [[nodiscard]] bool Joined() const noexcept { return FJoined; }
  /// The block as one view: the joined text when Joined().
  [[nodiscard]] std::string_view JoinedText() const noexcept {
    return {FBytes.Data(), FBytes.Size()};
  }
  /// Gives the block away, to a holder of a view of it, before the store changes. With
  /// KeepLines the store goes on with a copy of its lines (throws std::bad_alloc, the store
  /// unchanged); without, it is left empty.
  [[nodiscard]] TPodArray<char> TakeBlock(bool KeepLines);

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
  static constexpr std::size_t MaxJoinedBytes = 0xFFFFFFFFu;

  // The general layout's split, over Bytes as the block.
  [[nodiscard]] static TLineStore SplitGeneral(TPodArray<char> Bytes);
  // Appends the lines of Text to a joined store, each ended by CR LF; the block must stay
  // below MaxJoinedBytes even if Text doubles.
  void AppendJoinedLines(std::string_view Text);
  // Moves a joined store to the general layout; S, which may view the block, is kept
  // pointing at the same bytes.
  void LeaveJoined(std::string_view& S);
  [[nodiscard]] TLineStore CopyGeneral() const;

  void ReadRecord(std::uint64_t At, std::uint64_t& Offset, std::uint64_t& Length) const noexcept;
  // The entry of a line whose bytes lie at Offset; appends a record when one is needed.
  [[nodiscard]] std::uint64_t MakeEntry(std::uint64_t Offset, std::uint64_t Length);
  // Bytes an entry holds in the block: its line, and its record if it has one.
  [[nodiscard]] std::uint64_t BytesOf(std::uint64_t Entry) const noexcept;
  // Appends S to the block (S may lie in the block) and returns its offset.
  std::size_t PlaceBytes(std::string_view S);
  void CompactIfSparse();

  TPodArray<char> FBytes;
  TPodArray<std::uint32_t> FEnds;    // joined layout
  TPodArray<std::uint64_t> FEntries; // general layout
  std::size_t FLineBytes = 0;        // bytes of all lines
  std::size_t FGapBytes = 0;         // general layout: bytes of the block no entry refers to
  bool FJoined = true;
};

template <std::size_t Slack, class TSize, class TWrite>
void TLineStore::Refill(std::size_t NewCount, TSize&& Size, TWrite&& Write) {
  std::size_t Total = 0;
  for (std::size_t I = 0; I < NewCount; ++I) Total += Size(I);
  if (Total + 2 * NewCount >= MaxJoinedBytes) [[unlikely]] {
    Clear();
    FJoined = false;
    FEntries.GrowFor(NewCount);
    for (std::size_t I = 0; I < NewCount; ++I) {
      const std::size_t N = Size(I);
      const std::size_t At = FBytes.Size();
      // The record, when the line needs one, goes right after the line.
      FBytes.GrowFor(N + (RecordSize > Slack ? RecordSize : Slack));
      Write(I, FBytes.Data() + At);
      FBytes.SetSize(At + N);
      FEntries.PushBack(MakeEntry(At, N));
      FLineBytes += N;
    }
    return;
  }
  // Joined: every line with its CR LF, written in one sweep.
  Clear();
  FEnds.GrowFor(NewCount);
  FBytes.GrowFor(Total + 2 * NewCount + Slack);
  char* const Block = FBytes.Data();
  std::uint32_t* const Ends = FEnds.Data();
  std::size_t At = 0;
  for (std::size_t I = 0; I < NewCount; ++I) {
    const std::size_t N = Size(I);
    Write(I, Block + At);
    At += N;
    Block[At] = '\r';
    Block[At + 1] = '\n';
    At += 2;
    Ends[I] = static_cast<std::uint32_t>(At);
  }
  FBytes.SetSize(At);
  FEnds.SetSize(NewCount);
  FLineBytes = Total;
}

// Inline into its caller, whose lines are then read where they are made.
template <std::size_t Slack, class TLine>
[[gnu::always_inline]] inline void TLineStore::RefillLines(std::size_t NewCount, TLine&& Line) {
  Clear();
  FEnds.GrowFor(NewCount);
  std::uint32_t* const Ends = FEnds.Data();
  char* Block = FBytes.Data();
  // The room the lines may fill without a check of their own: the block's, never past what a
  // joined store may hold.
  const auto RoomOf = [this] {
    return FBytes.Capacity() < MaxJoinedBytes ? FBytes.Capacity() : MaxJoinedBytes;
  };
  std::size_t Room = RoomOf();
  std::size_t At = 0;
  for (std::size_t I = 0; I < NewCount; ++I) {
    const auto L = Line(I);
    // The line and its CR LF; past them the slack its writer may use.
    const std::size_t N = L.Size() + 2;
    if (Room - At < N + Slack) [[unlikely]] {
      if (At + N + Slack > MaxJoinedBytes) {
        // Too long to stay joined: the two-pass form, which falls back to the general layout.
        Refill<Slack>(
            NewCount, [&](std::size_t J) { return static_cast<std::size_t>(Line(J).Size()); },
            [&](std::size_t J, char* To) { Line(J).WriteTo(To); });
        return;
      }
      FBytes.SetSize(At);
      FBytes.GrowFor(N + Slack);
      Block = FBytes.Data();
      Room = RoomOf();
    }
    char* const To = Block + At;
    L.WriteTo(To);
    To[N - 2] = '\r';
    To[N - 1] = '\n';
    At += N;
    Ends[I] = static_cast<std::uint32_t>(At);
  }
  FBytes.SetSize(At);
  FEnds.SetSize(NewCount);
  FLineBytes = At - 2 * NewCount;
}

template <class TPieces>
[[gnu::always_inline]] inline void TLineStore::RefillFromPieces(std::size_t NewCount,
                                                                TPieces&& Pieces) {
  using TParts = decltype(Pieces(std::size_t{0}));
  struct TPiecesLine {
    TParts Parts;
    [[nodiscard]] std::size_t Size() const noexcept {
      std::size_t N = 0;
      for (const std::string_view Part : Parts) N += Part.size();
      return N;
    }
    void WriteTo(char* To) const noexcept {
      for (const std::string_view Part : Parts) {
        CopyBytes(To, Part);
        To += Part.size();
      }
    }
  };
  RefillLines<0>(NewCount, [&Pieces](std::size_t I) { return TPiecesLine{Pieces(I)}; });
}

/// The line split shared by SetText and loading: calls Sink(line) for each line of Text.
/// A line ends at CR LF, at LF or at a lone CR; a last line without terminator is a line.
template <class TLineSink> void SplitTextLines(std::string_view Text, TLineSink&& Sink) {
  const std::size_t N = Text.size();
  std::size_t Start = 0;
  while (Start < N) {
    const std::size_t End = simd::FindLineBreak(Text, Start);
    if (End == N) {
      Sink(Text.substr(Start)); // a last line without terminator
      return;
    }
    Sink(Text.substr(Start, End - Start));
    Start = End + (Text[End] == '\r' && End + 1 < N && Text[End + 1] == '\n' ? 2 : 1);
  }
}

} // namespace zan::inline ZAN_RT_NS
