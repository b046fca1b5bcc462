#include "JsonlFormat.h"

#include "JsonWriter.h"

namespace qzscan {

void TJsonlFormat::BeginFile(const TFileInfo& File, TLineIndex& Lines) {
  FLines = &Lines;
  FFilePrefix.assign(1, '{');
  if (File.ManyFiles) {
    // The path's bytes are written like every other string: each byte as U+0000-U+00FF.
    FFilePrefix += "\"file\":";
    AppendJsonString(FFilePrefix, File.Path);
    FFilePrefix += ',';
  }
}

void TJsonlFormat::Open(std::string_view EventName) {
  FOut.Append(FFilePrefix);
  FOut.Append("\"event\":\"");
  FOut.Append(EventName);
  FOut.Append('"');
}

void TJsonlFormat::Block(std::string_view Raw, std::int64_t Pos) {
  Open("OnBlock");
  FOut.Append(",\"token\":");
  AppendJsonString(FOut, Raw);
  if (Pos > 0) {
    FOut.Append(",\"pos\":");
    FOut.AppendSigned(Pos);
  }
  FOut.Append("}\n");
}

void TJsonlFormat::Tag(std::string_view Name, const std::vector<std::string>& Attributes,
                       std::int64_t) {
  Open("OnTag");
  FOut.Append(",\"tag\":");
  AppendJsonString(FOut, Name);
  FOut.Append(",\"attributes\":[");
  bool First = true;
  for (const std::string& Item : Attributes) {
    if (!First) FOut.Append(',');
    First = false;
    AppendJsonString(FOut, Item);
  }
  FOut.Append("]}\n");
}

void TJsonlFormat::Token(TEventKind Kind, std::string_view Token, std::int64_t) {
  Open(EventName(Kind));
  FOut.Append(",\"token\":");
  AppendJsonString(FOut, Token);
  FOut.Append("}\n");
}

void TJsonlFormat::Error(std::int32_t Error, std::int32_t Pos) {
  Open("OnError");
  FOut.Append(",\"error\":");
  FOut.AppendSigned(Error);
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
