/*
 * Counts the events of one file in FFile, then prints that block and adds it to FTotal when the
 * file ends. BeginFile must come before a file's events, since it clears the counts, and EndFile
 * after them, since it fills in sizes and times. With several formatters, Absorb gathers their
 * totals into one, whose Finish prints the sum through the same Write as the single files.
 */
#include "StatsFormat.h"

#include "ScanErrors.h"
#include "TextEscape.h"
#include "Utf8.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qzscan {

namespace {

constexpr std::size_t TopTags = 10;

// Names are shown as they are when every character shows as itself: printable ASCII but '"'
// and '\', and with --strings=utf8 UTF-8 from U+00A0 on. Others are quoted and escaped.
void AppendTagName(TOutputBuffer& Out, std::string_view Name, TStringReading Reading) {
  const auto* P = reinterpret_cast<const unsigned char*>(Name.data());
  // An empty name is quoted, as it would otherwise vanish from the line.
  bool Plain = !Name.empty();
  for (std::size_t I = 0; Plain && I < Name.size();) {
    const unsigned B = P[I];
    if (B < 128) {
      Plain = B > 32 && B < 127 && B != '"' && B != '\\';
      ++I;
      continue;
    }
    // Without UTF-8 reading the length is 0, so a single byte from 128 on gets the name quoted.
    const std::size_t L =
        Reading == TStringReading::Utf8 ? Utf8SequenceLength(P + I, Name.size() - I) : 0;
    // C2 80 to C2 9F encode the control characters U+0080 to U+009F. Testing L first ensures that
    // the second byte exists before it is read.
    Plain = L > 0 && !(B == 0xc2 && P[I + 1] < 0xa0);
    I += L;
  }
  if (Plain)
    Out.Append(Name);
  else
    AppendQuotedToken(Out, Name, Reading);
}

} // namespace

void TScanStats::Add(const TScanStats& Other) {
  for (int K = 0; K < EventKindCount; ++K) Events[K] += Other.Events[K];
  for (const auto& [Name, Count] : Other.Tags) Tags[Name] += Count;
  for (const auto& [Error, Count] : Other.Errors) Errors[Error] += Count;
  Files += Other.Files;
  Bytes += Other.Bytes;
  ReadBytes += Other.ReadBytes;
  ScannedBytes += Other.ScannedBytes;
  NonUtf8Bytes += Other.NonUtf8Bytes;
  ReadSeconds += Other.ReadSeconds;
  ScanSeconds += Other.ScanSeconds;
}

void TStatsFormat::BeginFile(const TFileInfo& File, TTextPlaces&) {
  FPath = EscapedName(File.Path);
  // A file given up midway gets no EndFile; clearing here keeps its counts out of the next file,
  // and they never reach FTotal.
  FFile = TScanStats{};
}

void TStatsFormat::Tag(std::string_view Name, const TAttributeList&, TSpan, std::int64_t) {
  ++FFile.Events[ekTag];
  // The scratch string keeps its capacity from tag to tag. Only ASCII letters are folded, so "DIV"
  // and "div" share one count while bytes from 128 on stay distinct.
  FNameScratch.assign(Name);
  for (char& C : FNameScratch)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  ++FFile.Tags[FNameScratch];
}

void TStatsFormat::Error(std::int32_t Error, std::int64_t) {
  ++FFile.Events[ekError];
  ++FFile.Errors[Error];
}

void TStatsFormat::EndFile(const TFileOutcome& Outcome) {
  FFile.Files = 1;
  FFile.Bytes = Outcome.Bytes;
  FFile.ReadBytes = Outcome.ReadBytes;
  FFile.ScannedBytes = Outcome.ScannedBytes;
  FFile.NonUtf8Bytes = Outcome.NonUtf8Bytes;
  FFile.ReadSeconds = Outcome.ReadSeconds;
  FFile.ScanSeconds = Outcome.ScanSeconds;
  Write(FPath, FFile);
  FTotal.Add(FFile);
}

void TStatsFormat::Absorb(TEventFormat& Other) {
  // The cast is unchecked: Other must be a TStatsFormat. Its FFile is not taken, so a file still
  // in progress there does not count.
  FTotal.Add(static_cast<TStatsFormat&>(Other).FTotal);
}

void TStatsFormat::Finish(int Unreadable) {
  // Ample room: the text has at most 33 characters even with a 20-digit count, so N is the length
  // really written.
  char Title[96];
  const int N =
      std::snprintf(Title, sizeof Title, "total: %llu file%s",
                    static_cast<unsigned long long>(FTotal.Files), FTotal.Files == 1 ? "" : "s");
  std::string Heading(Title, static_cast<std::size_t>(N));
  if (Unreadable > 0) Heading += ", " + std::to_string(Unreadable) + " not scanned";
  Write(Heading, FTotal);
}

