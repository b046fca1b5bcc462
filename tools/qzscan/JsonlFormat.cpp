#include "JsonlFormat.h"

#include "Decimal.h"
#include "JsonWriter.h"
#include "ScanErrors.h"

#include <cstring>

namespace qzscan {

void TJsonlFormat::BeginFile(const TFileInfo& File, TTextPlaces& Places) {
  FPlaces = &Places;
  FLines = Places.Lines();
  // Made in the memory of the file before, as many files come one after another: the
  // openings change only with the path, and then only in place.
  FPrefix.assign(1, '{');
  if (File.ManyFiles) {
    // The path's bytes are written like every other string.
    FPrefix += "\"file\":";
    AppendJsonString(FPrefix, File.Path, FReading);
    FPrefix += ',';
  }
  if (FOpenPrefix == 0 && FOpen[ekBlock].empty()) {
    for (int K = ekBlock; K <= ekError; ++K) {
      const auto Kind = static_cast<TEventKind>(K);
      const char* const FirstKey = Kind == ekTag ? "tag" : Kind == ekError ? "error" : "token";
      FOpen[K].assign("\"event\":\"").append(EventName(Kind)).append("\",\"");
      FOpen[K].append(FirstKey).append("\":");
    }
  }
  // Each opening is the prefix and what follows it for its kind: only the prefix is
  // replaced, and only when it changed.
  if (FPrefix.size() != FOpenPrefix || FOpen[ekBlock].compare(0, FOpenPrefix, FPrefix) != 0) {
    for (int K = ekBlock; K <= ekError; ++K) {
      FOpen[K].replace(0, FOpenPrefix, FPrefix);
      if (FOpen[K].size() <= OpenRoom) std::memcpy(FOpenText[K], FOpen[K].data(), FOpen[K].size());
    }
    FOpenPrefix = FPrefix.size();
  }
  if (FMessages[0].empty()) {
    for (std::int32_t E = 0; E < 8; ++E) {
      FMessages[E] = ",\"message\":";
      AppendJsonString(FMessages[E], ErrorWords(E), TStringReading::Latin1);
    }
  }
}

void TJsonlFormat::SetLine(std::int64_t Line) {
  FLine = Line;
  char* P = FLineText;
  std::memcpy(P, ",\"line\":", 8);
  P = WriteDecimal(P + 8, Line);
  std::memcpy(P, ",\"col\":", 7);
  FLineLength = static_cast<std::size_t>(P + 7 - FLineText);
}

namespace {

// What WritePlaces may write: four numbers of at most 20 digits each, their keys, and the
// room WriteDecimal and the whole-word copies write past their ends.
constexpr std::size_t PlacesRoom = 160;
// Events whose strings are at most this long are written in one reservation.
constexpr std::size_t OneReservation = 4096;

} // namespace

// The opening of a Kind event at P, which has room for at least the opening and PlacesRoom
// bytes; returns its end. Every record starts with it, the path of its file included when
// there are several: a copy of a size known when compiled is a few stores, not a call.
__attribute__((always_inline)) inline char* TJsonlFormat::WriteOpen(char* P, TEventKind Kind) {
  static_assert(OpenRoom <= PlacesRoom);
  const std::size_t Size = FOpen[Kind].size();
  if (Size <= 32)
    std::memcpy(P, FOpenText[Kind], 32);
  else if (Size <= OpenRoom)
    std::memcpy(P, FOpenText[Kind], OpenRoom);
  else
    std::memcpy(P, FOpen[Kind].data(), Size);
  return P + Size;
}

// In the body of each event's writer: it runs for every event.
__attribute__((always_inline)) inline char* TJsonlFormat::WritePlaces(char* P, std::int64_t Pos,
                                                                      std::int64_t End) {
  const TLineColumn At = FLines != nullptr ? FLines->Locate(Pos) : FPlaces->Locate(Pos);
  std::memcpy(P, ",\"pos\":", 8); // with the literal's NUL: one 8-byte store
  P = WriteDecimal(P + 7, Pos);
  std::memcpy(P, ",\"end\":", 8);
  P = WriteDecimal(P + 7, End);
  if (At.Line == FLine) [[likely]] {
    // Half the line's text is all of it below line 10^17.
    if (FLineLength <= 32)
      std::memcpy(P, FLineText, 32);
    else
      std::memcpy(P, FLineText, sizeof FLineText);
    P += FLineLength;
  } else {
    // Written here as well as kept: a copy of the text just kept would wait for its stores.
    SetLine(At.Line);
    std::memcpy(P, ",\"line\":", 8);
    P = WriteDecimal(P + 8, At.Line);
    std::memcpy(P, ",\"col\":", 8);
    P += 7;
  }
  P = WriteSmallDecimal(P, At.Column);
  std::memcpy(P, "}\n", 2);
  return P + 2;
}

void TJsonlFormat::Close(std::int64_t Pos, std::int64_t End) {
  char* const Begin = FOut.Reserve(PlacesRoom);
  FOut.Advance(static_cast<std::size_t>(WritePlaces(Begin, Pos, End) - Begin));
}

void TJsonlFormat::Tag(std::string_view Name, const TAttributeList& Attributes, TSpan Span,
                       std::int64_t) {
  const std::int64_t Pos = Span.Pos, End = Span.End;
  const std::string& Open = FOpen[ekTag];
  // An item is written as its name, '=' and its value: no UTF-8 sequence runs across the '=',
  // which is no continuation byte, so this is the encoding of the item as one string.
  std::size_t Bytes = Name.size();
  for (std::size_t I = 0; I < Attributes.Count(); ++I)
    Bytes += Attributes.Name(I).size() + Attributes.Value(I).size();
  if (Bytes <= OneReservation) {
    const std::size_t Count = Attributes.Count();
    char* const Begin = FOut.Reserve(Open.size() + JsonStringRoom(Name.size()) + 16 +
                                     Count * (2 * JsonStringRoom(0) + 1) + 6 * Bytes + PlacesRoom);
    char* P = WriteJsonString(WriteOpen(Begin, ekTag), Name, FReading);
    std::memcpy(P, ",\"attributes\":[", 15);
    P += 15;
    for (std::size_t I = 0; I < Count; ++I) {
      if (I > 0) *P++ = ',';
      // The name's closing quote and the value's opening one make way for the '='.
      char* const Equals = WriteJsonString(P, Attributes.Name(I), FReading) - 1;
      P = WriteJsonString(Equals, Attributes.Value(I), FReading);
      *Equals = '=';
    }
    *P++ = ']';
    FOut.Advance(static_cast<std::size_t>(WritePlaces(P, Pos, End) - Begin));
    return;
  }
  FOut.Append(Open);
  AppendJsonString(FOut, Name, FReading);
  FOut.Append(",\"attributes\":[");
  for (std::size_t I = 0; I < Attributes.Count(); ++I) {
    if (I > 0) FOut.Append(',');
    FItem.assign(Attributes.Name(I)).append(1, '=').append(Attributes.Value(I));
    AppendJsonString(FOut, FItem, FReading);
  }
  FOut.Append(']');
  Close(Pos, End);
}

// In the body of Block and Token: a block, the most frequent event, costs no further call.
__attribute__((always_inline)) inline void TJsonlFormat::WriteToken(TEventKind Kind,
                                                                    std::string_view Token,
                                                                    std::int64_t Pos,
                                                                    std::int64_t End) {
  const std::string& Open = FOpen[Kind];
  if (Token.size() <= OneReservation) {
    char* const Begin = FOut.Reserve(Open.size() + JsonStringRoom(Token.size()) + PlacesRoom);
    char* const P = WriteJsonString(WriteOpen(Begin, Kind), Token, FReading);
    FOut.Advance(static_cast<std::size_t>(WritePlaces(P, Pos, End) - Begin));
    return;
  }
  FOut.Append(Open);
  AppendJsonString(FOut, Token, FReading);
  Close(Pos, End);
}

void TJsonlFormat::Block(std::string_view Raw, TSpan Span) {
  WriteToken(ekBlock, Raw, Span.Pos, Span.End);
}

void TJsonlFormat::Token(TEventKind Kind, std::string_view Token, TSpan Span, std::int64_t) {
  WriteToken(Kind, Token, Span.Pos, Span.End);
}

void TJsonlFormat::Error(std::int32_t Error, std::int64_t Pos) {
  FOut.Append(FOpen[ekError]);
  FOut.AppendSigned(Error);
  if (Error >= 0 && Error < 8) {
    FOut.Append(FMessages[Error]);
  } else {
    FOut.Append(",\"message\":");
    AppendJsonString(FOut, ErrorWords(Error), TStringReading::Latin1);
  }
  // An error is a place, not a piece of the text: its span is empty.
  Close(Pos, Pos);
}

} // namespace qzscan
