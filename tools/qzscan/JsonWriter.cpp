#include "JsonWriter.h"

#include "Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qzscan {

namespace {

// Writes one escaped byte at P, returns the bytes written.
std::size_t WriteEscape(char* P, unsigned char B) noexcept {
  static constexpr char Hex[] = "0123456789abcdef";
  char Short = 0;
  switch (B) {
  case '"': Short = '"'; break;
  case '\\': Short = '\\'; break;
  case '\n': Short = 'n'; break;
  case '\r': Short = 'r'; break;
  case '\t': Short = 't'; break;
  case '\b': Short = 'b'; break;
  case '\f': Short = 'f'; break;
  default: break;
  }
  P[0] = '\\';
  if (Short != 0) {
    P[1] = Short;
    return 2;
  }
  std::memcpy(P + 1, "u00", 3);
  P[4] = Hex[B >> 4];
  P[5] = Hex[B & 15];
  return 6;
}

// Every byte that needs no escape, read as ISO 8859-1: itself below 128, two bytes of UTF-8
// from 128 on. Written as two bytes always, of which the cursor keeps one or two, so a mix of
// ASCII and other bytes costs no branch per byte.
constexpr std::array<std::uint16_t, 256> MakeLatin1Pairs() {
  std::array<std::uint16_t, 256> T{};
  for (unsigned B = 0; B < 256; ++B)
    T[B] = B < 128 ? static_cast<std::uint16_t>(B)
                   : static_cast<std::uint16_t>((0xc0 | (B >> 6)) | ((0x80 | (B & 0x3f)) << 8));
  return T;
}
constexpr std::array<std::uint16_t, 256> Latin1Pairs = MakeLatin1Pairs();

// Writes Count bytes that need no escape, read as ISO 8859-1; P has room for two per byte.
[[maybe_unused]] inline char* WriteLatin1(char* P, const unsigned char* Bytes,
                                          std::size_t Count) noexcept {
  for (std::size_t I = 0; I < Count; ++I) {
    std::memcpy(P, &Latin1Pairs[Bytes[I]], 2);
    P += 1 + (Bytes[I] >> 7);
  }
  return P;
}

// Writes the bytes from 128 on at S[I] up to End, read as UTF-8; advances I.
[[maybe_unused]] inline char* WriteUtf8Run(char* P, const unsigned char* S, std::size_t N,
                                           std::size_t End, std::size_t& I) noexcept {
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

#if defined(__SSE2__)

// 32 bytes of the string at S, of which Remaining belong to it. Past its end the load stays
// inside the page of the last byte, which is mapped; near a page's end the tail is copied
// first. The bytes read past the end are never used, so the sanitizers are told not to look.
struct TBlock {
  __m128i Low, High;
};

__attribute__((no_sanitize_address, no_sanitize_thread)) inline TBlock
LoadBlock(const unsigned char* S, std::size_t Remaining) noexcept {
  constexpr std::uintptr_t Page = 4096;
  if (Remaining >= 32 || (reinterpret_cast<std::uintptr_t>(S) & (Page - 1)) <= Page - 32)
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(S)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 16))};
  alignas(16) unsigned char Tail[32] = {};
  std::memcpy(Tail, S, Remaining);
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(Tail)),
          _mm_load_si128(reinterpret_cast<const __m128i*>(Tail + 16))};
}

inline unsigned EscapeMask(__m128i V) noexcept {
  const __m128i Control = _mm_cmpeq_epi8(_mm_min_epu8(V, _mm_set1_epi8(31)), V);
  const __m128i Quote = _mm_cmpeq_epi8(V, _mm_set1_epi8('"'));
  const __m128i Backslash = _mm_cmpeq_epi8(V, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(Control, _mm_or_si128(Quote, Backslash))));
}

