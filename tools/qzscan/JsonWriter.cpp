#include "JsonWriter.h"

#include "Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/Avx512.h"
#include "text/Block.h"
#include "text/CharClasses.h"
#include "text/Isa.h"

namespace qzscan {

namespace {

// What a byte that is not plain ASCII becomes, as one 8-byte store of which Length bytes
// are kept: the escape of a control character, '"' or '\\'; in the Latin-1 reading also the
// two bytes of UTF-8 of a byte from 128 on.
struct TSpecialText {
  char Text[7];
  std::uint8_t Length;
};

constexpr std::array<TSpecialText, 256> MakeSpecialTexts() {
  std::array<TSpecialText, 256> T{};
  constexpr char Hex[] = "0123456789abcdef";
  for (unsigned B = 0; B < 256; ++B) {
    TSpecialText& E = T[B];
    const auto Short = [&E](char C) {
      E.Text[0] = '\\';
      E.Text[1] = C;
      E.Length = 2;
    };
    switch (B) {
    case '"': Short('"'); break;
    case '\\': Short('\\'); break;
    case '\n': Short('n'); break;
    case '\r': Short('r'); break;
    case '\t': Short('t'); break;
    case '\b': Short('b'); break;
    case '\f': Short('f'); break;
    default:
      if (B < 32) {
        const char U[6] = {'\\', 'u', '0', '0', Hex[B >> 4], Hex[B & 15]};
        for (int K = 0; K < 6; ++K) E.Text[K] = U[K];
        E.Length = 6;
      } else if (B >= 128) {
        E.Text[0] = static_cast<char>(0xc0 | (B >> 6));
        E.Text[1] = static_cast<char>(0x80 | (B & 0x3f));
        E.Length = 2;
      } else {
        E.Text[0] = static_cast<char>(B);
        E.Length = 1;
      }
    }
  }
  return T;
}
constexpr std::array<TSpecialText, 256> SpecialTexts = MakeSpecialTexts();

// Writes the bytes from 128 on at S[I] up to End, read as UTF-8; advances I.
inline char* WriteUtf8Run(char* P, const unsigned char* S, std::size_t N, std::size_t End,
                          std::size_t& I) noexcept {
  while (I < End && S[I] >= 0x80) {
    const std::size_t L = Utf8SequenceLength(S + I, N - I);
    if (L == 0) {
      std::memcpy(P, "\xef\xbf\xbd", 3); // U+FFFD
      P += 3;
      ++I;
    } else {
      std::memcpy(P, S + I, L);
      P += L;
      I += L;
    }
  }
  return P;
}

// The block loop, once portable and once for AVX2.
#define ZAN_QZSCAN_KERNEL "JsonKernel.inc"
#include "KernelStamps.inc"
#if ZAN_TEXT_HAS_AVX512
// The AVX2 blocks with the AVX-512 step for blocks whose special bytes each become two.
namespace avx512 {
#define ZAN_TEXT_FN ZAN_TEXT_AVX512_INLINE inline
#define ZAN_TEXT_ENTRY ZAN_TEXT_AVX512 inline
#include "JsonKernel.inc"
#undef ZAN_TEXT_FN
#undef ZAN_TEXT_ENTRY
struct TExpandingBlocks : TBlocks<zan::simd::TBlockOf<32, zan::simd::EIsa::Avx2>> {
  static constexpr bool Expands = true;
  template <TStringReading Reading>
  ZAN_TEXT_AVX512_INLINE static std::size_t Expand(char* P, const unsigned char* B,
                                                   std::size_t Count) noexcept {
    return zan::simd::avx512::JsonExpand<Reading == TStringReading::Latin1>(P, B, Count);
  }
};
} // namespace avx512
#endif

template <TStringReading Reading>
std::size_t EncodePlain(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  char* P = Dest;
  for (std::size_t I = 0; I < N;) {
    const unsigned char B = S[I];
    if (B >= 0x80 && Reading == TStringReading::Utf8) {
      P = WriteUtf8Run(P, S, N, I + 1, I);
    } else if (zan::IsInClass(static_cast<char>(B), zan::ccJsonEscaped) || B >= 0x80) {
      std::memcpy(P, &SpecialTexts[B], 8);
      P += SpecialTexts[B].Length;
      ++I;
    } else {
      *P++ = static_cast<char>(B);
      ++I;
    }
  }
  return static_cast<std::size_t>(P - Dest);
}

} // namespace

std::size_t EncodeJsonString(char* Dest, std::string_view Bytes, TStringReading Reading) noexcept {
  using zan::simd::EIsa;
  using zan::simd::TBlockOf;
  const auto* S = reinterpret_cast<const unsigned char*>(Bytes.data());
  const std::size_t N = Bytes.size();
  const bool Latin1 = Reading == TStringReading::Latin1;
  switch (zan::simd::WideIsa()) {
#if ZAN_TEXT_HAS_AVX512
  case EIsa::Avx512: {
    using TStep = TBlockOf<32, EIsa::Avx2>;
    using TSteps = avx512::TExpandingBlocks;
    return Latin1 ? avx512::Encode<TStep, TStringReading::Latin1, TSteps>(Dest, S, N)
                  : avx512::Encode<TStep, TStringReading::Utf8, TSteps>(Dest, S, N);
  }
#endif
#if ZAN_TEXT_HAS_AVX2
  case EIsa::Avx2:
    return Latin1 ? avx2::Encode<TBlockOf<32, EIsa::Avx2>, TStringReading::Latin1>(Dest, S, N)
                  : avx2::Encode<TBlockOf<32, EIsa::Avx2>, TStringReading::Utf8>(Dest, S, N);
#endif
#if ZAN_TEXT_HAS_SSE2
  case EIsa::Sse2:
    return Latin1 ? portable::Encode<TBlockOf<32, EIsa::Sse2>, TStringReading::Latin1>(Dest, S, N)
                  : portable::Encode<TBlockOf<32, EIsa::Sse2>, TStringReading::Utf8>(Dest, S, N);
#endif
#if ZAN_TEXT_HAS_NEON
  case EIsa::Neon:
    return Latin1 ? portable::Encode<TBlockOf<32, EIsa::Neon>, TStringReading::Latin1>(Dest, S, N)
                  : portable::Encode<TBlockOf<32, EIsa::Neon>, TStringReading::Utf8>(Dest, S, N);
#endif
  default:
    return Latin1 ? EncodePlain<TStringReading::Latin1>(Dest, S, N)
                  : EncodePlain<TStringReading::Utf8>(Dest, S, N);
  }
}

void AppendJsonString(TOutputBuffer& Out, std::string_view Bytes, TStringReading Reading) {
  // Chunks bound the room reserved: a byte becomes at most six. A chunk takes up to three
  // continuation bytes past its end, so that a UTF-8 sequence is never cut in two.
  constexpr std::size_t Chunk = 16 * 1024;
  if (Bytes.size() <= Chunk) {
    char* const Begin = Out.Reserve(JsonStringRoom(Bytes.size()));
    Out.Advance(static_cast<std::size_t>(WriteJsonString(Begin, Bytes, Reading) - Begin));
    return;
  }
  Out.Append('"');
  while (!Bytes.empty()) {
    std::size_t N = Bytes.size() < Chunk ? Bytes.size() : Chunk;
    while (N < Bytes.size() && N < Chunk + 3 &&
           (static_cast<unsigned char>(Bytes[N]) & 0xc0) == 0x80)
      ++N;
    Out.Advance(EncodeJsonString(Out.Reserve(JsonStringRoom(N)), Bytes.substr(0, N), Reading));
    Bytes.remove_prefix(N);
  }
  Out.Append('"');
}

void AppendJsonString(std::string& Out, std::string_view Bytes, TStringReading Reading) {
  const std::size_t Old = Out.size();
  Out.resize(Old + JsonStringRoom(Bytes.size()));
  Out[Old] = '"';
  const std::size_t N = EncodeJsonString(Out.data() + Old + 1, Bytes, Reading);
  Out[Old + 1 + N] = '"';
  Out.resize(Old + N + 2);
}

} // namespace qzscan
