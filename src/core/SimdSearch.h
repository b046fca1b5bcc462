// Read once more for the AVX2 stamp of the core (WideScan.h): a guard, not #pragma once.
#ifndef ZAN_CORE_SIMD_SEARCH_H
#define ZAN_CORE_SIMD_SEARCH_H

// The searches the scan makes most often, a block at a time (text/Block.h: 16 bytes, or 32 in
// the AVX2 stamp, WideScan.h), over short and long stretches alike. The last bytes of a text, fewer
// than a block, are looked at one by one against the same character sets.

#include "../text/Block.h"
#include "../text/CharClasses.h"
#include "../text/Namespace.h"
#include "TokenTraits.h"
#include "WideScan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ZAN_CORE_NS::simd {

inline constexpr std::size_t NotFound = std::string_view::npos;

// A set that holds every blank is compared with as the codes 0 to 32 and its members above
// 32: one comparison stands for the four blanks, and the control bytes it lets in, which
// real text hardly holds, are dropped one by one afterwards.
template <const TCharSet& Set>
inline constexpr bool SearchedCoarsely = (Set | BlankChars) == Set&& LowRunEnd<Set> < chSpace;
template <const TCharSet& Set> inline constexpr TCharSet CoarseSet = Set | TrimmedChars;
// The codes that CoarseSet<Set> adds to Set, as bits of one word (all are below 33).
template <const TCharSet& Set>
inline constexpr std::uint64_t CoarseOnly = [] {
  std::uint64_t Bits = 0;
  for (unsigned C = 0; C <= chSpace; ++C)
    if (!Set.Contains(static_cast<unsigned char>(C))) Bits |= std::uint64_t{1} << C;
  return Bits;
}();
// Whether C, found among CoarseSet<Set>, is a member of Set. The first test holds for every
// member of the sets searched here, all below 64, so it is always predicted right.
template <const TCharSet& Set> [[nodiscard]] constexpr bool CoarseHit(char C) noexcept {
  const auto U = static_cast<unsigned char>(C);
  return U >= 64 || ((CoarseOnly<Set> >> U) & 1u) == 0;
}

// The members of Set among the bytes of the block V, which was loaded from Bytes.
template <const TCharSet& Set>
[[nodiscard]] inline TByteMask MembersIn(const TBlock& V, const char* Bytes) noexcept {
  if constexpr (SearchedCoarsely<Set>) {
    TByteMask M = V.In<CoarseSet<Set>>().Mask();
    while (M.Any() && !CoarseHit<Set>(Bytes[M.First()])) M = M.DropFirst();
    return M;
  } else {
    (void)Bytes;
    return V.In<Set>().Mask();
  }
}

// Index of the first A or B in Text at or after From, or NotFound.
ZAN_CORE_INLINE std::size_t FindEither(std::string_view Text, char A, char B,
                                       std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  const auto UA = static_cast<unsigned char>(A), UB = static_cast<unsigned char>(B);
  for (; I + TBlock::Size <= N; I += TBlock::Size) {
    const TBlock V = TBlock::Load(P + I);
    if (const TByteMask M = (V.Equal(UA) | V.Equal(UB)).Mask(); M.Any()) return I + M.First();
  }
  for (; I < N; ++I)
    if (P[I] == A || P[I] == B) return I;
  return NotFound;
}

// Index of the first C at or after From. Short stretches are searched inline; a long one
// goes to memchr, which is faster once the call has paid for itself.
ZAN_CORE_INLINE std::size_t FindByte(std::string_view Text, char C, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  const auto UC = static_cast<unsigned char>(C);
  for (const std::size_t Inline = I + 4 * TBlock::Size; I + TBlock::Size <= N && I < Inline;
       I += TBlock::Size)
    if (const TByteMask M = TBlock::Load(P + I).Equal(UC).Mask(); M.Any()) return I + M.First();
  if (I >= N) return NotFound;
  const void* Hit = std::memchr(P + I, C, N - I);
  return Hit ? static_cast<std::size_t>(static_cast<const char*>(Hit) - P) : NotFound;
}

