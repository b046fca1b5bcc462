// The fast searches of each stamp of the core (WideScan.h) that the build and the processor
// have, on 16-byte and on 32-byte blocks, against the reference searches: every byte value at
// every place of one and two blocks and the bytes after them, and random texts from random places.

#include "core/ByteSearch.h"
#include "core/MarkupScanner.h"
#include "core/SimdSearch.h"
#include "core/WideScan.h"
#include "text/CharClasses.h"
#include "text/Isa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using zan::NotFound;
using TReference = zan::TReferenceSearch;

// What the searches said, each answer named, and what the one-block name search said.
using TAnswers = std::vector<std::pair<std::string_view, std::size_t>>;
struct TBlockAnswer {
  std::size_t Hit;
  bool HasAmpersand, HasLess, QuoteFollows;
};

namespace build {
namespace Simd = zan::simd;
#define ZAN_TEST_FN inline
#include "WideSearchAnswers.inc"
#undef ZAN_TEST_FN
} // namespace build
#if ZAN_CORE_HAS_AVX2
namespace avx2 {
namespace Simd = zan::avx2::simd;
#define ZAN_TEST_FN ZAN_TEXT_AVX2 inline
#include "WideSearchAnswers.inc"
#undef ZAN_TEST_FN
} // namespace avx2
#endif

// A stamp of the core: its block's size, the answers of its searches, and whether this
// processor runs it.
struct TBuildStamp {
  static constexpr std::size_t BlockSize = zan::simd::TBlock::Size;
  static TAnswers Answers(std::string_view Text, std::size_t From, const char* BufferEnd) {
    return build::Answers<zan::TFastSearch>(Text, From, BufferEnd);
  }
  static TBlockAnswer InBlock(const char* P, std::size_t From) { return build::InBlock(P, From); }
  static bool Runs() { return true; }
};
#if ZAN_CORE_HAS_AVX2
struct TAvx2Stamp {
  static constexpr std::size_t BlockSize = zan::avx2::simd::TBlock::Size;
  static TAnswers Answers(std::string_view Text, std::size_t From, const char* BufferEnd) {
    return avx2::Answers<zan::avx2::TFastSearch>(Text, From, BufferEnd);
  }
  static TBlockAnswer InBlock(const char* P, std::size_t From) { return avx2::InBlock(P, From); }
  static bool Runs() {
    const auto Isas = zan::simd::SupportedIsas();
    return std::find(Isas.begin(), Isas.end(), zan::simd::EIsa::Avx2) != Isas.end();
  }
};
using TStamps = testing::Types<TBuildStamp, TAvx2Stamp>;
#else
using TStamps = testing::Types<TBuildStamp>;
#endif

template <class TStamp> class WideSearch : public testing::Test {
protected:
  void SetUp() override {
    if (!TStamp::Runs()) GTEST_SKIP() << "the processor lacks this stamp's instruction set";
  }
};
TYPED_TEST_SUITE(WideSearch, TStamps);

// Every search the scanner makes, from From in Text, which lies in a buffer readable up to
// BufferEnd, agrees with the reference search.
template <class TStamp>
void ExpectSameAnswers(std::string_view Text, std::size_t From, const char* BufferEnd) {
  ASSERT_EQ(TStamp::Answers(Text, From, BufferEnd),
            build::Answers<TReference>(Text, From, BufferEnd));
  if (BufferEnd - (Text.data() + From) < std::ptrdiff_t(TStamp::BlockSize)) return;
  // The one-block search reads a whole block; it answers only for a word that ends in it.
  const TBlockAnswer Got = TStamp::InBlock(Text.data(), From);
  const std::string_view Readable(Text.data(), static_cast<std::size_t>(BufferEnd - Text.data()));
  const auto Want = TReference::FindWordEnd<zan::NameStopChars>(Readable, From);
  if (Got.Hit == NotFound && Want.Hit >= From + TStamp::BlockSize) return;
  ASSERT_EQ(Got.Hit, Want.Hit);
  ASSERT_EQ(Got.HasAmpersand, Want.HasAmpersand);
  ASSERT_EQ(Got.HasLess, Want.HasLess);
  ASSERT_EQ(Got.QuoteFollows, Want.Hit + 1 < Readable.size() && Readable[Want.Hit] == '=' &&
                                  Readable[Want.Hit + 1] == '"');
}

