// qzscan's writers on their own: JSON strings against the previous encoder and a plain
// UTF-8 reading, the text escapes, and the ordered output of files written at once.

#include "Decimal.h"
#include "JsonWriter.h"
#include "OldJsonEncoder.h"
#include "OrderedOutput.h"
#include "TextEscape.h"
#include "Utf8.h"
#include "text/Isa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <random>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using qzscan::TStringReading;

// Keeps what a buffer hands on.
class TCapture : public qzscan::TOutputTarget {
public:
  // Appends a copy, because the view may point into a buffer that is filled again after this call.
  void Write(std::string_view Bytes) override { Text.append(Bytes); }
  std::string Text;
};

std::string JsonOf(std::string_view Bytes, TStringReading Reading) {
  std::string Out;
  qzscan::AppendJsonString(Out, Bytes, Reading);
  return Out;
}

// Takes the same input as JsonOf through a buffer of 4096 bytes, so that long strings have to
// cross its end many times. Both ways must give the same text.
std::string JsonThroughBuffer(std::string_view Bytes, TStringReading Reading) {
  TCapture Capture;
  qzscan::TOutputBuffer Buffer(&Capture, 4096);
  qzscan::AppendJsonString(Buffer, Bytes, Reading);
  // Without this the bytes still held in the buffer would be missing from Capture.Text.
  Buffer.Flush();
  return Capture.Text;
}

// Random strings of a few kinds: bytes of every value, ASCII with the odd escape, mostly
// bytes from 128 on, and UTF-8 with the odd broken sequence.
class TRandomText {
public:
  // The tests pass fixed seeds, so a failing string comes up again on the next run.
  explicit TRandomText(unsigned Seed) : FRandom(Seed) {}

  std::string Next(std::size_t MaxLength) {
    const std::size_t Length = Pick(MaxLength + 1);
    std::string S;
    // The kind is drawn once for the whole string, so each string keeps one character throughout,
    // such as long runs without any escape.
    const unsigned Kind = static_cast<unsigned>(Pick(4));
    while (S.size() < Length) {
      switch (Kind) {
      case 0: S += static_cast<char>(Pick(256)); break;
      case 1:
        // The literal has six characters, so Pick(6) never reaches its terminating NUL. The other
        // branch gives the printable range 0x20 to 0x7e.
        S += Pick(40) == 0 ? "\"\\\r\n\t\x01"[Pick(6)] : static_cast<char>(' ' + Pick(95));
        break;
      case 2: S += static_cast<char>(Pick(8) == 0 ? Pick(128) : 128 + Pick(128)); break;
      default:
        if (Pick(30) == 0)
          S += static_cast<char>(128 + Pick(128));
        else
          AppendCodePoint(S, Pick(4) == 0 ? static_cast<unsigned>(Pick(0x110000)) : 'a');
      }
    }
    // A code point can add up to four bytes and overshoot Length. Cutting back gives the exact
    // length and now and then leaves a broken sequence at the end: at size 4 of 5, a four-byte
    // sequence leaves just its first byte.
    S.resize(Length);
    return S;
  }

  std::size_t Pick(std::size_t N) {
    // Both bounds are inclusive, hence N - 1. N must be at least 1, as 0 would wrap to the largest
    // value.
    return std::uniform_int_distribution<std::size_t>(0, N - 1)(FRandom);
  }

  static void AppendCodePoint(std::string& S, unsigned C) {
    // Surrogates have no well-formed UTF-8, so they become U+FFFD; otherwise this function would
    // itself produce broken sequences. For an ordinary case, U+20AC takes the three-byte branch
    // and gives e2 82 ac.
    if (C >= 0xd800 && C < 0xe000) C = 0xfffd;
    if (C < 0x80) {
      S += static_cast<char>(C);
    } else if (C < 0x800) {
      S += static_cast<char>(0xc0 | (C >> 6));
      S += static_cast<char>(0x80 | (C & 0x3f));
    } else if (C < 0x10000) {
      S += static_cast<char>(0xe0 | (C >> 12));
      S += static_cast<char>(0x80 | ((C >> 6) & 0x3f));
      S += static_cast<char>(0x80 | (C & 0x3f));
    } else {
      S += static_cast<char>(0xf0 | (C >> 18));
      S += static_cast<char>(0x80 | ((C >> 12) & 0x3f));
      S += static_cast<char>(0x80 | ((C >> 6) & 0x3f));
      S += static_cast<char>(0x80 | (C & 0x3f));
    }
  }

private:
  std::mt19937 FRandom;
};

