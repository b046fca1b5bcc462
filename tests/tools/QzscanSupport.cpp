/*
 * Turns the program's JSONL output into checked TEvent values, and works out from raw file bytes
 * the text a scan should see. ReadEvents goes through the parsed lines in order and fetches
 * required keys through Need, which throws std::runtime_error when a key is missing or has another
 * type, so one bad line discards the whole result. ScannedText stands apart and shares no state
 * with the reader.
 */
#include "QzscanSupport.h"

#include <stdexcept>

namespace qztest {

namespace {

const TJsonValue& Need(const TJsonValue& Object, const char* Key, TJsonValue::TKind Kind) {
  const TJsonValue* V = Object.Find(Key);
  if (V == nullptr) throw std::runtime_error(std::string("missing key \"") + Key + "\"");
  if (V->Kind != Kind) throw std::runtime_error(std::string("wrong type of \"") + Key + "\"");
  return *V;
}

} // namespace

std::vector<TEvent> ReadEvents(const std::string& Output) {
  std::vector<TEvent> Events;
  for (const TJsonValue& Line : ParseJsonLines(Output)) {
    if (Line.Kind != TJsonValue::Object) throw std::runtime_error("a line that is no object");
    TEvent E;
    E.Event = Need(Line, "event", TJsonValue::String).Text;
    if (E.Event == "OnTag") {
      E.Value = Need(Line, "tag", TJsonValue::String).Text;
      for (const TJsonValue& Item : Need(Line, "attributes", TJsonValue::Array).Items) {
        if (Item.Kind != TJsonValue::String) throw std::runtime_error("attribute not a string");
        E.Attributes.push_back(Item.Text);
      }
    } else if (E.Event == "OnError") {
      E.Error = Need(Line, "error", TJsonValue::Number).Int();
      if (Need(Line, "message", TJsonValue::String).Text.empty())
        throw std::runtime_error("an error without words");
    } else if (E.Event == "OnBlock" || E.Event == "OnText" || E.Event == "OnComment" ||
               E.Event == "OnScript" || E.Event == "OnDTDTag") {
      E.Value = Need(Line, "token", TJsonValue::String).Text;
    } else {
      throw std::runtime_error("unknown event " + E.Event);
    }
    E.Pos = Need(Line, "pos", TJsonValue::Number).Int();
    E.End = Need(Line, "end", TJsonValue::Number).Int();
    E.Line = Need(Line, "line", TJsonValue::Number).Int();
    E.Col = Need(Line, "col", TJsonValue::Number).Int();
    // The place comes last, in this order, whatever the event.
    const std::size_t N = Line.Members.size();
    // The smallest event has "event" and the four place keys. Testing N < 5 first also keeps N - 4
    // from wrapping around, as N is unsigned.
    if (N < 5 || Line.Members[N - 4].Name != "pos" || Line.Members[N - 3].Name != "end" ||
        Line.Members[N - 2].Name != "line" || Line.Members[N - 1].Name != "col")
      throw std::runtime_error("the keys of the place are not the last four, in order");
    // Looked up with Find and not Need, because a line without "file" is valid and leaves E.File
    // empty.
    if (const TJsonValue* File = Line.Find("file")) E.File = File->Text;
    Events.push_back(std::move(E));
  }
  return Events;
}

std::string ScannedText(const std::string& FileBytes) {
  std::string Text;
  std::size_t Start = 0, I = 0;
  while (I < FileBytes.size()) {
    const char C = FileBytes[I];
    if (C != '\r' && C != '\n') {
      ++I;
      continue;
    }
    Text.append(FileBytes, Start, I - Start).append("\r\n");
    ++I;
    // CR LF counts as one break, but CR CR LF as two: "a\r\r\nb" gives the lines "a", "" and "b".
    if (C == '\r' && I < FileBytes.size() && FileBytes[I] == '\n') ++I;
    Start = I;
  }
  // A last line without a break still gets CR LF; a file that ends in a break gains no extra line.
  if (Start < FileBytes.size()) Text.append(FileBytes, Start).append("\r\n");
  // The cut comes after the lines are joined, so "a\0b" gives just "a", with no CR LF behind it.
  const std::size_t Nul = Text.find('\0');
  if (Nul != std::string::npos) Text.resize(Nul);
  return Text;
}

} // namespace qztest