TYPED_TEST(WideSearch, EachByteValueAtEachPlaceOfOneAndTwoBlocksAndTheirTail) {
  constexpr std::size_t B = TypeParam::BlockSize;
  for (const std::size_t Length : {B - 1, B + 1, 2 * B + 7}) {
    for (const char Filler : {'a', ' '}) {
      for (std::size_t At = 0; At < Length; ++At) {
        for (int Value = 0; Value < 256; ++Value) {
          std::string Buffer(Length + B, Filler);
          Buffer[At] = static_cast<char>(Value);
          const std::string_view Text(Buffer.data(), Length);
          SCOPED_TRACE(testing::Message() << "byte " << Value << " at " << At << " of " << Length
                                          << ", filler " << int(Filler));
          for (const std::size_t From : {std::size_t{0}, At})
            ASSERT_NO_FATAL_FAILURE(
                ExpectSameAnswers<TypeParam>(Text, From, Buffer.data() + Buffer.size()));
        }
      }
    }
  }
}

TYPED_TEST(WideSearch, RandomTextsFromRandomPlaces) {
  std::mt19937 Rng(23);
  const std::string Alphabet = std::string("ab& \t\r\n<>=\"'-!/\x01\xa0\0", 19) + "</SCRIPT>";
  for (int Round = 0; Round < 4000; ++Round) {
    const std::size_t Length = Rng() % (4 * TypeParam::BlockSize);
    std::string Buffer(Length + TypeParam::BlockSize, 'z');
    for (std::size_t K = 0; K < Length; ++K) Buffer[K] = Alphabet[Rng() % Alphabet.size()];
    const std::string_view Text(Buffer.data(), Length);
    const std::size_t From = Length == 0 ? 0 : Rng() % Length;
    SCOPED_TRACE(testing::Message() << testing::PrintToString(Text) << " from " << From);
    ASSERT_NO_FATAL_FAILURE(
        ExpectSameAnswers<TypeParam>(Text, From, Buffer.data() + Buffer.size()));
  }
}

// The scan takes the stamp of the body chosen: each body gives the reference scan's reports.
struct TCountingSink : zan::TScanSink {
  std::string Log;
  void Put(char Kind, std::string_view What, std::int64_t Pos) {
    Log.append(1, Kind).append(What).append("@").append(std::to_string(Pos));
  }
  void OnTag(std::string_view Name, zan::TSpan S, const zan::TAttributeList& A) {
    Put('T', Name, S.Pos);
    for (std::size_t I = 0; I < A.Count(); ++I) Log.append("|").append(A.Item(I));
  }
  void OnText(std::string_view T, zan::TSpan S) { Put('X', T, S.Pos); }
  void OnError(std::int32_t E, std::int64_t P, bool&) { Put('E', std::to_string(E), P); }
};

TEST(WideScan, EveryBodyScansAsTheReferenceDoes) {
  const std::string Long(70, 'w');
  const std::string Doc = "<p class=\"" + Long + "\" id=" + Long + " " + Long + "='&amp;'>" + Long +
                          " &lt; " + Long + "<!-- " + Long + " -->" + "<script>" + Long +
                          "</script><a b=\"" + Long + "<\">";
  TCountingSink Reference;
  zan::ScanMarkupReference(Doc, Reference);
  for (const zan::simd::EIsa Isa : zan::simd::SupportedIsas()) {
    SCOPED_TRACE(zan::simd::IsaName(Isa));
    const zan::simd::TIsaOverride Use(Isa);
    TCountingSink Fast;
    zan::ScanMarkup(Doc, Fast);
    EXPECT_EQ(Fast.Log, Reference.Log);
    EXPECT_EQ(zan::ScanOnAvx2(), Isa == zan::simd::EIsa::Avx2 || Isa == zan::simd::EIsa::Avx512);
  }
}

} // namespace
