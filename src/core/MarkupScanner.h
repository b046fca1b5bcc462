#pragma once

// The markup scanner: one forward walk over a text that cuts it into blocks (text runs,
// comments, declarations, start and end tags, script bodies) and reports each to a sink at
// the moment it is cut. Framework-free: it scans any std::string_view.
//
//   struct TMySink : zan::TScanSink {
//     void OnTag(std::string_view Name, const zan::TAttributeList& Attrs) { ... }
//   } Sink;
//   zan::ScanMarkup(Text, Sink);

#include "AttributeList.h"
#include "ByteSearch.h"
#include "CharClasses.h"
#include "DocumentLimit.h"
#include "Namespace.h"
#include "ScanCursor.h"
#include "ScanErrors.h"
#include "ScanSink.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

// What the next step of the scan expects.
enum TScanState : std::uint8_t {
  ssMarkup = 0,        // markup or character data
  ssScriptBody = 1,    // the body of a script element (after a start tag named "script")
  ssScriptComment = 2, // a comment that opens a script body
};

template <class TSink, class TSearch = TFastSearch> class TMarkupScanner {
public:
  // Text is at most MaxDocumentLength bytes: positions are 32-bit.
  TMarkupScanner(std::string_view Text, TSink& Sink)
      : FSink(Sink), FCursor(CheckedText(Text), Sink, FAttrList) {}

  void Run() {
    TCursor& C = FCursor;
    FScanState = ssMarkup;
    C.CurPos = 1;
    C.ErrorPos = 1;
    C.ErrorCode = 0;
    while (C.CurPos <= C.SourceLength) {
      FAttrList.Clear();
      if (FScanState == ssScriptBody)
        ScriptStep();
      else
        MarkupStep();
      if (!ReportStep()) break;
    }
  }

private:
  using TCursor = TScanCursor<TSink, TSearch>;

  static std::string_view CheckedText(std::string_view Text) {
    if (Text.size() > MaxDocumentLength)
      throw std::length_error("document longer than 2,147,483,646 bytes");
    return Text;
  }

  void ReportBlock(std::string_view Raw, std::int32_t Pos) {
    const TSpan Block = FCursor.SpanAt(Pos, Raw.size());
    FSink.BlockAt(Block);
    if (FSink.WantsBlock()) FSink.OnBlock(Raw, Block);
  }

  void SetError(std::int32_t Code, std::int32_t Pos) noexcept {
    FCursor.ErrorCode = Code;
    FCursor.ErrorPos = Pos;
  }

  // Reports a pending error; false when the handler asked to stop.
  bool ReportStep() {
    TCursor& C = FCursor;
    if (C.ErrorCode != 0 && FSink.WantsError()) {
      bool Abort = false;
      FSink.OnError(C.ErrorCode, C.PositionBase + C.ErrorPos, Abort);
      if (Abort) return false;
      C.ErrorCode = 0;
    }
    // Without a handler the error is dropped and ErrorCode keeps its value.
    return true;
  }

  // ssMarkup or ssScriptComment: markup or character data at CurPos.
  void MarkupStep() {
    TCursor& C = FCursor;
    FBlockStart = C.CurPos;
    if (C.At(C.CurPos) != '<') return TextRun();
    C.CurPos = FBlockStart + 1;
    if (C.SourceLength - C.CurPos + 1 >= 3 && C.At(C.CurPos) == '!' && C.At(C.CurPos + 1) == '-' &&
        C.At(C.CurPos + 2) == '-')
      return Comment();
    DeclarationOrTag();
  }

  // '<!--' ... '--' [dashes and blanks] '>'
  void Comment() {
    TCursor& C = FCursor;
    C.CurPos += 3;
    const std::int32_t CommentStart = C.CurPos;
    std::int32_t CommentLength = 0;
    for (;;) {
      const std::size_t Dashes =
          TSearch::FindDashes(C.Source, static_cast<std::size_t>(C.CurPos - 1));
      if (Dashes == NotFound) {
        C.CurPos = C.SourceLength + 1;
        return SetError(seCommentNotClosed, C.CurPos);
      }
      C.CurPos = static_cast<std::int32_t>(Dashes) + 1;
      CommentLength = C.CurPos - CommentStart;
      // The last character of the text is never stepped over here.
      while (C.CurPos < C.SourceLength && C.At(C.CurPos) == '-') ++C.CurPos;
      if (!C.SkipBlanks()) return SetError(seEndInsideTag, C.CurPos);
      if (C.At(C.CurPos) == '>') break;
      // Dashes not followed by '>' belong to the comment text; search on from here.
    }
    ReportBlock(C.Slice(FBlockStart, C.CurPos), FBlockStart);
    const std::string_view Text = C.Slice(CommentStart, CommentStart + CommentLength - 1);
    const TSpan Span = C.SpanAt(CommentStart, static_cast<std::size_t>(CommentLength));
    if (FScanState == ssMarkup) {
      if (FSink.WantsComment()) FSink.OnComment(Text, Span);
    } else {
      if (FSink.WantsScript()) FSink.OnScript(Text, Span);
    }
    FScanState = ssMarkup;
    ++C.CurPos;
    C.SkipLineEnd();
  }

  // '<' [blanks] '!' content '>'  or  '<' [blanks] name [attributes] '>'
  void DeclarationOrTag() {
    TCursor& C = FCursor;
    if (!C.SkipBlanks()) return SetError(seEndInsideTag, C.CurPos);
    const bool IsDeclaration = C.At(C.CurPos) == '!';
    std::string_view TagName;
    std::int32_t NameStart;
    bool NameAmpersand = false;
    if (IsDeclaration) {
      ++C.CurPos;
      if (!C.template ScanUntil<DeclStopChars>()) return SetError(seEndInsideTag, C.CurPos);
      TagName = C.ScanWord;
      NameStart = C.TokenStart;
    } else {
      if (!C.template ScanUntil<TagNameStopChars>()) return SetError(seEndInsideTag, C.CurPos);
      TagName = C.ScanWord;
      NameStart = C.TokenStart;
      NameAmpersand = C.ScanWordAmpersand;
      if (!TagName.empty()) {
        C.ReadAttributes();
        if (C.ErrorCode != 0) return SetError(C.ErrorCode, C.CurPos);
        if (TagName.size() == 6 && StartsWithNoCase(TagName, "SCRIPT")) FScanState = ssScriptBody;
      }
    }
    if (C.AtEnd()) return SetError(seEndInsideTag, C.CurPos);
    // The block ends on the character at CurPos: '>' or an '=' where a name should begin.
    const std::string_view AfterLess = C.Slice(FBlockStart + 1, C.CurPos);
    const std::size_t Less = TSearch::FindWithin(AfterLess, '<', C.Source.data() + C.Source.size());
    if (Less != NotFound) {
      FSink.LastTag(AfterLess);
      return SetError(seLessThanInsideTag, FBlockStart + 1 + static_cast<std::int32_t>(Less));
    }
    const std::string_view Block = C.Slice(FBlockStart, C.CurPos);
    FSink.LastTag(Block);
    ReportBlock(Block, FBlockStart);
    const TSpan NameSpan = C.SpanAt(NameStart, TagName.size());
    if (IsDeclaration) {
      if (FSink.WantsDTDTag()) FSink.OnDTDTag(C.PosProcess(TagName, FNameScratch), NameSpan);
    } else {
      if (FSink.WantsTag())
        FSink.OnTag(C.PosProcessWord(TagName, NameAmpersand, FNameScratch), NameSpan, FAttrList);
    }
    ++C.CurPos;
    C.SkipLineEnd();
  }

  // Character data up to the next '<' or the end.
  void TextRun() {
    TCursor& C = FCursor;
    const std::size_t From = static_cast<std::size_t>(C.CurPos - 1);
    std::size_t Next, Greater;
    if constexpr (TSearch::IsFast) {
      // One pass finds the end of the run and tells whether it holds a '>'.
      Next = TSearch::FindEither(C.Source, '<', '>', From);
      Greater = NotFound;
      if (Next != NotFound && C.Source[Next] == '>') {
        Greater = Next - From;
        Next = TSearch::Find(C.Source, '<', Next + 1);
      }
    } else {
      Next = TSearch::Find(C.Source, '<', From);
    }
    C.CurPos = Next == NotFound ? C.SourceLength + 1 : static_cast<std::int32_t>(Next) + 1;
    std::string_view Run = C.Slice(FBlockStart, C.CurPos - 1);
    if constexpr (!TSearch::IsFast) Greater = TSearch::Find(Run, '>', 0);
    if (Greater != NotFound)
      return SetError(seGreaterThanInText, FBlockStart + static_cast<std::int32_t>(Greater));
    TCursor::TrimLineBreak(Run);
    if (Run.empty()) return;
    ReportBlock(Run, FBlockStart);
    if (!FSink.WantsText()) return;
    // Most runs start with a printable byte.
    const std::size_t First = TrimmedChars.Contains(static_cast<unsigned char>(Run[0]))
                                  ? TSearch::template SkipSet<TrimmedChars>(Run, 1)
                                  : 0;
    std::size_t Last = Run.size();
    while (Last > First && IsInClass(Run[Last - 1], ccTrimmed)) --Last;
    const std::string_view Text = C.PosProcess(Run.substr(First, Last - First), FTextScratch);
    FSink.LastText(Text);
    if (!Text.empty())
      FSink.OnText(Text, C.SpanAt(FBlockStart + static_cast<std::int32_t>(First), Last - First));
  }

  // ssScriptBody: the body of a script element, up to "</SCRIPT>" in any case.
  void ScriptStep() {
    TCursor& C = FCursor;
    FBlockStart = C.CurPos;
    if (!C.SkipBlanks()) return SetError(seScriptNotClosed, C.CurPos);
    if (C.Source.substr(static_cast<std::size_t>(C.CurPos - 1)).starts_with("<!--")) {
      // The next iteration reads the comment; the blanks are not reported.
      FScanState = ssScriptComment;
      return;
    }
    C.CurPos = FBlockStart; // the blanks belong to the body
    const std::size_t End =
        TSearch::FindScriptEnd(C.Source, static_cast<std::size_t>(C.CurPos - 1));
    if (End == NotFound) {
      C.CurPos = C.SourceLength + 1;
      return SetError(seScriptNotClosed, C.CurPos);
    }
    const std::int32_t EndPos = static_cast<std::int32_t>(End) + 1;
    const std::string_view Body = C.Slice(C.CurPos, EndPos - 1);
    ReportBlock(Body, C.CurPos);
    if (FSink.WantsScript()) FSink.OnScript(Body, C.SpanAt(C.CurPos, Body.size()));
    C.CurPos = EndPos;
    FScanState = ssMarkup;
  }

  TSink& FSink;
  TAttributeList FAttrList;
  TCursor FCursor;
  TScanState FScanState = ssMarkup;
  std::int32_t FBlockStart = 0;
  std::string FNameScratch, FTextScratch;
};

// Scans Text once and reports to Sink. Throws std::length_error for a text longer than
// MaxDocumentLength (2,147,483,646) bytes, before anything is reported; exceptions from the sink
// pass through.
template <class TSink> void ScanMarkup(std::string_view Text, TSink& Sink) {
  TMarkupScanner<TSink, TFastSearch>(Text, Sink).Run();
}

// The same scan with the plain searches; it gives the same reports as ScanMarkup.
template <class TSink> void ScanMarkupReference(std::string_view Text, TSink& Sink) {
  TMarkupScanner<TSink, TReferenceSearch>(Text, Sink).Run();
}

} // namespace zan::inline ZAN_RT_NS
