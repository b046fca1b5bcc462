#include "StatsFormat.h"

#include "TextEscape.h"
#include "core/ScanErrors.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qzscan {

namespace {

constexpr std::size_t TopTags = 10;

// Names are shown as they are, unless they hold a blank, a control character or nothing.
void AppendTagName(TOutputBuffer& Out, std::string_view Name) {
  const bool Plain = !Name.empty() && std::all_of(Name.begin(), Name.end(), [](char C) {
    const auto B = static_cast<unsigned char>(C);
    return B > 32 && B != '"' && B != '\\' && (B < 127 || B >= 160);
  });
  if (Plain)
    Out.Append(Name);
  else
    AppendQuotedToken(Out, Name);
}

} // namespace

void TScanStats::Add(const TScanStats& Other) {
  for (int K = 0; K < EventKindCount; ++K) Events[K] += Other.Events[K];
  for (const auto& [Name, Count] : Other.Tags) Tags[Name] += Count;
  for (const auto& [Error, Count] : Other.Errors) Errors[Error] += Count;
  Files += Other.Files;
  Bytes += Other.Bytes;
  ReadSeconds += Other.ReadSeconds;
  ScanSeconds += Other.ScanSeconds;
}

void TStatsFormat::BeginFile(const TFileInfo& File, TLineIndex&) {
  FPath = File.Path;
  FFile = TScanStats{};
}

void TStatsFormat::Tag(std::string_view Name, const std::vector<std::string>&, std::int64_t) {
  ++FFile.Events[ekTag];
  FNameScratch.assign(Name);
  for (char& C : FNameScratch)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  ++FFile.Tags[FNameScratch];
}

void TStatsFormat::Error(std::int32_t Error, std::int32_t) {
  ++FFile.Events[ekError];
  ++FFile.Errors[Error];
}

void TStatsFormat::EndFile(const TFileOutcome& Outcome) {
  FFile.Files = 1;
  FFile.Bytes = Outcome.Bytes;
  FFile.ReadSeconds = Outcome.ReadSeconds;
  FFile.ScanSeconds = Outcome.ScanSeconds;
  Write(FPath, FFile);
  FTotal.Add(FFile);
}

void TStatsFormat::Finish(int Unreadable) {
  char Title[96];
  const int N =
      std::snprintf(Title, sizeof Title, "total: %llu file%s",
                    static_cast<unsigned long long>(FTotal.Files), FTotal.Files == 1 ? "" : "s");
  std::string Heading(Title, static_cast<std::size_t>(N));
  if (Unreadable > 0) Heading += ", " + std::to_string(Unreadable) + " not scanned";
  Write(Heading, FTotal);
}

void TStatsFormat::Write(std::string_view Title, const TScanStats& S) {
  char Line[256];
  FOut.Append(Title);
  FOut.Append('\n');
  const double Seconds = S.ReadSeconds + S.ScanSeconds;
  const double Rate = S.ScanSeconds > 0 ? static_cast<double>(S.Bytes) / S.ScanSeconds / 1e6 : 0;
  int N = std::snprintf(Line, sizeof Line,
                        "  bytes     %llu\n"
                        "  seconds   %.6f (reading %.6f, scanning %.6f, %.1f MB/s scanned)\n",
                        static_cast<unsigned long long>(S.Bytes), Seconds, S.ReadSeconds,
                        S.ScanSeconds, Rate);
  FOut.Append(std::string_view(Line, static_cast<std::size_t>(N)));
  FOut.Append("  events   ");
  for (int K = 0; K < EventKindCount; ++K) {
    FOut.Append(' ');
    FOut.Append(EventName(static_cast<TEventKind>(K)));
    FOut.Append(' ');
    FOut.AppendUnsigned(S.Events[K]);
  }
  FOut.Append('\n');

  std::vector<std::pair<std::string_view, std::uint64_t>> Tags(S.Tags.begin(), S.Tags.end());
  const std::size_t Shown = std::min(Tags.size(), TopTags);
  std::partial_sort(Tags.begin(), Tags.begin() + static_cast<std::ptrdiff_t>(Shown), Tags.end(),
                    [](const auto& A, const auto& B) {
                      return A.second != B.second ? A.second > B.second : A.first < B.first;
                    });
  FOut.Append("  tags     ");
  if (Shown == 0) FOut.Append(" none");
  for (std::size_t I = 0; I < Shown; ++I) {
    FOut.Append(' ');
    AppendTagName(FOut, Tags[I].first);
    FOut.Append(' ');
    FOut.AppendUnsigned(Tags[I].second);
  }
  if (Tags.size() > Shown) {
    FOut.Append(" (");
    FOut.AppendUnsigned(Tags.size());
    FOut.Append(" names)");
  }
  FOut.Append('\n');

  FOut.Append("  errors   ");
  if (S.Errors.empty()) FOut.Append(" none");
  const char* Separator = "";
  for (const auto& [Error, Count] : S.Errors) {
    N = std::snprintf(Line, sizeof Line, "%s %d %.*s: %llu", Separator, static_cast<int>(Error),
                      static_cast<int>(zan::ScanErrorText(Error).size()),
                      zan::ScanErrorText(Error).data(), static_cast<unsigned long long>(Count));
    FOut.Append(std::string_view(Line, static_cast<std::size_t>(N)));
    Separator = ";";
  }
  FOut.Append('\n');
}

} // namespace qzscan
