#include "JsonlFormat.h"

#include "JsonWriter.h"
#include "ScanErrors.h"

namespace qzscan {

void TJsonlFormat::BeginFile(const TFileInfo& File, TLineIndex& Lines) {
  FLines = &Lines;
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

void TJsonlFormat::Block(std::string_view Raw, std::int64_t Pos) {
  FOut.Append(FOpen[ekBlock]);
  AppendJsonString(FOut, Raw, FReading);
  if (Pos > 0) {
    FOut.Append(",\"pos\":");
    FOut.AppendSigned(Pos);
  }
  FOut.Append("}\n");
}

void TJsonlFormat::Tag(std::string_view Name, const zan::TLineStore& Attributes, std::int64_t) {
  FOut.Append(FOpen[ekTag]);
  AppendJsonString(FOut, Name, FReading);
  FOut.Append(",\"attributes\":[");
  bool First = true;
  for (const std::string_view Item : Attributes) {
    if (!First) FOut.Append(',');
    First = false;
    AppendJsonString(FOut, Item, FReading);
  }
  FOut.Append("]}\n");
}

void TJsonlFormat::Token(TEventKind Kind, std::string_view Token, std::int64_t) {
  FOut.Append(FOpen[Kind]);
  AppendJsonString(FOut, Token, FReading);
  FOut.Append("}\n");
}

void TJsonlFormat::Error(std::int32_t Error, std::int32_t Pos) {
  FOut.Append(FOpen[ekError]);
  FOut.AppendSigned(Error);
  if (Error >= 0 && Error < 8) {
    FOut.Append(FMessages[Error]);
  } else {
    FOut.Append(",\"message\":");
    AppendJsonString(FOut, ErrorWords(Error), TStringReading::Latin1);
  }
  FOut.Append(",\"pos\":");
  FOut.AppendSigned(Pos);
  if (FLines != nullptr && Pos > 0) {
    const TLineColumn At = FLines->Locate(Pos);
    FOut.Append(",\"line\":");
    FOut.AppendSigned(At.Line);
    FOut.Append(",\"col\":");
    FOut.AppendSigned(At.Column);
  }
  FOut.Append("}\n");
}

} // namespace qzscan
