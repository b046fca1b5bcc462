// Character reference decoding and white-space collapsing alone, over arbitrary bytes.
//
// Checked on every input:
// - TranslateChars never lengthens, and agrees with a straightforward decoder that follows
//   the decoding steps one by one (a pass over the name table, no shortcuts);
// - text without '&', or without ';' after its first '&', comes back unchanged;
// - StrToInt32 agrees with a 64-bit reference conversion;
// - DoNormalize never lengthens, keeps every other character in order, leaves no TAB, LF or
//   CR, no leading blank and no two blanks in a row; it is idempotent, and IsNormalized says
//   exactly whether it would change its argument;
// - post-processing under each switch combination is decoding, then collapsing, and the
//   component's own methods give the same results.

#include "FuzzCheck.h"

#include "core/CharRefs.h"
#include "core/EntityTable.h"
#include "core/Normalize.h"
#include "core/PostProcess.h"
#include "parser/ZanHtmlParser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool White(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Optional sign, then decimal digits (signed 32-bit range) or '$' and up to 32 bits of hex.
std::optional<std::int32_t> ReferenceStrToInt32(std::string_view T) {
  bool Negative = false;
  if (!T.empty() && (T[0] == '+' || T[0] == '-')) {
    Negative = T[0] == '-';
    T.remove_prefix(1);
  }
  const bool Hex = !T.empty() && T[0] == '$';
  if (Hex) T.remove_prefix(1);
  if (T.empty()) return std::nullopt;
  std::uint64_t V = 0;
  for (char C : T) {
    const int D = Hex ? HexValue(C) : (C >= '0' && C <= '9' ? C - '0' : -1);
    if (D < 0) return std::nullopt;
    V = V * (Hex ? 16u : 10u) + static_cast<unsigned>(D);
    if (V > 0xFFFFFFFFull) return std::nullopt;
  }
  if (Hex) {
    const auto Bits = static_cast<std::uint32_t>(V);
    return static_cast<std::int32_t>(Negative ? 0u - Bits : Bits);
  }
  if (V > (Negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return static_cast<std::int32_t>(Negative ? -static_cast<std::int64_t>(V)
                                            : static_cast<std::int64_t>(V));
}

// The decoding steps as written: find '&', find the next ';', give up the '&' when another
// '&' comes first, choose hexadecimal, decimal or named form, look the name up from code 0.
std::string ReferenceTranslate(std::string_view S) {
  std::string Out;
  std::size_t I = 0;
  const std::size_t N = S.size();
  while (I < N) {
    const std::size_t A = S.find('&', I);
    if (A == std::string_view::npos) return Out.append(S.substr(I));
    Out.append(S.substr(I, A - I));
    const std::size_t E = S.find(';', A + 1);
    if (E == std::string_view::npos) return Out.append(S.substr(A));
    const std::size_t B = S.find('&', A + 1);
    if (B != std::string_view::npos && B < E) {
      Out.append(S.substr(A, B - A));
      I = B;
      continue;
    }
    const std::string_view Name = S.substr(A + 1, E - A - 1);
    int Code = -1;
    if (Name.size() >= 2 && Name[0] == '#' && (Name[1] == 'x' || Name[1] == 'X')) {
      std::string Digits(1, '$');
      Digits.append(Name.substr(2, 255));
      if (const auto V = ReferenceStrToInt32(Digits))
        Code = static_cast<int>(static_cast<std::uint32_t>(*V) & 0xFF);
    } else if (!Name.empty() && Name[0] == '#') {
      if (const auto V = ReferenceStrToInt32(Name.substr(1, 255)))
        Code = static_cast<int>(static_cast<std::uint32_t>(*V) & 0xFF);
    } else if (!Name.empty()) {
      for (int C = 0; C < 256 && Code < 0; ++C)
        if (zan::EntityNameOf(static_cast<unsigned char>(C)) == Name) Code = C;
    }
    if (Code >= 0)
      Out.push_back(static_cast<char>(Code));
    else
      Out.append(S.substr(A, E - A + 1));
    I = E + 1;
  }
  return Out;
}

void CheckNormalize(std::string_view In) {
  const std::string N = zan::DoNormalize(In);
  FUZZ_CHECK(N.size() <= In.size(), "DoNormalize lengthened its input");
  std::string To = "stale";
  zan::DoNormalizeTo(In, To);
  FUZZ_CHECK(To == N, "DoNormalizeTo differs from DoNormalize");
  std::string InOrdinary, NOrdinary;
  for (char C : In)
    if (!White(C)) InOrdinary.push_back(C);
  for (char C : N)
    if (!White(C)) NOrdinary.push_back(C);
  FUZZ_CHECK(InOrdinary == NOrdinary, "DoNormalize changed a character that is not white space");
  for (std::size_t I = 0; I < N.size(); ++I) {
    FUZZ_CHECK(N[I] != '\t' && N[I] != '\r' && N[I] != '\n', "TAB, LF or CR left");
    FUZZ_CHECK(N[I] != ' ' || (I > 0 && N[I - 1] != ' '), "leading or double blank left");
  }
  FUZZ_CHECK(zan::DoNormalize(N) == N, "DoNormalize is not idempotent");
  FUZZ_CHECK(zan::IsNormalized(N), "IsNormalized is false on a normalized text");
  FUZZ_CHECK(zan::IsNormalized(In) == (N == In), "IsNormalized disagrees with DoNormalize");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view In(reinterpret_cast<const char*>(Data), Size);
  CheckNormalize(In);

  // The first bytes also read as a number.
  const std::string_view Number = In.substr(0, 24);
  FUZZ_CHECK(zan::StrToInt32(Number) == ReferenceStrToInt32(Number),
             "StrToInt32 disagrees with the reference conversion: " + std::string(Number));

  const std::string T = zan::TranslateChars(In);
  FUZZ_CHECK(T.size() <= In.size(), "TranslateChars lengthened its input");
  FUZZ_CHECK(T == ReferenceTranslate(In), "TranslateChars disagrees with the decoding steps");
  std::string To = "stale";
  zan::TranslateCharsTo(In, To);
  FUZZ_CHECK(To == T, "TranslateCharsTo differs from TranslateChars");
  const std::size_t Amp = In.find('&');
  if (Amp == std::string_view::npos || In.find(';', Amp) == std::string_view::npos)
    FUZZ_CHECK(T == In, "text without a reference changed");
  CheckNormalize(T);

  zan::TZanHtmlParser Parser;
  FUZZ_CHECK(Parser.TranslateChars(In) == T, "component TranslateChars differs");
  FUZZ_CHECK(Parser.DoNormalize(In) == zan::DoNormalize(In), "component DoNormalize differs");
  zan::TPostProcessor Post;
  std::string Out;
  for (int Switches = 0; Switches < 4; ++Switches) {
    const bool Translate = (Switches & 1) != 0, Normalize = (Switches & 2) != 0;
    std::string Expected(In);
    if (Translate) Expected = T;
    if (Normalize) Expected = zan::DoNormalize(Expected);
    FUZZ_CHECK(Post.Apply(In, Translate, Normalize, Out) == Expected, "post-processing differs");
    FUZZ_CHECK(Expected.size() <= In.size(), "post-processing lengthened its input");
    Parser.SetTranslate(Translate);
    Parser.SetNormalize(Normalize);
    FUZZ_CHECK(Parser.PosProcess(In) == Expected, "component PosProcess differs");
  }
  return 0;
}
