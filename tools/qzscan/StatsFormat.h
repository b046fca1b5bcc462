#pragma once

// --format=stats: a summary per file and one for all files: the count of each event kind,
// the most frequent tag names (ASCII case folded, end tags as "/name"), the errors by
// number, the bytes read (those before a NUL byte that ended the text apart, when one did;
// with --strings=utf8 also those of the scanned text that are not UTF-8) and the seconds
// spent reading and scanning. With --events, only the events chosen
// are counted and shown.

#include "EventFormat.h"
#include "Options.h"
#include "OutputBuffer.h"

#include <array>
#include <map>
#include <string>
#include <unordered_map>

namespace qzscan {

struct TScanStats {
  std::array<std::uint64_t, EventKindCount> Events{};
  std::unordered_map<std::string, std::uint64_t> Tags;
  std::map<std::int32_t, std::uint64_t> Errors;
  std::uint64_t Files = 0;
  std::uint64_t Bytes = 0;
  std::uint64_t ReadBytes = 0;
  std::uint64_t ScannedBytes = 0;
  std::uint64_t NonUtf8Bytes = 0;
  double ReadSeconds = 0;
  double ScanSeconds = 0;

  void Add(const TScanStats& Other);
};

class TStatsFormat : public TEventFormat {
public:
  TStatsFormat(TOutputBuffer& Out, const TOptions& Options) : FOut(Out), FOptions(Options) {}

  void BeginFile(const TFileInfo& File, TTextPlaces& Places) override;
  void Block(std::string_view, TSpan) override { ++FFile.Events[ekBlock]; }
  void Tag(std::string_view Name, const TAttributeList& Attributes, TSpan Span,
           std::int64_t BlockPos) override;
  void Token(TEventKind Kind, std::string_view, TSpan, std::int64_t) override {
    ++FFile.Events[Kind];
  }
  void Error(std::int32_t Error, std::int64_t Pos) override;
  void EndFile(const TFileOutcome& Outcome) override;
  void Finish(int Unreadable) override;
  void Absorb(TEventFormat& Other) override;

private:
  void Write(std::string_view Title, const TScanStats& Stats);
  void WriteTags(const TScanStats& Stats);
  void WriteErrors(const TScanStats& Stats);

  TOutputBuffer& FOut;
  const TOptions& FOptions;
  std::string FPath;
  TScanStats FFile;
  TScanStats FTotal;
  std::string FNameScratch;
};

} // namespace qzscan