// A plain UTF-8 decoder: the code point at S[I] and its length, or length 0 when the bytes
// there are no well-formed sequence.
std::size_t DecodeUtf8(std::string_view S, std::size_t I) {
  const auto B = static_cast<unsigned char>(S[I]);
  // The leading bits give the length: 0 for one byte, 110 for two, 1110 for three, 11110 for four.
  // A continuation byte, or one from 0xf8 on, gives 0.
  std::size_t L = B < 0x80 ? 1 : B >> 5 == 6 ? 2 : B >> 4 == 14 ? 3 : B >> 3 == 30 ? 4 : 0;
  if (L == 0 || I + L > S.size()) return 0;
  // The shifted mask keeps the payload bits of the first byte: 0x1f for two bytes, 0x0f for three,
  // 0x07 for four.
  unsigned C = L == 1 ? B : B & (0x7f >> L);
  for (std::size_t K = 1; K < L; ++K) {
    const auto X = static_cast<unsigned char>(S[I + K]);
    if (X >> 6 != 2) return 0;
    C = C << 6 | (X & 0x3f);
  }
  // The least code point that needs each length, indexed by L. It rejects overlong forms: c0 80
  // decodes to 0, which is below 0x80.
  constexpr unsigned Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (C < Least[L] || C > 0x10ffff || (C >= 0xd800 && C < 0xe000)) return 0;
  return L;
}

// The slow, plain model for the UTF-8 reading: ASCII goes through the old encoder, well-formed
// sequences are copied, and each other byte becomes U+FFFD.
std::string ReferenceJsonUtf8(std::string_view S) {
  std::string Out = "\"";
  for (std::size_t I = 0; I < S.size();) {
    const auto B = static_cast<unsigned char>(S[I]);
    if (B < 0x80) {
      // The old encoder puts quotes around its result. substr drops the opening one and pop_back
      // the closing one, leaving only the character or its escape.
      Out += qztest::old_json::Encode(S.substr(I, 1)).substr(1, std::string::npos);
      Out.pop_back();
      ++I;
    } else if (const std::size_t L = DecodeUtf8(S, I); L > 0) {
      Out.append(S.substr(I, L));
      I += L;
    } else {
      Out += "\xef\xbf\xbd";
      // Moves on by a single byte, so a cut sequence gives one replacement for each of its bytes:
      // e2 82 at the end gives two.
      ++I;
    }
  }
  return Out + "\"";
}

// Runs Check with each body of the encoder that the build and the processor have.
template <class TCheck> void ForEachEncoderBody(TCheck Check) {
  for (const zan::simd::EIsa Isa : zan::simd::SupportedIsas()) {
    SCOPED_TRACE(zan::simd::IsaName(Isa));
    const zan::simd::TIsaOverride Use(Isa);
    Check();
  }
}

TEST(QzscanJsonWriter, Latin1IsTheOldEncodingOnRandomBytes) {
  ForEachEncoderBody([] {
    // Made anew inside the lambda, so every body is tried on the same strings.
    TRandomText Random(1);
    for (int Round = 0; Round < 20000; ++Round) {
      // Offsets into a larger string move the start across alignments.
      const std::string Whole = Random.Next(Round % 100 == 0 ? 40000 : 200);
      // Skips 0 to 32 bytes, and always fewer than the string has, so that only an empty Whole
      // gives an empty view.
      const std::size_t Skip =
          Whole.empty() ? 0 : Random.Pick(std::min<std::size_t>(Whole.size(), 33));
      const std::string_view S = std::string_view(Whole).substr(Skip);
      const std::string Expected = qztest::old_json::Encode(S);
      ASSERT_EQ(JsonOf(S, TStringReading::Latin1), Expected)
          << testing::PrintToString(std::string(S));
      ASSERT_EQ(JsonThroughBuffer(S, TStringReading::Latin1), Expected);
    }
  });
}

