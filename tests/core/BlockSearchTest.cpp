// The block searches against the character sets they stand for: every byte value at every
// place in a block, in the block body this build uses (ZAN_SIMD).

#include "core/ByteSearch.h"
#include "core/SimdSearch.h"
#include "text/Block.h"
#include "text/CharClasses.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

namespace {

using zan::NotFound;
namespace simd = zan::simd;

// A text of Length bytes of Filler with Byte at At, and some readable bytes after it.
struct TProbe {
  std::string Buffer;
  // Points into Buffer, so a later write to Buffer of the same length shows through Text. A copied
  // probe would still view the storage of the probe it was copied from.
  std::string_view Text;
  // At may lie anywhere in Buffer, also past the end of Text, where the byte is readable but no
  // part of the searched text.
  TProbe(std::size_t Length, char Filler, std::size_t At, char Byte)
      : Buffer(Length + simd::TBlock::Size, Filler) {
    Buffer[At] = Byte;
    Text = std::string_view(Buffer.data(), Length);
  }
};

// Lengths that put the probed place in a first block, in a later block and in the bytes
// after the last whole block.
constexpr std::size_t Lengths[] = {16, 40};

TEST(BlockSearch, TheBodyInUseIsNamed) {
  // Held as a std::string so that the comparisons below compare characters, not addresses.
  const std::string Body = simd::BlockBody;
  EXPECT_TRUE(Body == "sse2" || Body == "neon" || Body == "scalar") << Body;
#if defined(ZAN_SIMD_SCALAR)
  // The scalar macro is asked first, so it decides when another one is defined beside it. With
  // none of the three defined, only the check above applies.
  EXPECT_EQ(Body, "scalar");
#elif defined(ZAN_SIMD_NEON)
  EXPECT_EQ(Body, "neon");
#elif defined(ZAN_SIMD_SSE2)
  EXPECT_EQ(Body, "sse2");
#endif
}

// The fast comparisons are checked lane by lane against the plain test of the same byte, so a
// wrong lane, a missed byte and a surplus hit each fail.
TEST(BlockSearch, BlockComparisonsFlagExactlyTheMatchingBytes) {
  for (int Value = 0; Value < 256; ++Value) {
    const auto U = static_cast<unsigned char>(Value);
    for (std::size_t At = 0; At < simd::TBlock::Size; ++At) {
      char Bytes[simd::TBlock::Size];
      // An XOR with a non-zero constant changes each value, so the filler never equals the probed
      // byte: 0x3C gives 0x69. The Equal mask must therefore have exactly one place set.
      for (std::size_t K = 0; K < sizeof Bytes; ++K) Bytes[K] = static_cast<char>(Value ^ 0x55);
      Bytes[At] = static_cast<char>(Value);
      const simd::TBlock B = simd::TBlock::Load(Bytes);
      const simd::TByteMask Eq = B.Equal(U).Mask();
      // The order is that of unsigned bytes: 0x80 and above must not count as small, as they would
      // in a signed comparison.
      const simd::TByteMask Low = B.AtMost(0x40).Mask();
      const simd::TByteMask Name = B.In<zan::NameStopChars>().Mask();
      const simd::TByteMask Trim = B.In<zan::TrimmedChars>().Mask();
      for (std::size_t K = 0; K < simd::TBlock::Size; ++K) {
        const auto C = static_cast<unsigned char>(Bytes[K]);
        SCOPED_TRACE(testing::Message() << "byte " << Value << " at " << At << ", place " << K);
        EXPECT_EQ(Eq.Has(K), C == U);
        EXPECT_EQ(Low.Has(K), C <= 0x40);
        EXPECT_EQ(Name.Has(K), zan::NameStopChars.Contains(C));
        // The set used by the block search and the class table are two descriptions of the same
        // characters; this line also holds them to each other.
        EXPECT_EQ(Trim.Has(K), zan::IsInClass(static_cast<char>(C), zan::ccTrimmed));
      }
      ASSERT_TRUE(Eq.Any());
      // FirstBytes(N) keeps places 0 to N - 1. With N = At + 1 the only hit survives, and with N =
      // At it is gone. The loop takes N through both ends, 0 and the whole block.
      EXPECT_EQ(Eq.FirstBytes(At + 1).First(), At);
      EXPECT_FALSE(Eq.FirstBytes(At).Has(At));
    }
  }
}

TEST(BlockSearch, EachSearchFindsEachByteValueAtEachPlace) {
  for (const std::size_t Length : Lengths) {
    for (std::size_t At = 0; At < Length; ++At) {
      for (int Value = 0; Value < 256; ++Value) {
        const char C = static_cast<char>(Value);
        const auto U = static_cast<unsigned char>(Value);
        SCOPED_TRACE(testing::Message() << "byte " << Value << " at " << At << " of " << Length);
        // A filler that no set holds, and one that every low-byte set holds.
        const TProbe High(Length, 'a', At, C), Low(Length, '\x01', At, C);
        // Right for the High probe only: its filler is in no searched set, so a hit can be nowhere
        // but at At.
        const auto Expected = [At](bool Hit) { return Hit ? At : NotFound; };

        EXPECT_EQ(simd::FindInSet<zan::NameStopChars>(High.Text, 0),
                  Expected(zan::NameStopChars.Contains(U)));
        EXPECT_EQ(simd::FindInSet<zan::ValueStopChars>(High.Text, 0),
                  Expected(zan::ValueStopChars.Contains(U)));
        EXPECT_EQ(simd::FindInSet<zan::TagNameStopChars>(High.Text, 0),
                  Expected(zan::TagNameStopChars.Contains(U)));
        EXPECT_EQ(simd::FindInSet<zan::DeclStopChars>(High.Text, 0),
                  Expected(zan::DeclStopChars.Contains(U)));
        EXPECT_EQ(simd::FindInSet<zan::BlankChars>(High.Text, 0),
                  Expected(zan::IsInClass(C, zan::ccBlank)));
        // SkipSet looks for the first byte outside the set and answers the text's length, not
        // NotFound, when there is none. The filler 0x01 counts as trimmed, so only the probed byte
        // can stop it.
        EXPECT_EQ(simd::SkipSet<zan::TrimmedChars>(Low.Text, 0),
                  zan::IsInClass(C, zan::ccTrimmed) ? Length : At);
        EXPECT_EQ(simd::FindEither(High.Text, '<', '>', 0), Expected(C == '<' || C == '>'));
        // For 'a' the filler itself matches, and the first hit would be 0 instead of At.
        if (C != 'a') {
          EXPECT_EQ(simd::FindByte(High.Text, C, 0), At);
          // The byte occurs once, so nothing is left after it. At the last place this search
          // starts right at the end of the text.
          EXPECT_EQ(simd::FindByte(High.Text, C, At + 1), NotFound);
        }
        // The token is at most 16 bytes, with End telling how far reading may go. For length 16,
        // End is the token's own end; for length 40, another 24 bytes may be read after it.
        const std::string_view Token = High.Text.substr(0, std::min<std::size_t>(Length, 16));
        if (At < Token.size()) {
          const char* const End = High.Text.data() + High.Text.size();
          EXPECT_EQ(simd::FindByteWithin(Token, C, End), C == 'a' ? 0 : At);
          EXPECT_EQ(simd::HasByte(Token, '&', End), C == '&');
        }
      }
    }
  }
}

TEST(BlockSearch, ClassifyingSeesEachByteValueAtEachPlace) {
  for (const std::size_t Length : {5u, 15u, 16u, 17u, 40u}) {
    for (std::size_t At = 0; At < Length; ++At) {
      for (int Value = 0; Value < 256; ++Value) {
        const char C = static_cast<char>(Value);
        SCOPED_TRACE(testing::Message() << "byte " << Value << " at " << At << " of " << Length);
        const TProbe P(Length, 'a', At, C);
        const bool Blank = zan::IsInClass(C, zan::ccBlank);
        const char* const TextEnd = P.Text.data() + P.Text.size();
        const char* const BufferEnd = P.Buffer.data() + P.Buffer.size();
        // How far reading may go must not change the answer: no end given, an end right after the
        // token, and one a whole block further on.
        for (const char* End : {static_cast<const char*>(nullptr), TextEnd, BufferEnd}) {
          const zan::TTokenTraits T = simd::ClassifyToken(P.Text, End);
          EXPECT_EQ(T.HasAmpersand, C == '&');
          // A blank spoils the form unless it is a lone space that is not in front. In five bytes,
          // a space at 0 gives false, a tab at 2 gives false, and a space at 4, the last place,
          // still gives true.
          EXPECT_EQ(T.Normalized, !Blank || (C == ' ' && At != 0));
        }
      }
    }
  }
}

TEST(BlockSearch, SearchesThatClassifyAgreeWithTheSearchAndTheClassification) {
  // A closing quote and a word end after each byte value at each place, so that the bytes
  // passed over are classified from the blocks and from the last bytes one by one.
  for (const std::size_t Length : {5u, 16u, 17u, 40u}) {
    // At stops one short of the end, so the terminator written to the last place never overwrites
    // the probed byte.
    for (std::size_t At = 0; At + 1 < Length; ++At) {
      for (int Value = 0; Value < 256; ++Value) {
        const char C = static_cast<char>(Value);
        SCOPED_TRACE(testing::Message() << "byte " << Value << " at " << At << " of " << Length);
        TProbe P(Length, 'a', At, C);
        P.Buffer[Length - 1] = '"';
        const std::size_t Quote = C == '"' ? At : Length - 1;
        const simd::TFoundToken Found = simd::FindByteClassifying(P.Text, '"', 0);
        // Only the bytes before the quote count. When the quote itself is probed at 0, this is the
        // classification of an empty token.
        const zan::TTokenTraits Want = simd::ClassifyToken(P.Text.substr(0, Quote));
        EXPECT_EQ(Found.Hit, Quote);
        EXPECT_EQ(Found.Traits.HasAmpersand, Want.HasAmpersand);
        EXPECT_EQ(Found.Traits.Normalized, Want.Normalized);

        // The same probe serves again: the write shows through P.Text, and '>' ends a name where
        // '"' closed the value.
        P.Buffer[Length - 1] = '>';
        const std::size_t End =
            zan::NameStopChars.Contains(static_cast<unsigned char>(C)) ? At : Length - 1;
        const simd::TFoundWord Word = simd::FindWordEnd<zan::NameStopChars>(P.Text, 0);
        EXPECT_EQ(Word.Hit, End);
        // An '&' counts only when it is passed over before the word's end.
        EXPECT_EQ(Word.HasAmpersand, C == '&' && At < End);
      }
    }
  }
  // Without a terminator only the missing hit is checked; the traits that come with it are not.
  EXPECT_EQ(simd::FindByteClassifying("abc", '"', 0).Hit, NotFound);
  EXPECT_EQ(simd::FindWordEnd<zan::NameStopChars>("abc", 0).Hit, NotFound);
}

TEST(BlockSearch, TheOneBlockWordSearchAgreesWithThePlainOne) {
  // Each byte value at each place of a block, with a '"' or another byte after it: where the
  // word ends, whether an '&' or a '<' comes before, and whether an '=' with a '"' right
  // after it ends the word inside the block.
  for (const std::size_t From : {0u, 5u}) {
    for (std::size_t At = 0; At < simd::TBlock::Size; ++At) {
      for (int Value = 0; Value < 256; ++Value) {
        for (const char After : {'"', 'x', '&', '<', '='}) {
          const char C = static_cast<char>(Value);
          SCOPED_TRACE(testing::Message() << "byte " << Value << " at " << At << " from " << From
                                          << ", then " << After);
          TProbe P(From + simd::TBlock::Size, 'a', From + At, C);
          // At the block's last place this byte falls just past P.Text, though still inside
          // Buffer.
          P.Buffer[From + At + 1] = After;
          const simd::TFoundName Found =
              simd::FindWordEndInBlock<zan::NameStopChars>(P.Buffer.data(), From);
          // P.Text ends with the block, so the plain search sees no further than the one-block
          // search may report. A stop right after the block is NotFound for both.
          const simd::TFoundWord Want =
              zan::TReferenceSearch::FindWordEnd<zan::NameStopChars>(P.Text, From);
          ASSERT_EQ(Found.Word.Hit, Want.Hit);
          // Without a hit the other fields are not compared.
          if (Want.Hit == NotFound) continue;
          EXPECT_EQ(Found.Word.HasAmpersand, Want.HasAmpersand);
          EXPECT_EQ(Found.Word.HasLess, Want.HasLess);
          // The quote must lie in the block too: '=' in the last place with '"' behind it gives
          // false, the same pair one place earlier gives true.
          EXPECT_EQ(Found.QuoteFollows, Want.Hit + 1 < P.Text.size() && P.Text[Want.Hit] == '=' &&
                                            P.Text[Want.Hit + 1] == '"');
        }
      }
    }
  }
}

TEST(BlockSearch, ControlBytesBeforeAStopAreNoStop) {
  // The sets that hold the blanks are searched as all codes up to 32: the other control bytes
  // that search meets, several in one block and across blocks, are passed over.
  struct TCase {
    std::string Text;
    std::size_t Stop;
    bool Ampersand;
  };
  // The second text needs its length, 8, because it holds a NUL, and its literal is split so that
  // the hex escapes don't take in the letters b and c. Its '&' is at 4 and its '>' at 7. In the
  // third, 15 + 1 + 15 bytes put the space at 31. In the last, the '&' at 21 comes after the tab
  // at 20 and must not be reported.
  const TCase Cases[] = {
      {std::string("\x01\x02\x0B\x0C\x1F") + "=rest-of-block-and-more", 5, false},
      {std::string("a\x00"
                   "b\x0E&\x1F"
                   "c>",
                   8) +
           std::string(20, 'x'),
       7, true},
      {std::string(15, '\x01') + "&" + std::string(15, '\x0C') + " ", 31, true},
      {std::string(40, '\x07'), NotFound, false},
      {std::string(20, '\x1E') + "\t&", 20, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "stop at " << Case.Stop);
    const simd::TFoundWord Word = simd::FindWordEnd<zan::NameStopChars>(Case.Text, 0);
    EXPECT_EQ(Word.Hit, Case.Stop);
    EXPECT_EQ(simd::FindInSet<zan::NameStopChars>(Case.Text, 0), Case.Stop);
    // Stop is written down for the name set only, so the expected place for the value set comes
    // from the plain search.
    EXPECT_EQ(simd::FindInSet<zan::ValueStopChars>(Case.Text, 0),
              zan::TReferenceSearch::FindInSet<zan::ValueStopChars>(Case.Text, 0));
    if (Case.Stop != NotFound) {
      EXPECT_EQ(Word.HasAmpersand, Case.Ampersand);
    }
  }
}

TEST(BlockSearch, ClassifyingSeesTwoSpacesAtEachPlace) {
  // "abcdefg  hijklmn": the pair at 7 and 8 lies across the two halves of a block.
  for (const std::size_t Length : {2u, 9u, 16u, 17u, 31u, 32u, 33u, 50u}) {
    for (std::size_t At = 0; At + 1 < Length; ++At) {
      std::string Buffer(Length + simd::TBlock::Size, 'x');
      Buffer[At] = Buffer[At + 1] = ' ';
      const std::string_view Token(Buffer.data(), Length);
      SCOPED_TRACE(testing::Message() << "spaces at " << At << " of " << Length);
      EXPECT_FALSE(simd::ClassifyToken(Token).Normalized);
      EXPECT_FALSE(simd::ClassifyToken(Token, Buffer.data() + Buffer.size()).Normalized);
      // The space left over is at At + 1, so it is never in front; in the last round it ends the
      // token, which is still allowed.
      Buffer[At] = 'x';
      EXPECT_TRUE(simd::ClassifyToken(Token).Normalized) << "one space inside is kept";
    }
  }
  // A literal has no spare block behind it, so no end is passed that would promise one.
  EXPECT_FALSE(simd::ClassifyToken("abcdefg  hijklmn").Normalized);
}

TEST(BlockSearch, ClassifyingAgreesWithThePlainLoopOnRandomTokens) {
  // The fixed seed gives the same tokens on each run, so a failure can be repeated.
  std::mt19937 Rng(12);
  // Twelve characters are written out; the count of 13 takes in the literal's closing NUL as well,
  // so tokens can hold NUL bytes.
  const std::string Alphabet = std::string("ab& \t\r\n<>=\x01\xa0", 13);
  for (int Round = 0; Round < 20000; ++Round) {
    // From 0 to 69 bytes: empty tokens, tokens shorter than a block and tokens of several blocks.
    const std::size_t Length = Rng() % 70;
    std::string Buffer(Length + simd::TBlock::Size, 'z');
    for (std::size_t K = 0; K < Length; ++K) Buffer[K] = Alphabet[Rng() % Alphabet.size()];
    const std::string_view Token(Buffer.data(), Length);
    const zan::TTokenTraits Want = zan::TReferenceSearch::Classify(Token, nullptr);
    const char* const BufferEnd = Buffer.data() + Buffer.size();
    for (const char* End : {static_cast<const char*>(nullptr), BufferEnd}) {
      const zan::TTokenTraits Got = simd::ClassifyToken(Token, End);
      ASSERT_EQ(Got.HasAmpersand, Want.HasAmpersand) << testing::PrintToString(Token);
      ASSERT_EQ(Got.Normalized, Want.Normalized) << testing::PrintToString(Token);
    }
  }
}

} // namespace
