/*
 * Filters the records of a TWarcReader down to HTML documents and gives out their bodies. Next
 * decides by record type and media type; for a response it must first read the HTTP header, and
 * because that is read in blocks, the start of the body can land in FAhead with it. Read and
 * ReadAll therefore hand out FAhead from FAheadPos on before they turn to the record reader, which
 * holds the rest of the same block.
 */
#include "WarcHtmlReader.h"

#include <algorithm>
#include <cstring>

namespace zan::warc {

namespace {

char Lower(char C) noexcept {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
}

bool EqualNoCase(std::string_view A, std::string_view B) noexcept {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [](char X, char Y) { return Lower(X) == Lower(Y); });
}

// A trailing CR goes too, because ReadHttpHeader cuts lines at LF alone.
std::string_view Trimmed(std::string_view S) noexcept {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r'))
    S.remove_suffix(1);
  return S;
}

// The end of the header in Head (the offset of the body), or npos: the first empty line.
std::size_t HeaderEnd(std::string_view Head) noexcept {
  for (std::size_t Newline = Head.find('\n'); Newline != std::string_view::npos;
       Newline = Head.find('\n', Newline + 1)) {
    std::size_t Next = Newline + 1;
    if (Next < Head.size() && Head[Next] == '\r') ++Next;
    if (Next < Head.size() && Head[Next] == '\n') return Next + 1;
  }
  return std::string_view::npos;
}

} // namespace

bool TWarcHtmlReader::IsHtmlType(std::string_view ContentType) noexcept {
  // Without a ';' find gives npos and substr takes the whole value. " Text/HTML ; charset=utf-8"
  // is cut to "Text/HTML", which matches.
  const std::string_view Media = Trimmed(ContentType.substr(0, ContentType.find(';')));
  return EqualNoCase(Media, "text/html") || EqualNoCase(Media, "application/xhtml+xml");
}

bool TWarcHtmlReader::Next(TWarcDocument& Document) {
  for (;;) {
    // Bytes left from the previous document are dropped first, so Read cannot hand them out for
    // this one. For a resource FAhead stays empty.
    FAhead.clear();
    FAheadPos = 0;
    if (!FRecords.Next(FRecord)) return false;
    const std::string_view Type = FRecord.Type();
    std::string ContentType;
    if (Type == "resource") {
      ContentType = FRecord.Field("Content-Type");
    } else if (Type == "response") {
      if (!ReadHttpHeader(ContentType)) continue;
    } else {
      continue;
    }
    if (!IsHtmlType(ContentType)) continue;
    Document.Uri = FRecord.TargetUri();
    Document.Offset = FRecord.Offset;
    Document.ContentType = std::move(ContentType);
    return true;
  }
}

bool TWarcHtmlReader::ReadHttpHeader(std::string& ContentType) {
  // Read in small steps so that little of the body is read ahead.
  char Piece[4096];
  std::size_t End = std::string::npos;
  while (End == std::string::npos) {
    const std::size_t Got = FRecords.Read(Piece, sizeof Piece);
    if (Got == 0) break;
    // The blank line may straddle two pieces, so the search backs up by three bytes. With 4096
    // bytes held it starts at 4093; if "\n\r" sits at 4094 and the new piece begins with "\n",
    // HeaderEnd gives 4 and End becomes 4097.
    const std::size_t SearchFrom = FAhead.size() < 3 ? 0 : FAhead.size() - 3;
    FAhead.append(Piece, Got);
    End = HeaderEnd(std::string_view(FAhead).substr(SearchFrom));
    if (End != std::string::npos) End += SearchFrom;
    // Tested only while no blank line has been found. The record reader is still inside the block
    // here, so the next call of Next simply skips what is left of it.
    if (End == std::string::npos && FAhead.size() > MaxHttpHeaderSize)
      throw EWarcDamage(FRecords.Path(), FRecord.Offset,
                        "HTTP header longer than " + std::to_string(MaxHttpHeaderSize) + " bytes");
  }
  if (!FAhead.starts_with("HTTP/")) return false;
  // A block that ends inside the header has no body.
  const std::string_view Head =
      std::string_view(FAhead).substr(0, End == std::string::npos ? FAhead.size() : End);
  std::size_t LineStart = Head.find('\n');
  while (LineStart != std::string_view::npos) {
    ++LineStart;
    const std::size_t LineEnd = Head.find('\n', LineStart);
    const std::string_view Line =
        Head.substr(LineStart, LineEnd == std::string_view::npos ? Head.npos : LineEnd - LineStart);
    const std::size_t Colon = Line.find(':');
    // The first Content-Type wins. If there is none, ContentType stays empty and Next passes the
    // record over.
    if (Colon != std::string_view::npos &&
        EqualNoCase(Trimmed(Line.substr(0, Colon)), "Content-Type")) {
      ContentType = Trimmed(Line.substr(Colon + 1));
      break;
    }
    LineStart = LineEnd;
  }
  FAheadPos = End == std::string::npos ? FAhead.size() : End;
  return true;
}

// The bytes read ahead are never joined with fresh ones in one call, so a result shorter than Size
// does not mean the end.
std::size_t TWarcHtmlReader::Read(char* Buffer, std::size_t Size) {
  if (FAheadPos < FAhead.size()) {
    const std::size_t Step = std::min(Size, FAhead.size() - FAheadPos);
    std::memcpy(Buffer, FAhead.data() + FAheadPos, Step);
    FAheadPos += Step;
    return Step;
  }
  return FRecords.Read(Buffer, Size);
}

std::string TWarcHtmlReader::ReadAll() {
  std::string Body(FAhead, std::min(FAheadPos, FAhead.size()));
  FAheadPos = FAhead.size();
  Body.reserve(Body.size() + static_cast<std::size_t>(FRecords.Remaining()));
  const std::size_t Start = Body.size();
  Body.resize(Start + static_cast<std::size_t>(FRecords.Remaining()));
  std::size_t Filled = Start;
  while (Filled < Body.size()) {
    const std::size_t Got = FRecords.Read(Body.data() + Filled, Body.size() - Filled);
    if (Got == 0) break;
    Filled += Got;
  }
  Body.resize(Filled);
  // The call that returns 0 checks the end of the record.
  char Check;
  // With Size 0 nothing is written to Check, but with no bytes remaining the call still reaches
  // the check of the record's closing line ends.
  FRecords.Read(&Check, 0);
  return Body;
}

} // namespace zan::warc
