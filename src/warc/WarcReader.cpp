/*
 * Cuts the stream of FInput into records. Next first reads off what is left of the last block,
 * then ReadHeader parses the fields and sets FRemaining, which Read counts down until FinishBlock
 * checks the line ends. A failure goes through Damage, which sets FResync; the following Next then
 * returns to FRecordMark, and FindNextRecord hands the version line it finds to ReadHeader in
 * FFoundLine and FFoundMark. Damaged compressed data arrives as TInputDamage and leaves as
 * EWarcDamage, except during that search, which skips it.
 */
#include "WarcReader.h"

#include <algorithm>
#include <cstring>

namespace zan::warc {

namespace {

bool EqualNoCase(std::string_view A, std::string_view B) noexcept {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return (X >= 'A' && X <= 'Z' ? X + 32 : X) == (Y >= 'A' && Y <= 'Z' ? Y + 32 : Y);
         });
}

std::string_view Trimmed(std::string_view S) noexcept {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
  return S;
}

bool ParseLength(std::string_view S, std::uint64_t& Value) noexcept {
  // Eighteen digits stay below 2^64, so the sum cannot overflow.
  if (S.empty() || S.size() > 18) return false;
  Value = 0;
  for (const char C : S) {
    if (C < '0' || C > '9') return false;
    Value = Value * 10 + static_cast<std::uint64_t>(C - '0');
  }
  return true;
}

// The line that begins a record.
bool IsVersionLine(std::string_view Line) noexcept {
  return Line.starts_with("WARC/1.") || Line.starts_with("WARC/0.");
}

// Where a record's version line begins inside Line, after bytes of a record cut short
// ("WARC-Date: 2024-01WARC/1.0"), or npos.
std::size_t GluedVersionLine(std::string_view Line) noexcept {
  const std::size_t At = Line.rfind("WARC/");
  // At 0 it is an ordinary version line, which IsVersionLine handles. In "WARC-Date:
  // 2024-01WARC/1.0" At is 18 and the tail has 8 characters, within the 12 allowed.
  if (At == std::string_view::npos || At == 0 || Line.size() - At > 12)
    return std::string_view::npos;
  const std::string_view Tail = Line.substr(At);
  if (!IsVersionLine(Tail)) return std::string_view::npos;
  for (const char C : Tail.substr(5))
    if ((C < '0' || C > '9') && C != '.') return std::string_view::npos;
  return At;
}

} // namespace

// The first field of that name wins; an absent field and an empty one look the same. The view
// points into Fields and lasts no longer than they do.
std::string_view TWarcRecord::Field(std::string_view Name) const noexcept {
  for (const auto& [FieldName, Value] : Fields)
    if (EqualNoCase(FieldName, Name)) return Value;
  return {};
}

TWarcReader::TWarcReader(const std::string& Path) : FPath(Path), FInput(Path) {}

void TWarcReader::Damage(const std::string& Reason) {
  FInBlock = false;
  FResync = true;
  throw EWarcDamage(FPath, FRecordStart.Member, Reason);
}

// A line may span several buffers. One that is too long is still consumed to its LF, so the next
// call starts on a fresh line, but Line then lacks part of it. End means that not one byte was
// left; a last line without LF counts as read.
TWarcReader::TLine TWarcReader::ReadLine(std::string& Line) {
  Line.clear();
  bool Any = false, TooLong = false;
  while (FInput.Fill()) {
    Any = true;
    const char* const Data = FInput.Data();
    const std::size_t Available = FInput.Available();
    const void* const Newline = std::memchr(Data, '\n', Available);
    const std::size_t Take =
        Newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(Newline) - Data)
                           : Available;
    if (Line.size() + Take > MaxHeaderSize)
      TooLong = true;
    else
      Line.append(Data, Take);
    FInput.Consume(Newline != nullptr ? Take + 1 : Take);
    if (Newline != nullptr) break;
  }
  if (!Any) return TLine::End;
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  return TooLong ? TLine::TooLong : TLine::Read;
}

bool TWarcReader::Next(TWarcRecord& Record) {
  try {
    // Reading to 0 also runs FinishBlock, so a caller who skipped the body still learns of a bad
    // ending.
    if (FInBlock) {
      char Scratch[16 * 1024];
      while (Read(Scratch, sizeof Scratch) != 0) {}
    }
    if (FResync && !FindNextRecord()) return false;
    return ReadHeader(Record);
  } catch (const TInputDamage& InputDamage) {
    // Damage before a record began is reported at the damaged member, and resync begins there.
    if (!FInBlock && FRecordStart.Member < InputDamage.Offset) {
      // With no chunk and a Skip of 0, going back is a plain seek; the search then meets this
      // damage itself and passes over it.
      FRecordStart = {InputDamage.Offset, 0};
      FRecordMark = {FRecordStart, nullptr, 0};
    }
    Damage(InputDamage.Reason);
  }
}