void TStatsFormat::Write(std::string_view Title, const TScanStats& S) {
  // snprintf returns the full length even when it cuts the text, so a line put together here must
  // stay below 256 characters for the views to end inside the array.
  char Line[256];
  FOut.Append(Title);
  FOut.Append('\n');
  const double Seconds = S.ReadSeconds + S.ScanSeconds;
  // Bytes read over all the time spent on them: a NUL ends the scanned text and the reading.
  const double Rate = Seconds > 0 ? static_cast<double>(S.ReadBytes) / Seconds / 1e6 : 0;
  int N = std::snprintf(Line, sizeof Line, "  bytes     %llu\n",
                        static_cast<unsigned long long>(S.Bytes));
  FOut.Append(std::string_view(Line, static_cast<std::size_t>(N)));
  // With a NUL at offset 300 of a 1000-byte file, bytes shows 1000 and scanned 300. In the total,
  // one such file is enough to bring up the line.
  if (S.ScannedBytes != S.Bytes) {
    // A NUL byte ended the scanned text of a file before its end.
    N = std::snprintf(Line, sizeof Line, "  scanned   %llu bytes, up to a NUL byte\n",
                      static_cast<unsigned long long>(S.ScannedBytes));
    FOut.Append(std::string_view(Line, static_cast<std::size_t>(N)));
  }
  if (FOptions.Strings == TStringReading::Utf8) {
    N = std::snprintf(Line, sizeof Line, "  not UTF-8 %llu bytes\n",
                      static_cast<unsigned long long>(S.NonUtf8Bytes));
    FOut.Append(std::string_view(Line, static_cast<std::size_t>(N)));
  }
  N = std::snprintf(Line, sizeof Line,
                    "  seconds   %.6f (reading %.6f, scanning %.6f, %.1f MB/s)\n", Seconds,
                    S.ReadSeconds, S.ScanSeconds, Rate);
  FOut.Append(std::string_view(Line, static_cast<std::size_t>(N)));
  FOut.Append("  events   ");
  for (int K = 0; K < EventKindCount; ++K) {
    if (!Has(FOptions.Events, static_cast<TEventKind>(K))) continue;
    FOut.Append(' ');
    FOut.Append(EventName(static_cast<TEventKind>(K)));
    FOut.Append(' ');
    FOut.AppendUnsigned(S.Events[K]);
  }
  FOut.Append('\n');
  if (Has(FOptions.Events, ekTag)) WriteTags(S);
  if (Has(FOptions.Events, ekError)) WriteErrors(S);
}

void TStatsFormat::WriteTags(const TScanStats& S) {
  // The views point at the map's own keys, which stay valid because S is not changed here.
  std::vector<std::pair<std::string_view, std::uint64_t>> Tags(S.Tags.begin(), S.Tags.end());
  const std::size_t Shown = std::min(Tags.size(), TopTags);
  std::partial_sort(Tags.begin(), Tags.begin() + static_cast<std::ptrdiff_t>(Shown), Tags.end(),
                    [](const auto& A, const auto& B) {
                      // Equal counts go by name, so the output does not depend on the hash map's
                      // order: b 7, c 5, a 5 prints as b, a, c.
                      return A.second != B.second ? A.second > B.second : A.first < B.first;
                    });
  FOut.Append("  tags     ");
  if (Shown == 0) FOut.Append(" none");
  for (std::size_t I = 0; I < Shown; ++I) {
    FOut.Append(' ');
    AppendTagName(FOut, Tags[I].first, FOptions.Strings);
    FOut.Append(' ');
    FOut.AppendUnsigned(Tags[I].second);
  }
  // The number is that of all distinct names: with 25, ten are listed and "(25 names)" follows.
  if (Tags.size() > Shown) {
    FOut.Append(" (");
    FOut.AppendUnsigned(Tags.size());
    FOut.Append(" names)");
  }
  FOut.Append('\n');
}

void TStatsFormat::WriteErrors(const TScanStats& S) {
  char Line[256];
  FOut.Append("  errors   ");
  if (S.Errors.empty()) FOut.Append(" none");
  const char* Separator = "";
  for (const auto& [Error, Count] : S.Errors) {
    // The separator leads each entry, giving " 1 words: 4; 3 words: 2" with no trailing semicolon;
    // the map yields ascending numbers. The explicit precision is needed because a string_view
    // need not end in a NUL.
    const int N = std::snprintf(Line, sizeof Line, "%s %d %.*s: %llu", Separator,
                                static_cast<int>(Error), static_cast<int>(ErrorWords(Error).size()),
                                ErrorWords(Error).data(), static_cast<unsigned long long>(Count));
    FOut.Append(std::string_view(Line, static_cast<std::size_t>(N)));
    Separator = ";";
  }
  FOut.Append('\n');
}

} // namespace qzscan
