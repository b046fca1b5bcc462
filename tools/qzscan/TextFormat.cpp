#include "TextFormat.h"

#include "Decimal.h"
#include "ScanErrors.h"
#include "TextEscape.h"

#include <cstdint>
#include <cstring>

#include "ExactReads.h"
#include "text/Block.h"
#include "text/CharClasses.h"

namespace qzscan {

namespace {

constexpr std::size_t KindWidth = 11;     // "OnComment" and two blanks
constexpr std::size_t PositionWidth = 10; // "12345:678" and a blank

// Each kind's name padded to its column, and room for a whole-word copy.
struct TKindLeads {
  char Text[EventKindCount][16];
};
constexpr TKindLeads MakeKindLeads() {
  TKindLeads T{};
  for (int K = 0; K < EventKindCount; ++K) {
    const std::string_view Name = EventName(static_cast<TEventKind>(K));
    for (std::size_t I = 0; I < 16; ++I) T.Text[K][I] = I < Name.size() ? Name[I] : ' ';
  }
  return T;
}
constexpr TKindLeads KindLeads = MakeKindLeads();
static_assert(KindWidth <= 16);

// What a lead may write: the kind, two numbers of at most 20 digits, the colon and the
// blanks of the whole-word stores past its end.
constexpr std::size_t LeadRoom = 16 + 2 * 24 + 16;
// Tokens of at most this many bytes are written in one reservation with their line.
constexpr std::size_t OneReservation = 4096;

// Pads what was written since Start to Width with at least one blank: one store of sixteen
// blanks.
inline char* Pad(char* Start, char* P, std::size_t Width) noexcept {
  std::memcpy(P, "                ", 16);
  const auto Written = static_cast<std::size_t>(P - Start);
  return Written < Width ? Start + Width : P + 1;
}

// WriteEscapedToken, with the usual name or value, 1 to 16 plain ASCII bytes, one load and
// one store of the build's 16-byte block without a call. The load reads 16 bytes from the
// string's start: within the page of its last byte, which is mapped; the bytes past its end
// are never used. Not under a sanitizer, which reads no byte past a string (ExactReads.h),
// nor in a scalar build.
inline char* WriteToken(char* P, std::string_view Bytes, TStringReading Reading) noexcept {
  if constexpr (zan::simd::BaseIsa != zan::simd::EIsa::Scalar && !QZSCAN_EXACT_READS) {
    using TStep = zan::simd::TBlockOf<16, zan::simd::BaseIsa>;
    constexpr std::uintptr_t Page = 4096;
    const std::size_t N = Bytes.size();
    // N - 1 < 16: an empty string may point past the end of its memory.
    if (N - 1 < 16 && (reinterpret_cast<std::uintptr_t>(Bytes.data()) & (Page - 1)) <= Page - 16) {
      const TStep Block = TStep::Load(Bytes.data());
      if (!Block.MaskOf<zan::TextSpecialChars>().FirstBytes(N).Any()) {
        Block.Store(P);
        return P + N;
      }
    }
  }
  return WriteEscapedToken(P, Bytes, Reading);
}

} // namespace

void TTextFormat::BeginFile(const TFileInfo& File, TTextPlaces& Places) {
  FPlaces = &Places;
  FLines = Places.Lines();
  FLine = 0;
  if (File.ManyFiles) {
    if (!File.First) FOut.Append('\n');
    FOut.Append("==> ");
    FOut.Append(EscapedName(File.Path));
    FOut.Append(" <==\n");
  }
}

// "LINE:" for Line: many events in a row share it.
void TTextFormat::SetLine(std::int64_t Line) noexcept {
  FLine = Line;
  char* const End = WriteDecimal(FLineText, Line);
  *End = ':';
  FLineLength = static_cast<std::size_t>(End + 1 - FLineText);
}

// The kind and the place of Pos, padded, at P, which has room for LeadRoom bytes; Pos is in
// the text scanned so far.
__attribute__((always_inline)) inline char* TTextFormat::WriteLead(char* P, TEventKind Kind,
                                                                   std::int64_t Pos) {
  std::memcpy(P, KindLeads.Text[Kind], 16);
  P += KindWidth;
  char* const Start = P;
  if (Pos <= 0 || FPlaces == nullptr) [[unlikely]] {
    *P++ = '?';
    return Pad(Start, P, PositionWidth);
  }
  const TLineColumn At = FLines != nullptr ? FLines->Locate(Pos) : FPlaces->Locate(Pos);
  if (At.Line != FLine) [[unlikely]]
    SetLine(At.Line);
  std::memcpy(P, FLineText, sizeof FLineText);
  P = WriteSmallDecimal(P + FLineLength, At.Column);
  return Pad(Start, P, PositionWidth);
}

__attribute__((always_inline)) inline void TTextFormat::WriteLine(TEventKind Kind, std::int64_t Pos,
                                                                  std::string_view Token) {
  if (Token.size() <= OneReservation) [[likely]] {
    char* const Begin = FOut.Reserve(LeadRoom + EscapedRoom(Token.size()) + 2);
    char* P = WriteLead(Begin, Kind, Pos);
    *P++ = '"';
    P = WriteToken(P, Token, FReading);
    std::memcpy(P, "\"\n", 2);
    FOut.Advance(static_cast<std::size_t>(P + 2 - Begin));
    return;
  }
  char* const Begin = FOut.Reserve(LeadRoom);
  FOut.Advance(static_cast<std::size_t>(WriteLead(Begin, Kind, Pos) - Begin));
  AppendQuotedToken(FOut, Token, FReading);
  FOut.Append('\n');
}

void TTextFormat::Block(std::string_view Raw, TSpan Span) {
  WriteLine(ekBlock, Span.Pos, Raw);
}

// A tag, a comment, a script body or a declaration is shown at its block; a text at its
// first byte after trimming.
void TTextFormat::Tag(std::string_view Name, const TAttributeList& Attributes, TSpan,
                      std::int64_t BlockPos) {
  const std::size_t Count = Attributes.Count();
  // An item is written as its name, '=' and its value: no UTF-8 sequence runs across the '=',
  // which is no continuation byte, so this is the escape of the item as one string.
  std::size_t Bytes = Name.size();
  for (std::size_t I = 0; I < Count; ++I)
    Bytes += Attributes.Name(I).size() + Attributes.Value(I).size();
  if (Bytes <= OneReservation) [[likely]] {
    char* const Begin = FOut.Reserve(LeadRoom + EscapedRoom(Bytes) + 4 * Count + 2);
    char* P = WriteLead(Begin, ekTag, BlockPos);
    *P++ = '"';
    P = WriteToken(P, Name, FReading);
    *P++ = '"';
    for (std::size_t I = 0; I < Count; ++I) {
      std::memcpy(P, " \"", 2);
      P = WriteToken(P + 2, Attributes.Name(I), FReading);
      *P++ = '=';
      P = WriteToken(P, Attributes.Value(I), FReading);
      *P++ = '"';
    }
    *P++ = '\n';
    FOut.Advance(static_cast<std::size_t>(P - Begin));
    return;
  }
  char* const Begin = FOut.Reserve(LeadRoom);
  FOut.Advance(static_cast<std::size_t>(WriteLead(Begin, ekTag, BlockPos) - Begin));
  AppendQuotedToken(FOut, Name, FReading);
  for (std::size_t I = 0; I < Count; ++I) {
    FOut.Append(' ');
    FItem.assign(Attributes.Name(I)).append(1, '=').append(Attributes.Value(I));
    AppendQuotedToken(FOut, FItem, FReading);
  }
  FOut.Append('\n');
}

void TTextFormat::Token(TEventKind Kind, std::string_view Token, TSpan Span,
                        std::int64_t BlockPos) {
  WriteLine(Kind, Kind == ekText ? Span.Pos : BlockPos, Token);
}

void TTextFormat::Error(std::int32_t Error, std::int64_t Pos) {
  char* const Begin = FOut.Reserve(LeadRoom);
  char* P;
  if (FPlaces != nullptr && Pos > FPlaces->TextLength()) {
    // An error at the end of the text.
    std::memcpy(Begin, KindLeads.Text[ekError], 16);
    P = Begin + KindWidth;
    std::memcpy(P, "end", 3);
    P = Pad(P, P + 3, PositionWidth);
  } else {
    P = WriteLead(Begin, ekError, Pos);
  }
  FOut.Advance(static_cast<std::size_t>(P - Begin));
  FOut.Append("error ");
  FOut.AppendSigned(Error);
  FOut.Append(": ");
  FOut.Append(ErrorWords(Error));
  FOut.Append('\n');
}

} // namespace qzscan
