#pragma once

// A small JSON reader for the tests: enough of RFC 8259 to read qzscan's JSONL output and to
// refuse what is not JSON. Strings are returned as bytes by encoding each character as
// ISO 8859-1; a character above U+00FF is refused, since qzscan never writes one.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qztest {

struct TJsonMember;

struct TJsonValue {
  enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
  bool Boolean = false;
  double NumberValue = 0;
  std::string Text; // a string's bytes (its characters as ISO 8859-1)
  std::vector<TJsonValue> Items;
  std::vector<TJsonMember> Members; // in the order written

  [[nodiscard]] const TJsonValue* Find(std::string_view Key) const;
  [[nodiscard]] std::int64_t Int() const { return static_cast<std::int64_t>(NumberValue); }
};

// A member of an object. A pair could not hold the value: its type is still incomplete
// where the value type declares its members.
struct TJsonMember {
  std::string Name;
  TJsonValue Value;
};

// Parses one JSON text; throws std::runtime_error saying where it is not JSON.
[[nodiscard]] TJsonValue ParseJson(std::string_view Text);

// Each line of Output as a JSON value; every line must end with LF.
[[nodiscard]] std::vector<TJsonValue> ParseJsonLines(std::string_view Output);

} // namespace qztest