// Index of the first member of Set at or after From, or NotFound.
template <const TCharSet& Set>
ZAN_CORE_INLINE std::size_t FindInSet(std::string_view Text, std::size_t From) noexcept {
  if constexpr (Set.Count() == 1)
    return FindByte(Text, static_cast<char>(SetMembers<Set>[0]), From);
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  for (; I + TBlock::Size <= N; I += TBlock::Size)
    if (const TByteMask M = MembersIn<Set>(TBlock::Load(P + I), P + I); M.Any())
      return I + M.First();
  for (; I < N; ++I)
    if (Set.Contains(static_cast<unsigned char>(P[I]))) return I;
  return NotFound;
}

// Index of the first byte at or after From that is not a member of Set, or Text.size().
template <const TCharSet& Set>
ZAN_CORE_INLINE std::size_t SkipSet(std::string_view Text, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  for (; I + TBlock::Size <= N; I += TBlock::Size)
    if (const TByteMask M = ~TBlock::Load(P + I).In<Set>().Mask(); M.Any()) return I + M.First();
  while (I < N && Set.Contains(static_cast<unsigned char>(P[I]))) ++I;
  return I;
}

// Index of the first C in Token, which lies in a text readable up to ReadableEnd: a token of
// up to 16 bytes with 16 readable bytes from its start takes one load.
ZAN_CORE_INLINE std::size_t FindByteWithin(std::string_view Token, char C,
                                           const char* ReadableEnd) noexcept {
  const std::size_t N = Token.size();
  if (N <= TBlock::Size && N > 0 && ReadableEnd - Token.data() >= std::ptrdiff_t{TBlock::Size}) {
    const TByteMask M =
        TBlock::Load(Token.data()).Equal(static_cast<unsigned char>(C)).Mask().FirstBytes(N);
    return M.Any() ? M.First() : NotFound;
  }
  return FindByte(Token, C, 0);
}

// Whether Token holds C. ReadableEnd as for FindByteWithin.
ZAN_CORE_INLINE bool HasByte(std::string_view Token, char C, const char* ReadableEnd) noexcept {
  const std::size_t N = Token.size();
  if (N < TBlock::Size && N > 0 && ReadableEnd - Token.data() >= std::ptrdiff_t{TBlock::Size})
    return TBlock::Load(Token.data())
        .Equal(static_cast<unsigned char>(C))
        .Mask()
        .FirstBytes(N)
        .Any();
  return N != 0 && std::memchr(Token.data(), C, N) != nullptr;
}

// What post-processing would change in a token, gathered block by block from its start.
class TTraitsGatherer {
public:
  // Bytes bytes of V, the next of the token (all of a block but for its last piece).
  ZAN_CORE_INLINE void Look(const TBlock& V, std::size_t Bytes) noexcept {
    LookAt(V, TByteMask::All().FirstBytes(Bytes));
    FSpaceBefore = V.Equal(chSpace).Mask().FirstBytes(Bytes).Has(TBlock::Size - 1);
  }
  // The bytes of V that Keep flags, the last ones of the token; the bytes flagged together are
  // the first ones of the block.
  ZAN_CORE_INLINE void LookAt(const TBlock& V, TByteMask Keep) noexcept {
    const TByteMask Spaces = V.Equal(chSpace).Mask() & Keep;
    // A space after a space or at the start of the token is rewritten.
    FRewritten |= (Spaces & Spaces.Next(FSpaceBefore)).Any();
    // So is a line blank. The line blanks are codes up to CR; they and the '&' are rare, and
    // one mask tells whether to look for either.
    static_assert((LineBlankChars - TCharSet::Range(0, chCR)).Count() == 0);
    if ((((V.AtMost(chCR) | V.Equal('&')).Mask()) & Keep).Any()) {
      FRewritten |= (V.In<LineBlankChars>().Mask() & Keep).Any();
      FAmpersand |= (V.Equal('&').Mask() & Keep).Any();
    }
  }
  // A block of the token, none of its bytes white space, an '&' or a control byte.
  void PlainBlock() noexcept { FSpaceBefore = false; }
  // The last bytes of the token as the end of the block V, whose first Seen bytes (at least
  // one) were looked at already.
  void LookLast(const TBlock& V, std::size_t Seen) noexcept {
    const TByteMask Fresh = ~TByteMask::All().FirstBytes(Seen);
    const TByteMask Spaces = V.Equal(chSpace).Mask();
    const TByteMask Lines = V.In<LineBlankChars>().Mask();
    FRewritten |= ((Lines | (Spaces & Spaces.Next(false))) & Fresh).Any();
    FAmpersand |= (V.Equal('&').Mask() & Fresh).Any();
  }
  // The next byte of the token, one at a time.
  void LookByte(char C) noexcept {
    FAmpersand |= C == '&';
    const bool Space = C == static_cast<char>(chSpace);
    FRewritten |= LineBlankChars.Contains(static_cast<unsigned char>(C)) || (Space && FSpaceBefore);
    FSpaceBefore = Space;
  }
  // Nothing more can change the outcome.
  [[nodiscard]] bool Settled() const noexcept { return FAmpersand && FRewritten; }
  [[nodiscard]] TTokenTraits Traits() const noexcept {
    TTokenTraits T;
    T.HasAmpersand = FAmpersand;
    T.Normalized = !FRewritten;
    return T;
  }

private:
  bool FRewritten = false, FAmpersand = false;
  bool FSpaceBefore = true; // white space at the start of a token goes
};

