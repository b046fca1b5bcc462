/*
 * Filters the records of a WARC file down to HTML documents and streams their bodies. Next settles
 * on a record and, for a response, parses the HTTP header out of FAhead; body bytes that came
 * along stay there, and ReadBody serves them before the rest of the block. Read takes bytes
 * straight from ReadBody, or from FDecoder, which was given this object as its source. Next resets
 * that shared state, so a document's body has to be read before the next call.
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

std::string_view Trimmed(std::string_view S) noexcept {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  // A line is split off at its LF, so a CR may be left at the end of the value and goes with the
  // blanks.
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
    // For "A: b\r\n\r\nX" the LF at 5 is followed by a CR at 6 and an LF at 7, so 8, the offset of
    // X, is returned.
    if (Next < Head.size() && Head[Next] == '\n') return Next + 1;
  }
  return std::string_view::npos;
}

// A header value appended to what earlier lines of the same field gave.
void AddValue(std::string& Value, std::string_view More) {
  // Lines "gzip" and "br" become "gzip, br": the order is kept because decoding runs through the
  // list backwards.
  if (!Value.empty()) Value += ", ";
  Value += More;
}

// WARC 1.0's examples, and wget, write the URI in angle brackets.
std::string_view WithoutBrackets(std::string_view Uri) noexcept {
  if (Uri.size() >= 2 && Uri.front() == '<' && Uri.back() == '>')
    return Uri.substr(1, Uri.size() - 2);
  return Uri;
}

} // namespace

bool TWarcHtmlReader::IsHtmlType(std::string_view ContentType) noexcept {
  const std::string_view Media = Trimmed(ContentType.substr(0, ContentType.find(';')));
  return EqualNoCase(Media, "text/html") || EqualNoCase(Media, "application/xhtml+xml");
}

bool TWarcHtmlReader::Next(TWarcDocument& Document) {
  for (;;) {
    FAhead.clear();
    FAheadPos = 0;
    FDecoding = false;
    if (!FRecords.Next(FRecord)) return false;
    const std::string_view Type = FRecord.Type();
    Document = TWarcDocument();
    if (Type == "resource") {
      Document.ContentType = FRecord.Field("Content-Type");
    } else if (Type == "response") {
      // A block that is no HTTP response is passed over; what is left of it is read off by the
      // next FRecords.Next.
      if (!ReadHttpHeader(Document)) continue;
    } else {
      continue;
    }
    if (!IsHtmlType(Document.ContentType)) continue;
    // Kept in a member because BodyError still needs it when Read fails after Next has returned.
    FUri = WithoutBrackets(FRecord.TargetUri());
    Document.Uri = FUri;
    Document.Offset = FRecord.Offset;
    if (!Document.TransferEncoding.empty() || !Document.ContentEncoding.empty()) {
      try {
        FDecoder.Start(*this, Document.TransferEncoding, Document.ContentEncoding);
      } catch (const THttpBodyError& Error) {
        BodyError(Error.Reason);
      }
      FDecoding = true;
    }
    return true;
  }
}

void TWarcHtmlReader::BodyError(const std::string& Reason) const {
  throw EWarcBodyError(FRecords.Path(), FRecord.Offset, FUri, Reason);
}

bool TWarcHtmlReader::ReadHttpHeader(TWarcDocument& Document) {
  // Read in small steps so that little of the body is read ahead.
  char Piece[4096];
  std::size_t End = std::string::npos;
  while (End == std::string::npos) {
    const std::size_t Got = FRecords.Read(Piece, sizeof Piece);
    if (Got == 0) break;
    // The empty line can straddle two pieces. Its longest match, LF CR LF, is three bytes, so with
    // 4096 bytes held the search resumes at 4093 instead of at the start.
    const std::size_t SearchFrom = FAhead.size() < 3 ? 0 : FAhead.size() - 3;
    FAhead.append(Piece, Got);
    End = HeaderEnd(std::string_view(FAhead).substr(SearchFrom));
    if (End != std::string::npos) End += SearchFrom;
    // 256 full pieces make exactly 1048576 bytes and pass; one more without an empty line throws.
    if (End == std::string::npos && FAhead.size() > MaxHttpHeaderSize)
      throw EWarcDamage(FRecords.Path(), FRecord.Offset,
                        "HTTP header longer than " + std::to_string(MaxHttpHeaderSize) + " bytes");
  }
  if (!FAhead.starts_with("HTTP/")) return false;
  // A block that ends inside the header has no body.
  const std::string_view Head =
      std::string_view(FAhead).substr(0, End == std::string::npos ? FAhead.size() : End);
  bool HaveType = false;
  std::size_t LineStart = Head.find('\n');
  while (LineStart != std::string_view::npos) {
    ++LineStart;
    const std::size_t LineEnd = Head.find('\n', LineStart);
    const std::string_view Line =
        Head.substr(LineStart, LineEnd == std::string_view::npos ? Head.npos : LineEnd - LineStart);
    const std::size_t Colon = Line.find(':');
    if (Colon != std::string_view::npos) {
      const std::string_view Name = Trimmed(Line.substr(0, Colon));
      const std::string_view Value = Trimmed(Line.substr(Colon + 1));
      // The first Content-Type wins, while repeated coding lines add up.
      if (!HaveType && EqualNoCase(Name, "Content-Type")) {
        Document.ContentType = Value;
        HaveType = true;
      } else if (EqualNoCase(Name, "Transfer-Encoding")) {
        AddValue(Document.TransferEncoding, Value);
      } else if (EqualNoCase(Name, "Content-Encoding")) {
        AddValue(Document.ContentEncoding, Value);
      }
    }
    LineStart = LineEnd;
  }
  // Without an empty line everything read was header, so nothing is left in FAhead for ReadBody.
  FAheadPos = End == std::string::npos ? FAhead.size() : End;
  return true;
}

std::size_t TWarcHtmlReader::ReadBody(char* Buffer, std::size_t Size) {
  // A call does not join the two sources: with a 500-byte header in a 4096-byte piece, the first
  // large read returns 3596 bytes.
  if (FAheadPos < FAhead.size()) {
    const std::size_t Step = std::min(Size, FAhead.size() - FAheadPos);
    std::memcpy(Buffer, FAhead.data() + FAheadPos, Step);
    FAheadPos += Step;
    return Step;
  }
  return FRecords.Read(Buffer, Size);
}

std::size_t TWarcHtmlReader::Read(char* Buffer, std::size_t Size) {
  if (!FDecoding) return ReadBody(Buffer, Size);
  std::size_t Got;
  try {
    Got = FDecoder.Read(Buffer, Size);
  } catch (const THttpBodyError& Error) {
    BodyError(Error.Reason);
  }
  // A read of size 0 also yields 0 without being at the end, hence the test of Size.
  if (Got == 0 && Size > 0) {
    // The decoded body ended: what is left of the block (nothing, in a well-made record) is
    // read so that the end of the record is checked here too.
    char Rest[4096];
    while (ReadBody(Rest, sizeof Rest) != 0) {}
  }
  return Got;
}

std::string TWarcHtmlReader::ReadAll(std::size_t Limit) {
  std::string Body;
  constexpr std::size_t Step = 64 * 1024;
  for (;;) {
    const std::size_t Start = Body.size();
    // Tested before each growth, so the overshoot held stays within one step: with Limit 100000
    // and full reads, 65536 bytes pass and 131072 throw.
    if (Start > Limit) BodyError("the body is longer than " + std::to_string(Limit) + " bytes");
    // Grown by what arrived, not by what the record claims.
    Body.resize(Start + Step);
    const std::size_t Got = Read(Body.data() + Start, Step);
    Body.resize(Start + Got);
    if (Got == 0) break;
  }
  if (Body.size() > Limit) BodyError("the body is longer than " + std::to_string(Limit) + " bytes");
  return Body;
}

} // namespace zan::warc
