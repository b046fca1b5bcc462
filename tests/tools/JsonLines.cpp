/*
 * Reads JSON by recursive descent over a string view and builds a tree of TJsonValue. One cursor,
 * FAt, is shared by the reader's methods: Value looks at the next character that is not blank,
 * picks the form from it and calls itself for nested values. Strings shrink to one byte per
 * character. Input that breaks the grammar ends in an exception, so a caller gets a whole tree or
 * none.
 */
#include "JsonLines.h"

#include <cstdlib>
#include <stdexcept>

namespace qztest {

namespace {

class TReader {
public:
  explicit TReader(std::string_view Text) : FText(Text) {}

  // Accepts blanks around the value but nothing else: "1 2" parses the 1, then fails at the 2.
  TJsonValue Document() {
    TJsonValue V = Value();
    SkipSpace();
    if (FAt != FText.size()) Fail("text after the value");
    return V;
  }

private:
  // The offset counts from the start of the text given to this reader, so under ParseJsonLines it
  // is relative to the line.
  [[noreturn]] void Fail(const std::string& Why) const {
    throw std::runtime_error("not JSON at " + std::to_string(FAt) + ": " + Why + " in " +
                             std::string(FText.substr(0, 200)));
  }
  void SkipSpace() {
    while (FAt < FText.size() &&
           (FText[FAt] == ' ' || FText[FAt] == '\t' || FText[FAt] == '\n' || FText[FAt] == '\r'))
      ++FAt;
  }
  // Skips blanks first and leaves FAt on the returned character, which is what lets Literal and
  // NumberBody start reading without skipping again.
  char Peek() {
    SkipSpace();
    if (FAt >= FText.size()) Fail("unexpected end");
    return FText[FAt];
  }
  void Expect(char C) {
    if (Peek() != C) Fail(std::string("expected '") + C + "'");
    ++FAt;
  }
  // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of reading
  // past it.
  void Literal(std::string_view Word) {
    if (FText.substr(FAt, Word.size()) != Word) Fail("bad literal");
    FAt += Word.size();
  }

  TJsonValue Value() {
    TJsonValue V;
    switch (Peek()) {
    case '{':
      V.Kind = TJsonValue::Object;
      ++FAt;
      if (Peek() == '}') {
        ++FAt;
        return V;
      }
      for (;;) {
        // Also reached after a comma, so a trailing comma as in {"a":1,} is refused here.
        if (Peek() != '"') Fail("expected a key");
        std::string Key = StringBody();
        Expect(':');
        // Members are appended without looking for an equal key, so duplicates are all kept.
        V.Members.push_back({std::move(Key), Value()});
        if (Peek() == ',') {
          ++FAt;
          continue;
        }
        Expect('}');
        return V;
      }
    case '[':
      V.Kind = TJsonValue::Array;
      ++FAt;
      if (Peek() == ']') {
        ++FAt;
        return V;
      }
      for (;;) {
        // In [1,] the ']' reaches Value's default case and fails there as a missing digit.
        V.Items.push_back(Value());
        if (Peek() == ',') {
          ++FAt;
          continue;
        }
        Expect(']');
        return V;
      }
    case '"':
      V.Kind = TJsonValue::String;
      V.Text = StringBody();
      return V;
    case 't':
      V.Kind = TJsonValue::Bool;
      V.Boolean = true;
      Literal("true");
      return V;
    case 'f':
      V.Kind = TJsonValue::Bool;
      Literal("false");
      return V;
    case 'n': Literal("null"); return V;
    // Any other character is tried as a number; NumberBody rejects it if no digit follows.
    default:
      V.Kind = TJsonValue::Number;
      V.NumberValue = NumberBody();
      return V;
    }
  }

  double NumberBody() {
    const std::size_t Start = FAt;
    if (FAt < FText.size() && FText[FAt] == '-') ++FAt;
    // Demands at least one digit, which refuses "-", "1." and "1e".
    auto Digits = [&] {
      const std::size_t From = FAt;
      while (FAt < FText.size() && FText[FAt] >= '0' && FText[FAt] <= '9') ++FAt;
      if (FAt == From) Fail("expected a digit");
    };
    // A leading zero stands alone: "01" yields 0 and leaves the 1 for the caller to reject.
    if (FAt < FText.size() && FText[FAt] == '0')
      ++FAt;
    else
      Digits();
    if (FAt < FText.size() && FText[FAt] == '.') {
      ++FAt;
      Digits();
    }
    if (FAt < FText.size() && (FText[FAt] == 'e' || FText[FAt] == 'E')) {
      ++FAt;
      if (FAt < FText.size() && (FText[FAt] == '+' || FText[FAt] == '-')) ++FAt;
      Digits();
    }
    // The grammar is checked above because strtod alone would also take forms such as "inf" or
    // hex; the copy supplies the terminating NUL it needs.
    return std::strtod(std::string(FText.substr(Start, FAt - Start)).c_str(), nullptr);
  }