bool TWarcReader::ReadHeader(TWarcRecord& Record) {
  Record = TWarcRecord();
  std::string Line;
  // FindNextRecord has already consumed this line, so it is taken over and not read.
  if (FHaveFound) {
    FHaveFound = false;
    Line = std::move(FFoundLine);
    FRecordMark = std::move(FFoundMark);
    FRecordStart = FRecordMark.Point;
  } else {
    // Blank lines between records are tolerated.
    do {
      if (!FInput.Fill()) return false;
      // Marked anew after each blank line, so that the mark kept is that of the version line.
      FRecordMark = FInput.MarkAt();
      FRecordStart = FRecordMark.Point;
      if (ReadLine(Line) == TLine::End) return false;
    } while (Line.empty());
  }
  Record.Offset = FRecordStart.Member;
  if (!Line.starts_with("WARC/")) Damage("no \"WARC/\" version line where a record begins");
  Record.Version = Line;
  std::size_t HeaderSize = Line.size();
  for (;;) {
    const TLine Got = ReadLine(Line);
    if (Got == TLine::End) Damage("the file ends inside the record's header");
    HeaderSize += Line.size() + 2;
    if (Got == TLine::TooLong || HeaderSize > MaxHeaderSize)
      Damage("header longer than " + std::to_string(MaxHeaderSize) + " bytes");
    if (Line.empty()) break;
    // Tested before the colon, since "WARC-Date: 2024-01WARC/1.0" would pass as a field.
    if (IsVersionLine(Line) || GluedVersionLine(Line) != std::string::npos)
      Damage("the header is cut short: another record begins inside it");
    if ((Line.front() == ' ' || Line.front() == '\t') && !Record.Fields.empty()) {
      // A folded line continues the field before it.
      Record.Fields.back().second.append(" ").append(Trimmed(Line));
      continue;
    }
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string::npos || Colon == 0)
      Damage("header line without a field name and ':'");
    Record.Fields.emplace_back(std::string(Trimmed(std::string_view(Line).substr(0, Colon))),
                               std::string(Trimmed(std::string_view(Line).substr(Colon + 1))));
  }
  const std::string_view Length = Record.Field("Content-Length");
  if (Length.empty()) Damage("no Content-Length field");
  if (!ParseLength(Length, Record.ContentLength))
    Damage("Content-Length '" + std::string(Length) + "' is not a number of bytes");
  FRemaining = Record.ContentLength;
  FInBlock = true;
  return true;
}

std::size_t TWarcReader::Read(char* Buffer, std::size_t Size) {
  if (!FInBlock) return 0;
  try {
    // The ending is checked by the call after the last byte: a block of 10 read by 4 gives 4, 4,
    // 2, then 0.
    if (FRemaining == 0) {
      FinishBlock();
      return 0;
    }
    const std::size_t Want = static_cast<std::size_t>(std::min<std::uint64_t>(Size, FRemaining));
    std::size_t Got = 0;
    while (Got < Want) {
      // FRemaining is lowered only after the loop, so with 100 bytes due and 40 copied the message
      // says 60.
      if (!FInput.Fill())
        Damage("the file ends " + std::to_string(FRemaining - Got) +
               " bytes before the end of the record's block");
      const std::size_t Step = std::min(Want - Got, FInput.Available());
      std::memcpy(Buffer + Got, FInput.Data(), Step);
      FInput.Consume(Step);
      Got += Step;
    }
    FRemaining -= Got;
    return Got;
  } catch (const TInputDamage& InputDamage) {
    Damage(InputDamage.Reason);
  }
}

void TWarcReader::FinishBlock() {
  // Cleared first, so further calls of Read return 0 without checking again.
  FInBlock = false;
  // Two line ends close a record: CR LF CR LF, or bare LFs from lenient writers. The file may
  // also simply end after the last block.
  for (int LineEnd = 0; LineEnd < 2; ++LineEnd) {
    if (!FInput.Fill()) return;
    if (*FInput.Data() == '\r') {
      FInput.Consume(1);
      if (!FInput.Fill()) return;
    }
    if (*FInput.Data() != '\n')
      Damage("the block does not end where Content-Length says (no blank line after it)");
    FInput.Consume(1);
  }
}

bool TWarcReader::FindNextRecord() {
  FResync = false;
  // Back to the damaged record, past its first line, then on to the next line that begins a
  // record. Damaged compressed data on the way is skipped without a second report; the line
  // after it is a candidate, whatever was skipped.
  bool SkipFirst = true;
  std::string Line;
  try {
    // The search starts from the damaged record and not from the current place, because a wrong
    // Content-Length may have run over the records that follow.
    FInput.Restore(FRecordMark);
  } catch (const TInputDamage&) {
    SkipFirst = false;
  }
  for (;;) {
    try {
      if (!FInput.Fill()) return false;
      TWarcInput::TMark Start = FInput.MarkAt();
      if (ReadLine(Line) == TLine::End) return false;
      // The damaged record's own version line would otherwise be found again and again.
      const bool First = SkipFirst;
      SkipFirst = false;
      if (!First && IsVersionLine(Line)) {
        FFoundLine = std::move(Line);
        FFoundMark = std::move(Start);
        FHaveFound = true;
        return true;
      }
      if (const std::size_t At = GluedVersionLine(Line); At != std::string::npos) {
        FFoundLine = Line.substr(At);
        // The mark moves on to the glued version line: in a plain file, with the line at 5000 and
        // At 18, Member becomes 5018.
        if (FInput.Compressed())
          Start.Point.Skip += At;
        else
          Start.Point.Member += At;
        Start.Skip += At;
        FFoundMark = std::move(Start);
        FHaveFound = true;
        return true;
      }
    } catch (const TInputDamage&) {
      SkipFirst = false;
    }
  }
}

} // namespace zan::warc
