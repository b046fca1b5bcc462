#include "JsonlFormat.h"

#include "Decimal.h"
#include "JsonWriter.h"
#include "ScanErrors.h"

namespace qzscan {

void TJsonlFormat::BeginFile(const TFileInfo& File, TTextPlaces& Places) {
  FPlaces = &Places;
  std::string Prefix(1, '{');
  if (File.ManyFiles) {
    // The path's bytes are written like every other string.
    Prefix += "\"file\":";
    AppendJsonString(Prefix, File.Path, FReading);
    Prefix += ',';
  }
  for (int K = ekBlock; K <= ekError; ++K) {
    const auto Kind = static_cast<TEventKind>(K);
    const char* const FirstKey = Kind == ekTag ? "tag" : Kind == ekError ? "error" : "token";
    FOpen[K] = Prefix + "\"event\":\"" + std::string(EventName(Kind)) + "\",\"" + FirstKey + "\":";
  }
  if (FMessages[0].empty()) {
    for (std::int32_t E = 0; E < 8; ++E) {
      FMessages[E] = ",\"message\":";
      AppendJsonString(FMessages[E], ErrorWords(E), TStringReading::Latin1);
    }
  }
}

void TJsonlFormat::Close(TSpan Span) {
  const TLineColumn At = FPlaces->Locate(Span.Pos);
  // Four numbers of at most 20 digits each and their keys, in one reservation.
  char* const Begin = FOut.Reserve(128);
  char* P = Begin;
  const auto Key = [&P](std::string_view Text) {
    Text.copy(P, Text.size());
    P += Text.size();
  };
  Key(",\"pos\":");
  P = WriteDecimal(P, Span.Pos);
  Key(",\"end\":");
  P = WriteDecimal(P, Span.End);
  Key(",\"line\":");
  P = WriteDecimal(P, At.Line);
  Key(",\"col\":");
  P = WriteDecimal(P, At.Column);
  Key("}\n");
  FOut.Advance(static_cast<std::size_t>(P - Begin));
}

void TJsonlFormat::Block(std::string_view Raw, TSpan Span) {
  FOut.Append(FOpen[ekBlock]);
  AppendJsonString(FOut, Raw, FReading);
  Close(Span);
}

void TJsonlFormat::Tag(std::string_view Name, const TAttributeList& Attributes, TSpan Span,
                       std::int64_t) {
  FOut.Append(FOpen[ekTag]);
  AppendJsonString(FOut, Name, FReading);
  FOut.Append(",\"attributes\":[");
  for (std::size_t I = 0; I < Attributes.Count(); ++I) {
    if (I > 0) FOut.Append(',');
    // One string, as the component's list holds the item: a UTF-8 sequence may run across
    // the '='.
    FItem.assign(Attributes.Name(I)).append(1, '=').append(Attributes.Value(I));
    AppendJsonString(FOut, FItem, FReading);
  }
  FOut.Append(']');
  Close(Span);
}

void TJsonlFormat::Token(TEventKind Kind, std::string_view Token, TSpan Span, std::int64_t) {
  FOut.Append(FOpen[Kind]);
  AppendJsonString(FOut, Token, FReading);
  Close(Span);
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
  Close({Pos, Pos});
}

} // namespace qzscan