  // One UTF-8 character of the raw text, checked.
  std::uint32_t Utf8() {
    const auto B0 = static_cast<unsigned char>(FText[FAt++]);
    if (B0 < 0x80) return B0;
    int More = 0;
    std::uint32_t C = 0;
    if ((B0 & 0xe0) == 0xc0) {
      More = 1;
      C = B0 & 0x1f;
    } else if ((B0 & 0xf0) == 0xe0) {
      More = 2;
      C = B0 & 0x0f;
    } else if ((B0 & 0xf8) == 0xf0) {
      More = 3;
      C = B0 & 0x07;
    } else {
      Fail("bad UTF-8 lead byte");
    }
    for (int I = 0; I < More; ++I) {
      if (FAt >= FText.size()) Fail("truncated UTF-8");
      const auto B = static_cast<unsigned char>(FText[FAt++]);
      if ((B & 0xc0) != 0x80) Fail("bad UTF-8 continuation");
      // Each continuation byte adds six bits: c3 a9 gives 3, then (3 << 6) | 0x29 = 0xe9.
      C = (C << 6) | (B & 0x3f);
    }
    static constexpr std::uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
    // Least is indexed by the number of continuation bytes; c0 80 decodes to 0, below 0x80, and is
    // refused.
    if (C < Least[More]) Fail("overlong UTF-8");
    return C;
  }

  std::string StringBody() {
    Expect('"');
    std::string Bytes;
    auto Put = [&](std::uint32_t C) {
      if (C > 0xff) Fail("character above U+00FF");
      Bytes += static_cast<char>(C);
    };
    for (;;) {
      if (FAt >= FText.size()) Fail("string not closed");
      const char C = FText[FAt];
      if (C == '"') {
        ++FAt;
        return Bytes;
      }
      // Must come before Utf8, which would accept a control character as plain ASCII.
      if (static_cast<unsigned char>(C) < 0x20) Fail("raw control character in a string");
      if (C != '\\') {
        Put(Utf8());
        continue;
      }
      ++FAt;
      if (FAt >= FText.size()) Fail("escape at the end");
      const char E = FText[FAt++];
      switch (E) {
      case '"': Put('"'); break;
      case '\\': Put('\\'); break;
      case '/': Put('/'); break;
      case 'b': Put('\b'); break;
      case 'f': Put('\f'); break;
      case 'n': Put('\n'); break;
      case 'r': Put('\r'); break;
      case 't': Put('\t'); break;
      case 'u': {
        // Checked once for all four digits, so the loop below can read without testing the end.
        if (FAt + 4 > FText.size()) Fail("short \\u escape");
        std::uint32_t Code = 0;
        for (int I = 0; I < 4; ++I) {
          const char H = FText[FAt++];
          Code <<= 4;
          if (H >= '0' && H <= '9')
            Code |= static_cast<std::uint32_t>(H - '0');
          else if (H >= 'a' && H <= 'f')
            Code |= static_cast<std::uint32_t>(H - 'a' + 10);
          else if (H >= 'A' && H <= 'F')
            Code |= static_cast<std::uint32_t>(H - 'A' + 10);
          else
            Fail("bad hex digit");
        }
        Put(Code);
        break;
      }
      default: Fail("unknown escape");
      }
    }
  }

  std::string_view FText;
  std::size_t FAt = 0;
};

} // namespace

// With duplicate keys the first one written wins. The pointer refers into Members and lasts only
// as long as that vector is unchanged.
const TJsonValue* TJsonValue::Find(std::string_view Key) const {
  for (const auto& [Name, Value] : Members)
    if (Name == Key) return &Value;
  return nullptr;
}

TJsonValue ParseJson(std::string_view Text) {
  return TReader(Text).Document();
}

// Empty output gives no values, while an empty line fails in ParseJson as an unexpected end.
std::vector<TJsonValue> ParseJsonLines(std::string_view Output) {
  std::vector<TJsonValue> Lines;
  while (!Output.empty()) {
    const std::size_t End = Output.find('\n');
    if (End == std::string_view::npos) throw std::runtime_error("last line without LF");
    Lines.push_back(ParseJson(Output.substr(0, End)));
    Output.remove_prefix(End + 1);
  }
  return Lines;
}

} // namespace qztest