TEST(QzscanJsonWriter, Utf8KeepsSequencesAndReplacesOtherBytes) {
  ForEachEncoderBody([] {
    TRandomText Random(2);
    for (int Round = 0; Round < 20000; ++Round) {
      const std::string S = Random.Next(Round % 100 == 0 ? 40000 : 200);
      const std::string Expected = ReferenceJsonUtf8(S);
      ASSERT_EQ(JsonOf(S, TStringReading::Utf8), Expected) << testing::PrintToString(S);
      ASSERT_EQ(JsonThroughBuffer(S, TStringReading::Utf8), Expected);
    }
    // The literals are split because a hex escape takes in all hex digits that follow: "\x9fe"
    // would be read as one escape. At the end, e9 and c3 each lack their continuation bytes and
    // are replaced separately.
    EXPECT_EQ(JsonOf("Gr\xc3\xb6\xc3\x9f"
                     "e \xe9\xc3",
                     TStringReading::Utf8),
              "\"Gr\xc3\xb6\xc3\x9f"
              "e \xef\xbf\xbd\xef\xbf\xbd\"");
  });
}

// A string that ends at the last byte of a page followed by an unmapped page: a read past
// its end that crossed into the next page would fault.
TEST(QzscanJsonWriter, TailsNeverReadIntoTheNextPage) {
  const long Page = ::sysconf(_SC_PAGESIZE);
  auto* Map =
      static_cast<char*>(::mmap(nullptr, 2 * static_cast<std::size_t>(Page), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(Map, MAP_FAILED);
  // The second page keeps its place in the address space but loses all access, so nothing else can
  // be mapped there and even a one-byte read past the string faults.
  ASSERT_EQ(::mprotect(Map + Page, static_cast<std::size_t>(Page), PROT_NONE), 0);
  ForEachEncoderBody([Map, Page] {
    TRandomText Random(3);
    // Lengths up to 70 go past a full 64-byte vector, so tails are tried both alone and after a
    // whole block.
    for (std::size_t Length = 0; Length <= 70; ++Length) {
      for (int Round = 0; Round < 50; ++Round) {
        std::string S = Random.Next(Length);
        // Next may return fewer bytes than asked for. Padding makes the length exact, so that the
        // string ends right at the page boundary; at length 0, At is already the forbidden page
        // and must not be read.
        S.resize(Length, 'x');
        char* const At = Map + Page - static_cast<long>(Length);
        std::copy(S.begin(), S.end(), At);
        const std::string_view Bytes(At, Length);
        // The expected text is computed from S, not from the mapped copy, so only the encoder
        // under test can touch the boundary.
        ASSERT_EQ(JsonOf(Bytes, TStringReading::Latin1), qztest::old_json::Encode(S));
        ASSERT_EQ(JsonOf(Bytes, TStringReading::Utf8), ReferenceJsonUtf8(S));
      }
    }
  });
  ::munmap(Map, 2 * static_cast<std::size_t>(Page));
}

TEST(QzscanUtf8, SequenceLengthAgreesWithADecoderOnEveryShortSequence) {
  // Every first byte with every second and third byte; fourth bytes sampled.
  for (unsigned A = 0; A < 256; ++A)
    for (unsigned B = 0; B < 256; ++B)
      for (unsigned C : {0x00u, 0x7fu, 0x80u, 0x8fu, 0x90u, 0x9fu, 0xa0u, 0xbfu, 0xc0u, 0xffu})
        for (unsigned D : {0x41u, 0x80u, 0xbfu, 0xc0u}) {
          const char Bytes[4] = {static_cast<char>(A), static_cast<char>(B), static_cast<char>(C),
                                 static_cast<char>(D)};
          for (std::size_t Available = 1; Available <= 4; ++Available) {
            const std::string_view S(Bytes, Available);
            // The pointer leads to all four bytes while Available may be smaller, so the function
            // has to respect the count: e2 82 80 is a sequence with three available, but must give
            // 0 with two.
            ASSERT_EQ(qzscan::Utf8SequenceLength(reinterpret_cast<const unsigned char*>(Bytes),
                                                 Available),
                      DecodeUtf8(S, 0))
                << A << " " << B << " " << C << " " << D << " " << Available;
          }
        }
  // The four are e9, ff and both bytes of the cut sequence e2 82; the pair c3 a9 is well formed.
  EXPECT_EQ(qzscan::CountNonUtf8Bytes("a\xc3\xa9\xe9\xff\xe2\x82"), 4u);
}

TEST(QzscanUtf8, CounterInPiecesCountsAsOverTheWholeText) {
  // Sequences whole, cut short and broken, at every cut into two and three pieces.
  const std::string Text = "a\xc3\xa9\xe9\xff\xe2\x82\xac\xf0\x9f\x98\x80\xf0\x9f\x98x\xe2\x82";
  // Seven bytes are bad when read one sequence at a time: e9, ff, the three before the x and the
  // two at the end.
  const std::size_t Whole = qzscan::CountNonUtf8Bytes(Text);
  for (std::size_t I = 0; I <= Text.size(); ++I)
    for (std::size_t J = I; J <= Text.size(); ++J) {
      qzscan::TUtf8Counter Counter;
      Counter.Feed(std::string_view(Text).substr(0, I));
      Counter.Feed(std::string_view(Text).substr(I, J - I));
      Counter.Feed(std::string_view(Text).substr(J));
      // A sequence left open by the last piece can be judged only once no more bytes can come, so
      // Finish has to precede Count.
      Counter.Finish();
      ASSERT_EQ(Counter.Count(), Whole) << I << " " << J;
    }
  // One byte at a time.
  qzscan::TUtf8Counter Counter;
  // The hardest split: the counter must carry the start of a four-byte sequence over several
  // calls.
  for (const char C : Text) Counter.Feed(std::string_view(&C, 1));
  Counter.Finish();
  EXPECT_EQ(Counter.Count(), Whole);
}

TEST(QzscanDecimal, WritesWhatToCharsWrites) {
  std::vector<std::uint64_t> Values = {0, 9, 10, 99, 100, 2147483647, 2147483648, ~0ull};
  for (std::uint64_t V = 0; V <= 10000; ++V) Values.push_back(V);
  // Powers of ten and their neighbours are where the number of digits changes. The last step takes
  // P to 10^19, which still fits in 64 bits, so the loop ends without wrapping.
  for (std::uint64_t P = 1; P <= 1000000000000000000ull; P *= 10)
    for (const std::uint64_t V : {P - 1, P, P + 1}) Values.push_back(V);
  std::mt19937_64 Random(7);
  // The shift by 0 to 63 bits spreads the values over all magnitudes; unshifted ones would nearly
  // all have 19 or 20 digits.
  for (int I = 0; I < 100000; ++I) Values.push_back(Random() >> (Random() % 64));
  for (const std::uint64_t V : Values) {
    // The largest value has 20 digits, so 24 bytes are enough. The length is taken from the
    // returned end pointer, not from a terminator.
    char Ours[24], Theirs[24];
    const char* const OurEnd = qzscan::WriteDecimal(Ours, V);
    const char* const TheirEnd = std::to_chars(Theirs, Theirs + 24, V).ptr;
    ASSERT_EQ(std::string_view(Ours, static_cast<std::size_t>(OurEnd - Ours)),
              std::string_view(Theirs, static_cast<std::size_t>(TheirEnd - Theirs)));
    // WriteSmallDecimal is given a signed value, so larger ones are left out; the cast would make
    // them negative.
    if (V <= 0x7fffffffffffffffull) {
      const char* const SmallEnd = qzscan::WriteSmallDecimal(Ours, static_cast<std::int64_t>(V));
      ASSERT_EQ(std::string_view(Ours, static_cast<std::size_t>(SmallEnd - Ours)),
                std::string_view(Theirs, static_cast<std::size_t>(TheirEnd - Theirs)));
    }
  }
  char Out[24];
  // The signed argument checks the minus sign, which the unsigned values above cannot reach.
  EXPECT_EQ(std::string_view(
                Out, static_cast<std::size_t>(qzscan::WriteDecimal(Out, std::int64_t{-905}) - Out)),
            "-905");
}

// One input with the way to read its bytes; Expected includes the surrounding quotes.
struct TEscapeCase {
  std::string Bytes;
  TStringReading Reading;
  std::string Expected;
};

TEST(QzscanTextEscape, QuotedTokensInEitherReading) {
  const TEscapeCase Cases[] = {
      {"a\"b\\c\r\n\t\x01\x7f", TStringReading::Utf8, R"("a\"b\\c\r\n\t\x01\x7f")"},
      {"Gr\xc3\xb6\xc3\x9f"
       "e",
       TStringReading::Utf8,
       "\"Gr\xc3\xb6\xc3\x9f"
       "e\""},
      {"Gr\xc3\xb6\xc3\x9f"
       "e",
       TStringReading::Latin1, "\"Gr\xc3\x83\xc2\xb6\xc3\x83\\x9fe\""},
      {"caf\xe9", TStringReading::Utf8, R"("caf\xe9")"},
      {"caf\xe9", TStringReading::Latin1, "\"caf\xc3\xa9\""},
      {"\xc2\x9b[31m", TStringReading::Utf8, R"("\u009b[31m")"},   // a C1 control
      {"\xe2\x82", TStringReading::Utf8, R"("\xe2\x82")"},         // a cut sequence
      {"\xed\xa0\x80", TStringReading::Utf8, R"("\xed\xa0\x80")"}, // a surrogate
      {"\xf0\x9f\x98\x80", TStringReading::Utf8, "\"\xf0\x9f\x98\x80\""},
  };
  for (const TEscapeCase& C : Cases) {
    TCapture Capture;
    qzscan::TOutputBuffer Buffer(&Capture);
    qzscan::AppendQuotedToken(Buffer, C.Bytes, C.Reading);
    Buffer.Flush();
    EXPECT_EQ(Capture.Text, C.Expected) << testing::PrintToString(C.Bytes);
  }
  // A sequence across the writer's chunk boundary stays whole.
  const std::string Long = std::string(16 * 1024 - 1, 'a') + "\xc3\xa9";
  TCapture Capture;
  qzscan::TOutputBuffer Buffer(&Capture);
  qzscan::AppendQuotedToken(Buffer, Long, TStringReading::Utf8);
  Buffer.Flush();
  EXPECT_EQ(Capture.Text, "\"" + Long + "\"");
}

// The escapes byte by byte, as the reading says: what the block writer must give.
std::string ReferenceQuoted(std::string_view Bytes, TStringReading Reading) {
  const auto Hex = [](unsigned B) {
    constexpr char Digits[] = "0123456789abcdef";
    return std::string{'\\', 'x', Digits[B >> 4], Digits[B & 15]};
  };
  const auto Escape = [&](unsigned B) -> std::string {
    switch (B) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\t': return "\\t";
    default: return Hex(B);
    }
  };
  std::string Out = "\"";
  const auto* S = reinterpret_cast<const unsigned char*>(Bytes.data());
  for (std::size_t I = 0; I < Bytes.size();) {
    const unsigned B = S[I];
    if (B < 32 || B == '"' || B == '\\' || B == 127) {
      Out += Escape(B);
      ++I;
    } else if (B < 128) {
      Out += static_cast<char>(B);
      ++I;
    } else if (Reading == TStringReading::Latin1) {
      if (B < 160)
        Out += Hex(B);
      else
        Out += {static_cast<char>(0xc0 | (B >> 6)), static_cast<char>(0x80 | (B & 0x3f))};
      ++I;
    } else if (const std::size_t L = qzscan::Utf8SequenceLength(S + I, Bytes.size() - I); L == 0) {
      Out += Hex(B);
      ++I;
    } else if (L == 2 && B == 0xc2 && S[I + 1] < 0xa0) {
      Out += "\\u00" + Hex(S[I + 1]).substr(2);
      I += 2;
    } else {
      Out.append(Bytes.substr(I, L));
      I += L;
    }
  }
  return Out + "\"";
}

// Pieces of every kind at every offset of the writer's blocks: runs of escapes, sequences
// across a block's end, cut ones, C1 controls, and strings that end anywhere in a block.
TEST(QzscanTextEscape, BlocksGiveTheEscapesOfOneByteAtATime) {
  const std::string Pieces[] = {
      "a",        "plain text ", "\r\n\t\t", "\"",           "\\",
      "\x7f",     "\x01",        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "\xe2\x82", "\xc2\x9b",    "\xff",     "\xa0",         "\x80"};
  const long Page = ::sysconf(_SC_PAGESIZE);
  auto* Map =
      static_cast<char*>(::mmap(nullptr, 2 * static_cast<std::size_t>(Page), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(Map, MAP_FAILED);
  ASSERT_EQ(::mprotect(Map + Page, static_cast<std::size_t>(Page), PROT_NONE), 0);
  std::mt19937 Random(23);
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Bytes;
    const int Count = static_cast<int>(Random() % 40);
    for (int K = 0; K < Count; ++K) Bytes += Pieces[Random() % std::size(Pieces)];
    // Where it is kept and at the end of a page before an unmapped one, where a read past
    // its end would fault.
    Bytes.resize(std::min(Bytes.size(), static_cast<std::size_t>(Page)));
    char* const AtEnd = Map + Page - static_cast<long>(Bytes.size());
    std::copy(Bytes.begin(), Bytes.end(), AtEnd);
    // In every body the build and the processor have.
    for (const zan::simd::EIsa Isa : zan::simd::SupportedIsas()) {
      const zan::simd::TIsaOverride Use(Isa);
      for (const std::string_view View :
           {std::string_view(Bytes), std::string_view(AtEnd, Bytes.size())})
        for (const TStringReading Reading : {TStringReading::Utf8, TStringReading::Latin1}) {
          TCapture Capture;
          qzscan::TOutputBuffer Buffer(&Capture);
          qzscan::AppendQuotedToken(Buffer, View, Reading);
          Buffer.Flush();
          ASSERT_EQ(Capture.Text, ReferenceQuoted(Bytes, Reading))
              << testing::PrintToString(Bytes) << " in the " << zan::simd::IsaName(Isa) << " body";
        }
    }
  }
  ::munmap(Map, 2 * static_cast<std::size_t>(Page));
}

TEST(QzscanTextEscape, FileNamesShowWhatCannotBeShownAsEscapes) {
  // A name is not put in quotes, so a quote inside it stays as it is. The backslash is doubled in
  // the next case, which keeps a real one apart from an escape.
  EXPECT_EQ(qzscan::EscapedName("dir/page \"1\".html"), "dir/page \"1\".html");
  EXPECT_EQ(qzscan::EscapedName("a\nb\\c\x1b[2J\xff.html"), R"(a\nb\\c\x1b[2J\xff.html)");
  EXPECT_EQ(qzscan::EscapedName("gr\xc3\xbc\xc3\x9f.html"), "gr\xc3\xbc\xc3\x9f.html");
}

// Files written at once by several threads, finishing in any order, reach the descriptor in
// the order of the files: through memory, through temporary files, or by waiting.
void CheckOrderedOutput(std::size_t MemoryBudget) {
  constexpr std::size_t Files = 40, Threads = 4;
  // In memory, so that the test does not depend on TMPDIR.
  const int Fd = ::memfd_create("ordered-output", 0);
  ASSERT_GE(Fd, 0);
  // Filled before the threads start and only read afterwards, so they can share it without a lock.
  std::vector<std::string> Expected(Files);
  TRandomText Random(4);
  // Files 0, 7, 14 and so on may have up to 300000 bytes, more than four chunks, and the others at
  // most 3000, so small files tend to finish before a large one ahead of them.
  for (std::size_t F = 0; F < Files; ++F) Expected[F] = Random.Next(F % 7 == 0 ? 300000 : 3000);
  {
    constexpr std::size_t ChunkSize = 70000;
    qzscan::TOrderedOutput Output(Fd, Files, 8, MemoryBudget, Threads, ChunkSize);
    // Each fetch_add hands out a different number, so a file is written by one thread only.
    std::atomic<std::size_t> Next{0};
    std::vector<std::thread> Workers;
    for (std::size_t T = 0; T < Threads; ++T)
      Workers.emplace_back([&, T] {
        std::mt19937 Pace(static_cast<unsigned>(T));
        // A buffer in the output's memory, which may be exchanged, and one of the thread's own,
        // which is copied.
        qzscan::TOutputMemory Pooled = Output.BufferMemory();
        ASSERT_EQ(Pooled.Size, ChunkSize);
        std::string Own(ChunkSize, '\0');
        for (std::size_t F; (F = Next.fetch_add(1)) < Files;) {
          ASSERT_TRUE(Output.WaitToStart(F));
          // In pieces of any size, with pauses, so that files finish out of order.
          std::string_view Rest = Expected[F];
          while (!Rest.empty()) {
            // Gives 1 to ChunkSize bytes but no more than are left, so Rest shrinks on every turn
            // and each piece fits both buffers.
            const std::size_t N = std::min<std::size_t>(Rest.size(), 1 + Pace() % ChunkSize);
            switch (Pace() % 3) {
            case 0: Output.Write(F, Rest.substr(0, N)); break;
            case 1: {
              Rest.copy(Pooled.Data, N);
              Output.Take(F, Pooled, N);
              // Take may have put another buffer into Pooled. It must be of full size, because the
              // next piece can fill it.
              ASSERT_EQ(Pooled.Size, ChunkSize);
              // What the buffer holds now is no longer the output's: scribbling on it must
              // not show in what is written.
              std::fill_n(Pooled.Data, ChunkSize, '#');
              break;
            }
            default: {
              qzscan::TOutputMemory Memory{Own.data(), Own.size()};
              Rest.copy(Memory.Data, N);
              Output.Take(F, Memory, N);
              // Own belongs to this thread's string, so Take must copy from it and leave the
              // pointer alone; an exchange would hand the output memory that the string frees.
              ASSERT_EQ(Memory.Data, Own.data());
            }
            }
            Rest.remove_prefix(N);
            if (Pace() % 4 == 0)
              std::this_thread::sleep_for(std::chrono::microseconds(Pace() % 500));
          }
          // Called for empty files as well, which skip the loop above; otherwise FilesWritten
          // would not reach Files and the loop below would not end.
          Output.Finish(F, qzscan::TFileStatus::Clean, {}, false);
        }
      });
    // Runs before the joins, because a worker may be waiting until earlier files are written out,
    // and that happens here. The timeout lets the loop look at the count again even when no news
    // comes.
    while (Output.FilesWritten() < Files) {
      Output.WaitForNews(std::chrono::milliseconds(5));
      Output.WriteFinished();
    }
    for (std::thread& W : Workers) W.join();
    EXPECT_EQ(Output.Error(), 0);
  }
  std::string Written;
  char Chunk[65536];
  ::lseek(Fd, 0, SEEK_SET);
  // read may return less than asked for, so it is repeated until it gives 0 at the end. An error
  // ends the loop too and then shows as a wrong size.
  for (ssize_t N; (N = ::read(Fd, Chunk, sizeof Chunk)) > 0;)
    Written.append(Chunk, static_cast<std::size_t>(N));
  ::close(Fd);
  std::string All;
  for (const std::string& E : Expected) All += E;
  ASSERT_EQ(Written.size(), All.size());
  // Compared inside EXPECT_TRUE, so that a mismatch does not print up to two megabytes of random
  // bytes twice.
  EXPECT_TRUE(Written == All);
}

TEST(QzscanOrderedOutput, FilesComeOutInOrderThroughMemory) {
  // The budget is 64 MiB, while the 40 files together have at most 1902000 bytes, so all of them
  // fit in memory.
  CheckOrderedOutput(std::size_t{64} << 20);
}

TEST(QzscanOrderedOutput, FilesComeOutInOrderThroughTemporaryFiles) {
  // The budget is smaller than a single chunk, so files that finish early cannot simply be held in
  // memory.
  CheckOrderedOutput(1024);
}

TEST(QzscanOrderedOutput, FilesComeOutInOrderWhenNoTemporaryFileCanBeMade) {
  const char* Old = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string Saved = Old != nullptr ? Old : "";
  ::setenv("TMPDIR", "/nonexistent/qzscan-test", 1);
  CheckOrderedOutput(1024);
  // A variable that was not set is removed again rather than set to an empty string, so later
  // tests see the environment as it was.
  if (Old != nullptr)
    ::setenv("TMPDIR", Saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

} // namespace
