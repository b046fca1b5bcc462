#pragma once

// What the qzscan tests share: running the built program, reading its JSONL output back as
// events, and the scanned text a file gives (its lines, each followed by CR LF).

#include "CommandRunner.h"
#include "JsonLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qztest {

inline std::string Program() {
  return QZSCAN_PROGRAM;
}
inline std::string Fixture(const std::string& Name) {
  return std::string(QZSCAN_FIXTURES) + "/" + Name;
}

// Runs a program built for the tests, under the emulator that runs them in a cross build.
inline TRunResult RunBuilt(const std::string& Built, const std::vector<std::string>& Args,
                           const TRunOptions& Options = {}) {
#ifdef QZSCAN_EMULATOR
  // The emulator's command line, words separated by '|'.
  std::vector<std::string> Words;
  for (std::string Rest = QZSCAN_EMULATOR;;) {
    const std::size_t Cut = Rest.find('|');
    Words.push_back(Rest.substr(0, Cut));
    if (Cut == std::string::npos) break;
    Rest.erase(0, Cut + 1);
  }
  Words.push_back(Built);
  Words.insert(Words.end(), Args.begin(), Args.end());
  const std::string Emulator = Words.front();
  Words.erase(Words.begin());
  return RunProgram(Emulator, Words, Options);
#else
  return RunProgram(Built, Args, Options);
#endif
}

inline TRunResult Qzscan(const std::vector<std::string>& Args, const TRunOptions& Options = {}) {
  return RunBuilt(Program(), Args, Options);
}

// One event of the JSONL output, with the keys its kind must carry.
struct TEvent {
  std::string Event;
  std::string Value; // "token" or "tag"
  std::vector<std::string> Attributes;
  std::int64_t Error = 0;
  std::int64_t Pos = 0; // "pos", "end", "line" and "col": every event has them
  std::int64_t End = 0;
  std::int64_t Line = 0;
  std::int64_t Col = 0;
  std::string File; // "file", empty when absent

  friend bool operator==(const TEvent& A, const TEvent& B) {
    return A.Event == B.Event && A.Value == B.Value && A.Attributes == B.Attributes &&
           A.Error == B.Error;
  }
  friend std::ostream& operator<<(std::ostream& Out, const TEvent& E) {
    Out << E.Event << "(";
    if (E.Event == "OnError") return Out << E.Error << ", " << E.Pos << ")";
    Out << testing::PrintToString(E.Value);
    for (const std::string& A : E.Attributes) Out << ", " << testing::PrintToString(A);
    return Out << ")";
  }
};

inline TEvent Ev(std::string Event, std::string Value, std::vector<std::string> Attributes = {}) {
  TEvent E;
  E.Event = std::move(Event);
  E.Value = std::move(Value);
  E.Attributes = std::move(Attributes);
  return E;
}
inline TEvent Err(std::int64_t Error, std::int64_t Pos) {
  TEvent E;
  E.Event = "OnError";
  E.Error = Error;
  E.Pos = Pos;
  return E;
}

// Reads the JSONL output, checking that every line is a JSON object with the keys of its
// event, the keys of its place ("pos", "end", "line", "col", after the others) and the right
// types.
std::vector<TEvent> ReadEvents(const std::string& Output);

// The text the component scans for file bytes: the lines as split at CR LF, LF or a lone CR,
// each followed by CR LF, cut before the first NUL.
std::string ScannedText(const std::string& FileBytes);

} // namespace qztest