// Encodes Bytes at Dest, which has room for JsonStringRoom(N) - 2 bytes; returns the bytes
// written. Each step loads 32 bytes and finds the bytes that are not plain ASCII by mask: a
// block without them is stored whole; otherwise, for each of them, the block from the last
// one on is stored whole, the cursor kept after the clean bytes, and that byte written.
template <TStringReading Reading>
std::size_t EncodeJson(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  char* P = Dest;
  // The block, and room to copy 32 bytes from any offset in it.
  alignas(16) unsigned char Block[64] = {};
  std::size_t I = 0;
  while (I < N) {
    const std::size_t Remaining = N - I;
    const TBlock B = LoadBlock(S + I, Remaining);
    const unsigned Valid = Remaining >= 32 ? ~0u : (1u << Remaining) - 1;
    const unsigned Escapes = (EscapeMask(B.Low) | EscapeMask(B.High) << 16) & Valid;
    const unsigned NotAscii = (static_cast<unsigned>(_mm_movemask_epi8(B.Low)) |
                               static_cast<unsigned>(_mm_movemask_epi8(B.High)) << 16) &
                              Valid;
    const std::size_t Taken = Remaining < 32 ? Remaining : 32;
    unsigned Special = Escapes | NotAscii;
    if (Special == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(P), B.Low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(P + 16), B.High);
      P += Taken;
      I += Taken;
      continue;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(Block), B.Low);
    _mm_store_si128(reinterpret_cast<__m128i*>(Block + 16), B.High);
    std::size_t Done = 0; // the block's bytes before this are written
    while (Special != 0) {
      const auto At = static_cast<std::size_t>(__builtin_ctz(Special));
      std::memcpy(P, Block + Done, 32);
      P += At - Done;
      const unsigned char C = Block[At];
      if ((Escapes >> At) & 1u) {
        P += WriteEscape(P, C);
        Done = At + 1;
      } else if constexpr (Reading == TStringReading::Latin1) {
        std::memcpy(P, &Latin1Pairs[C], 2);
        P += 2;
        Done = At + 1;
      } else {
        // A sequence may run past the block; it is read from the string itself.
        const std::size_t L = Utf8SequenceLength(S + I + At, N - I - At);
        if (L == 0) {
          std::memcpy(P, "\xef\xbf\xbd", 3); // U+FFFD
          P += 3;
          Done = At + 1;
        } else {
          std::memcpy(P, S + I + At, L);
          P += L;
          Done = At + L;
        }
      }
      Special = Done >= 32 ? 0 : Special & (~0u << Done);
    }
    if (Done < Taken) {
      std::memcpy(P, Block + Done, 32);
      P += Taken - Done;
      Done = Taken;
    }
    I += Done;
  }
  return static_cast<std::size_t>(P - Dest);
}

#else

// Escaped: the control characters 0-31, '"' and '\'.
constexpr std::array<bool, 256> MakeJsonEscapes() {
  std::array<bool, 256> T{};
  for (int B = 0; B < 32; ++B) T[static_cast<std::size_t>(B)] = true;
  T['"'] = true;
  T['\\'] = true;
  return T;
}
constexpr std::array<bool, 256> JsonEscapes = MakeJsonEscapes();

template <TStringReading Reading>
std::size_t EncodeJson(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  char* P = Dest;
  for (std::size_t I = 0; I < N;) {
    const unsigned char B = S[I];
    if (JsonEscapes[B]) {
      P += WriteEscape(P, B);
      ++I;
    } else if (B < 0x80) {
      *P++ = static_cast<char>(B);
      ++I;
    } else if constexpr (Reading == TStringReading::Latin1) {
      P = WriteLatin1(P, S + I, 1);
      ++I;
    } else {
      P = WriteUtf8Run(P, S, N, I + 1, I);
    }
  }
  return static_cast<std::size_t>(P - Dest);
}

#endif

std::size_t Encode(char* Dest, std::string_view Bytes, TStringReading Reading) noexcept {
  const auto* S = reinterpret_cast<const unsigned char*>(Bytes.data());
  return Reading == TStringReading::Latin1
             ? EncodeJson<TStringReading::Latin1>(Dest, S, Bytes.size())
             : EncodeJson<TStringReading::Utf8>(Dest, S, Bytes.size());
}

} // namespace

void AppendJsonString(TOutputBuffer& Out, std::string_view Bytes, TStringReading Reading) {
  // Chunks bound the room reserved: a byte becomes at most six. A chunk takes up to three
  // continuation bytes past its end, so that a UTF-8 sequence is never cut in two.
  constexpr std::size_t Chunk = 16 * 1024;
  if (Bytes.size() <= Chunk) {
    char* const Begin = Out.Reserve(JsonStringRoom(Bytes.size()));
    Begin[0] = '"';
    const std::size_t N = Encode(Begin + 1, Bytes, Reading);
    Begin[N + 1] = '"';
    Out.Advance(N + 2);
    return;
  }
  Out.Append('"');
  while (!Bytes.empty()) {
    std::size_t N = Bytes.size() < Chunk ? Bytes.size() : Chunk;
    while (N < Bytes.size() && N < Chunk + 3 &&
           (static_cast<unsigned char>(Bytes[N]) & 0xc0) == 0x80)
      ++N;
    Out.Advance(Encode(Out.Reserve(JsonStringRoom(N)), Bytes.substr(0, N), Reading));
    Bytes.remove_prefix(N);
  }
  Out.Append('"');
}

void AppendJsonString(std::string& Out, std::string_view Bytes, TStringReading Reading) {
  const std::size_t Old = Out.size();
  Out.resize(Old + JsonStringRoom(Bytes.size()));
  Out[Old] = '"';
  const std::size_t N = Encode(Out.data() + Old + 1, Bytes, Reading);
  Out[Old + 1 + N] = '"';
  Out.resize(Old + N + 2);
}

} // namespace qzscan