// Classifies Token. ReadableEnd, when given, is the end of the text Token lies in: a token
// shorter than 16 bytes with 16 readable bytes from its start is then read in one load.
ZAN_CORE_INLINE TTokenTraits ClassifyToken(std::string_view Token,
                                           const char* ReadableEnd = nullptr) noexcept {
  const char* const P = Token.data();
  const std::size_t N = Token.size();
  if (N == 0) return {};
  TTraitsGatherer G;
  if (N < TBlock::Size) {
    const bool Readable = ReadableEnd != nullptr && ReadableEnd - P >= std::ptrdiff_t{TBlock::Size};
    G.Look(Readable ? TBlock::Load(P) : TBlock::LoadShort(P, N), N);
    return G.Traits();
  }
  std::size_t I = 0;
  for (; I + TBlock::Size <= N && !G.Settled(); I += TBlock::Size)
    G.Look(TBlock::Load(P + I), TBlock::Size);
  // The last bytes in one block that ends with the token.
  if (I < N && !G.Settled()) G.LookLast(TBlock::Load(P + N - TBlock::Size), TBlock::Size - (N - I));
  return G.Traits();
}

// The index of the first C at or after From (NotFound when there is none), the traits of the
// bytes from From up to it, and whether a '<' stands among them: the search for a closing quote
// classifies the value it passes, and tells the scan whether the tag holds a second '<'.
struct TFoundToken {
  std::size_t Hit;
  TTokenTraits Traits;
  bool HasLess = false;
};
ZAN_CORE_INLINE TFoundToken FindByteClassifying(std::string_view Text, char C,
                                                std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  const auto UC = static_cast<unsigned char>(C);
  TTraitsGatherer G;
  bool Less = false;
  std::size_t I = From;
  for (; I + TBlock::Size <= N; I += TBlock::Size) {
    const TBlock V = TBlock::Load(P + I);
    const TByteMask M = V.Equal(UC).Mask();
    // The bytes before the first C, or all of them.
    const TByteMask Before = M.Any() ? TByteMask::All().UpTo(M) & ~M : TByteMask::All();
    // Most blocks of a value hold none of the bytes that post-processing or the test for a
    // second '<' look at: one comparison of the codes up to the space and two more tell.
    if (!((V.AtMost(chSpace) | V.Equal('&') | V.Equal('<')).Mask() & Before).Any()) {
      if (M.Any()) return {I + M.First(), G.Traits(), Less};
      G.PlainBlock();
      continue;
    }
    const TByteMask Lt = V.Equal('<').Mask();
    if (M.Any()) {
      G.LookAt(V, Before);
      return {I + M.First(), G.Traits(), Less || (Lt & Before).Any()};
    }
    G.Look(V, TBlock::Size);
    Less |= Lt.Any();
    if (G.Settled() && Less) return {FindByte(Text, C, I + TBlock::Size), G.Traits(), true};
  }
  for (; I < N; ++I) {
    if (P[I] == C) return {I, G.Traits(), Less};
    G.LookByte(P[I]);
    Less |= P[I] == '<';
  }
  return {NotFound, {}};
}

