/*
 * Turns the calls of a scan into strings kept in the order they arrive, so that two scans can be
 * compared by comparing their Lines. A leading letter or word tells the kind of report, and the
 * text and positions follow it. Errors go into the same list, and their count decides when the
 * scan is asked to stop.
 */
#pragma once

// A sink for the core tests that writes every report as one comparable line, spans included.

#include "core/ScanSink.h"

#include <string>
#include <string_view>
#include <vector>

namespace zantest {

// A span from 4 to 9 becomes "@4-9".
inline std::string SpanText(zan::TSpan S) {
  return "@" + std::to_string(S.Pos) + "-" + std::to_string(S.End);
}

struct TEventLog : zan::TScanSink {
  std::vector<std::string> Lines;
  int AbortAtError = 0; // ask to stop at the n-th error; 0: never
  int Errors = 0;

  void Add(std::string Line) { Lines.push_back(std::move(Line)); }
  void OnBlock(std::string_view Raw, zan::TSpan S) {
    Add("B(" + std::string(Raw) + ")" + SpanText(S));
  }
  void OnTag(std::string_view Name, zan::TSpan S, const zan::TAttributeList& A) {
    std::string L = "T(" + std::string(Name) + ")" + SpanText(S);
    for (std::size_t I = 0; I < A.Count(); ++I)
      L += "|" + A.Item(I) + SpanText(A.NameSpan(I)) + SpanText(A.ValueSpan(I));
    Add(L);
  }
  void OnText(std::string_view T, zan::TSpan S) { Add("X(" + std::string(T) + ")" + SpanText(S)); }
  void OnComment(std::string_view T, zan::TSpan S) {
    Add("C(" + std::string(T) + ")" + SpanText(S));
  }
  void OnScript(std::string_view T, zan::TSpan S) {
    Add("S(" + std::string(T) + ")" + SpanText(S));
  }
  void OnDTDTag(std::string_view T, zan::TSpan S) {
    Add("D(" + std::string(T) + ")" + SpanText(S));
  }
  void OnError(std::int32_t E, std::int64_t Pos, bool& Abort) {
    Add("E" + std::to_string(E) + "@" + std::to_string(Pos));
    // Abort is written at each error and is true only at the chosen one: with AbortAtError 2 the
    // first error gives false, the second true. Errors is at least 1 here, so 0 never matches.
    Abort = ++Errors == AbortAtError;
  }
  void LastTag(std::string_view Raw) { Add("lasttag(" + std::string(Raw) + ")"); }
  void LastText(std::string_view T) { Add("lasttext(" + std::string(T) + ")"); }
};

} // namespace zantest