// The index of the first member of Set at or after From (NotFound when there is none), and
// whether an '&' and a '<' come before it: the search that cuts a name tells what
// post-processing would change in it, when Set holds every white-space byte, and whether the
// tag holds a second '<'.
struct TFoundWord {
  std::size_t Hit;
  bool HasAmpersand;
  bool HasLess = false;
};
template <const TCharSet& Set>
ZAN_CORE_INLINE TFoundWord FindWordEnd(std::string_view Text, std::size_t From) noexcept {
  static_assert(!Set.Contains('&') && !Set.Contains('<'), "an '&' or a '<' ends no word here");
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  // Words hardly ever hold either: the blocks are searched for both at once, and a word that
  // holds one is looked at again for which.
  const auto Found = [P, From](std::size_t Hit, bool Either) -> TFoundWord {
    if (!Either) return {Hit, false, false};
    const std::string_view Word(P + From, Hit - From);
    return {Hit, Word.find('&') != std::string_view::npos,
            Word.find('<') != std::string_view::npos};
  };
  bool Either = false;
  std::size_t I = From;
  for (; I + TBlock::Size <= N; I += TBlock::Size) {
    const TBlock V = TBlock::Load(P + I);
    const TByteMask AmpOrLt = (V.Equal('&') | V.Equal('<')).Mask();
    if (const TByteMask M = MembersIn<Set>(V, P + I); M.Any())
      return Found(I + M.First(), Either || AmpOrLt.UpTo(M).Any());
    Either |= AmpOrLt.Any();
  }
  for (; I < N; ++I) {
    if (Set.Contains(static_cast<unsigned char>(P[I]))) return Found(I, Either);
    Either |= P[I] == '&' || P[I] == '<';
  }
  return {NotFound, false, false};
}

// FindWordEnd<Set> from From for a word that ends within the block from From on, all
// readable: Hit is NotFound when it does not. The stop is known from the masks, and so is
// whether it is an '=' with a '"' right after it, the
// way most attribute values begin. The same comparisons, and one more, often cut that value
// too: ValueEnd is its closing '"' when the block holds it and the value holds no byte that
// post-processing or the test for a second '<' look at (codes up to the space, '&', '<'), else
// NotFound.
struct TFoundName {
  TFoundWord Word;
  bool QuoteFollows;
  std::size_t ValueEnd = NotFound;
};
template <const TCharSet& Set>
inline TFoundName FindWordEndInBlock(const char* P, std::size_t From) noexcept {
  static_assert(!Set.Contains('&') && !Set.Contains('<'), "an '&' or a '<' ends no word here");
  using TB = TBlock;
  using TM = TB::TMask;
  const TB V = TB::Load(P + From);
  // The coarse comparison of the codes up to the space, and a look at the byte it stops at:
  // fewer comparisons than each blank's own.
  const TM Stops = MembersIn<Set>(V, P + From);
  if (!Stops.Any()) return {{NotFound, false, false}, false};
  const TM UpToStop = TM::All().UpTo(Stops);
  const TM Before = UpToStop & ~Stops;
  const TM EqualsAtStop = V.Equal('=').Mask() & UpToStop & Stops;
  const TM Quotes = V.Equal('"').Mask();
  // Names and values hardly ever hold an '&' or a '<': one mask tells whether to look for which.
  const TM AmpOrLess = (V.Equal('&') | V.Equal('<')).Mask();
  TFoundName Found{{From + Stops.First(), false, false}, (Quotes & EqualsAtStop.Next(false)).Any()};
  if ((AmpOrLess & Before).Any()) {
    Found.Word.HasAmpersand = (V.Equal('&').Mask() & Before).Any();
    Found.Word.HasLess = (V.Equal('<').Mask() & Before).Any();
  }
  if (Found.QuoteFollows) {
    // The bytes after the opening quote, by count: a mask's first flag is not always all of
    // its byte's bits.
    const TM AfterOpen = ~TM::All().FirstBytes(Stops.First() + 2);
    const TM Closes = Quotes & AfterOpen;
    if (Closes.Any()) {
      const TM Value = TM::All().UpTo(Closes) & ~Closes & AfterOpen;
      if (!((V.AtMost(chSpace).Mask() | AmpOrLess) & Value).Any())
        Found.ValueEnd = From + Closes.First();
    }
  }
  return Found;
}

} // namespace ZAN_CORE_NS::simd

#endif // ZAN_CORE_SIMD_SEARCH_H
