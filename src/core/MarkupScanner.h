// Read once more for the AVX2 stamp of the core (WideScan.h): a guard, not #pragma once.
#ifndef ZAN_CORE_MARKUP_SCANNER_H
#define ZAN_CORE_MARKUP_SCANNER_H

// The markup scanner: one forward walk over a text that cuts it into blocks (text runs,
// comments, declarations, start and end tags, script bodies) and reports each to a sink at
// the moment it is cut. Framework-free: it scans any std::string_view.
//
//   struct TMySink : zan::TScanSink {
//     void OnTag(std::string_view Name, const zan::TAttributeList& Attrs) { ... }
//   } Sink;
//   zan::ScanMarkup(Text, Sink);

#include "../text/CharClasses.h"
#include "../text/Namespace.h"
#include "AttributeList.h"
#include "ByteSearch.h"
#include "DocumentLimit.h"
#include "ScanCursor.h"
#include "ScanErrors.h"
#include "ScanSink.h"
#include "WideScan.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ZAN_CORE_NS {

/// What the next step of the scan expects.
enum TScanState : std::uint8_t {
  ssMarkup = 0,        ///< markup or character data
  ssScriptBody = 1,    ///< the body of a script element (after a start tag named "script")
  ssScriptComment = 2, ///< a comment that opens a script body
};

/// The markup scanner over one text, reporting to a TSink derived from TScanSink; ScanMarkup
/// and TMarkupStream run it. Windowed: the scanner of a stream (RunWindow); the whole-text
/// scan is built without the stream's checks.
template <class TSink, class TSearch = TFastSearch, bool Windowed = false> class TMarkupScanner {
public:
  /// Text is at most MaxDocumentLength bytes: positions are 32-bit.
  TMarkupScanner(std::string_view Text, TSink& Sink)
      : FSink(Sink), FCursor(CheckedText(Text), Sink, FAttrList) {}

  /// Scans the whole text once and reports to the sink.
  void Run() {
    TCursor& C = FCursor;
    FScanState = ssMarkup;
    C.CurPos = 1;
    C.ErrorPos = 1;
    C.ErrorCode = 0;
    while (C.CurPos <= C.SourceLength) {
      if (FScanState == ssScriptBody)
        ScriptStep();
      else
        MarkupStep();
      if (!ReportStep()) break;
    }
  }

  /// For a stream (see MarkupStream.h), which scans its text window by window. Window holds
  /// the text from position Base + 1 on; a window goes on until Last says it is the end of the
  /// text. Scanning stops before the first block that the window does not decide, or at the
  /// end of the window; it returns the window position of the first byte not consumed. The
  /// scan state, pending line break and search resume points carry over to the next window,
  /// which has to begin with that byte.
  std::int32_t RunWindow(std::string_view Window, std::int64_t Base, bool Last) {
    static_assert(Windowed, "a windowed scanner runs windows");
    TCursor& C = FCursor;
    C.Source = CheckedText(Window);
    C.SourceLength = static_cast<std::int32_t>(Window.size());
    C.PositionBase = Base;
    FAttrList.SetPositionBase(Base);
    FFinal = Last;
    FSuspended = false;
    C.CurPos = 1;
    if (FStopped) return C.SourceLength + 1;
    ResolveLineEnd();
    while (C.CurPos <= C.SourceLength) {
      FStepState = FScanState;
      FStepErrorCode = C.ErrorCode;
      FStepErrorPos = C.ErrorPos;
      if (FScanState == ssScriptBody)
        ScriptStep();
      else
        MarkupStep();
      if (FSuspended) break;
      FResume.Block = 0; // the step is done: its resume point, if it had one, is spent
      if (!ReportStep()) {
        FStopped = true;
        return C.SourceLength + 1;
      }
    }
    // Resume points are window positions: the next window begins at the byte returned.
    const std::int32_t Consumed = C.CurPos - 1;
    if (FResume.Block != 0) {
      FResume.Block -= Consumed;
      FResume.From -= Consumed;
      if (FResume.Mark != 0) FResume.Mark -= Consumed;
    }
    return C.CurPos;
  }
  /// Whether an OnError handler asked to stop.
  [[nodiscard]] bool Stopped() const noexcept { return FStopped; }

private:
  using TCursor = TScanCursor<TSink, TSearch>;

  static std::string_view CheckedText(std::string_view Text) {
    if (Text.size() > MaxDocumentLength)
      throw std::length_error("document longer than 2,147,483,646 bytes");
    return Text;
  }

  ZAN_CORE_INLINE void ReportBlock(std::string_view Raw, std::int32_t Pos) {
    const TSpan Block = FCursor.SpanAt(Pos, Raw.size());
    FSink.BlockAt(Block);
    if (FSink.WantsBlock()) FSink.OnBlock(Raw, Block);
  }

  // What a window that ended too early leaves for the next: which search of which block got
  // how far, so that a block open over many windows is searched once, not once per window.
  enum TResumeKind : std::uint8_t {
    rkCommentSearch, // From: where the search for "--" goes on
    rkCommentDashes, // Mark: the closing "--"; From: where the run of dashes goes on
    rkCommentBlanks, // Mark: the closing "--"; From: where the blanks after the dashes go on
    rkText,          // From: where the search for '<' goes on; Mark: the first '>', or 0
    rkTag,           // From: the window end; a retry needs a byte Need names from there on;
                     // Mark: where the attributes read on (those before it are decided), or 0
    rkScriptBlanks,  // From: where the blanks before the body go on
    rkScriptSearch,  // From: where the search for "</SCRIPT>" goes on
  };
  struct TResume {
    std::int32_t Block = 0; // the block's first position; 0: none
    std::int32_t From = 0;
    std::int32_t Mark = 0;
    TResumeKind Kind = rkText;
    TTagNeed Need = tnTagEnd;
  };
  // How the step past a closing '>' ended at the end of a window.
  enum TLineEnd : std::uint8_t { leNone, leCrLf, leLf };

  [[nodiscard]] bool Resuming(TResumeKind Kind) const noexcept {
    if constexpr (!Windowed) return false;
    return FResume.Block == FBlockStart && FResume.Kind == Kind;
  }
  // Whether the text ends with this window; always so for a whole text.
  [[nodiscard]] bool Final() const noexcept {
    if constexpr (!Windowed) return true;
    return FFinal;
  }

  // The window ended before the step could decide its block: the step is undone and taken up
  // again in the next window, from the resume point it leaves.
  void Suspend(TResumeKind Kind, std::int32_t From, std::int32_t Mark = 0,
               TTagNeed Need = tnTagEnd) noexcept {
    TCursor& C = FCursor;
    FResume = {FBlockStart, From, Mark, Kind, Need};
    FSuspended = true;
    FScanState = FStepState;
    C.ErrorCode = FStepErrorCode;
    C.ErrorPos = FStepErrorPos;
    C.CurPos = FBlockStart;
  }

  // Steps past a closing '>' and over CR LF or a lone CR after it; at the end of a window
  // that is not the last, the next window finishes the step.
  ZAN_CORE_INLINE void StepPastClose() noexcept {
    TCursor& C = FCursor;
    ++C.CurPos;
    if (Final()) return C.SkipLineEnd();
    if (C.CurPos > C.SourceLength) {
      FLineEnd = leCrLf;
    } else if (C.At(C.CurPos) == '\r') {
      ++C.CurPos;
      if (C.CurPos > C.SourceLength)
        FLineEnd = leLf;
      else if (C.At(C.CurPos) == '\n')
        ++C.CurPos;
    }
  }

  void ResolveLineEnd() noexcept {
    TCursor& C = FCursor;
    if (FLineEnd == leCrLf && C.CurPos <= C.SourceLength) {
      FLineEnd = leNone;
      if (C.At(C.CurPos) == '\r') {
        ++C.CurPos;
        FLineEnd = leLf;
      }
    }
    if (FLineEnd == leLf && C.CurPos <= C.SourceLength) {
      FLineEnd = leNone;
      if (C.At(C.CurPos) == '\n') ++C.CurPos;
    }
    if (Final()) FLineEnd = leNone;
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
    if (const char First = C.At(C.CurPos); First != '<') {
      // The line feed that ends a line of markup: a run that trimming empties, so nothing is
      // reported (a CR LF after a '>' was stepped over already).
      if (First == '\n' && C.CurPos < C.SourceLength && C.At(C.CurPos + 1) == '<') {
        ++C.CurPos;
        return;
      }
      return TextRun();
    }
    C.CurPos = FBlockStart + 1;
    if (C.SourceLength - C.CurPos + 1 >= 3) {
      if (C.At(C.CurPos) == '!' && C.At(C.CurPos + 1) == '-' && C.At(C.CurPos + 2) == '-')
        return Comment();
    } else if (!Final()) {
      return Suspend(rkTag, FBlockStart); // fewer than three bytes decide nothing
    }
    DeclarationOrTag();
  }

  // '<!--' ... '--' [dashes and blanks] '>'
  void Comment() {
    TCursor& C = FCursor;
    C.CurPos += 3;
    const std::int32_t CommentStart = C.CurPos;
    std::int32_t CommentLength = 0;
    // A window that ended inside the comment left where its search got.
    TResumeKind Phase = rkCommentSearch;
    if (Resuming(rkCommentSearch) || Resuming(rkCommentDashes) || Resuming(rkCommentBlanks)) {
      Phase = FResume.Kind;
      C.CurPos = FResume.From;
      if (Phase != rkCommentSearch) CommentLength = FResume.Mark - CommentStart;
    }
    for (;;) {
      if (Phase == rkCommentSearch) {
        const std::size_t Dashes =
            TSearch::FindDashes(C.Source, static_cast<std::size_t>(C.CurPos - 1));
        if (Dashes == NotFound) {
          // No "--" starts before the last byte, which may begin one.
          if (!Final()) return Suspend(rkCommentSearch, std::max(C.CurPos, C.SourceLength));
          C.CurPos = C.SourceLength + 1;
          return SetError(seCommentNotClosed, C.CurPos);
        }
        C.CurPos = static_cast<std::int32_t>(Dashes) + 1;
        CommentLength = C.CurPos - CommentStart;
        Phase = rkCommentDashes;
      }
      if (Phase == rkCommentDashes) {
        // The last character of the text is never stepped over here.
        while (C.CurPos < C.SourceLength && C.At(C.CurPos) == '-') ++C.CurPos;
        if (!Final() && C.CurPos == C.SourceLength && C.At(C.CurPos) == '-')
          return Suspend(rkCommentDashes, C.CurPos, CommentStart + CommentLength);
      }
      if (!C.SkipBlanks()) {
        if (!Final()) return Suspend(rkCommentBlanks, C.CurPos, CommentStart + CommentLength);
        return SetError(seEndInsideTag, C.CurPos);
      }
      if (C.At(C.CurPos) == '>') break;
      // Dashes not followed by '>' belong to the comment text; search on from here.
      Phase = rkCommentSearch;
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
    StepPastClose();
  }

  // Whether the window holds, from From on, a byte of the kind Need names.
  [[nodiscard]] bool NeedArrived(TTagNeed Need, std::int32_t From) const noexcept {
    const std::string_view Source = FCursor.Source;
    const std::size_t I = std::min(static_cast<std::size_t>(From - 1), Source.size());
    const std::string_view New = Source.substr(I);
    const auto Any = [New](const TCharSet& Set, bool Member) noexcept {
      return std::any_of(New.begin(), New.end(), [&Set, Member](char B) noexcept {
        return Set.Contains(static_cast<unsigned char>(B)) == Member;
      });
    };
    switch (Need) {
    case tnNonBlank: return Any(BlankChars, false);
    case tnNameEnd: return Any(NameStopChars, true);
    case tnValueEnd: return Any(ValueStopChars, true);
    case tnQuote: return TSearch::Find(Source, '"', I) != NotFound;
    case tnApostrophe: return TSearch::Find(Source, '\'', I) != NotFound;
    case tnGreater: return TSearch::Find(Source, '>', I) != NotFound;
    case tnTagEnd: break;
    }
    return TSearch::FindEither(Source, '>', '=', I) != NotFound;
  }

  // A retry of a tag whose attributes before FResume.Mark were read in an earlier window:
  // those are decided, so the reader goes on from there to learn whether the tag ends in this
  // window, and only then is the whole tag read again, once. False when it does not end.
  bool AttributesEndInWindow() {
    TCursor& C = FCursor;
    C.CurPos = FResume.Mark;
    FAttrList.Clear();
    C.ReadAttributes();
    if (C.ErrorCode != 0) {
      Suspend(rkTag, C.SourceLength + 1, C.AttrResume, C.AttrNeed);
      return false;
    }
    if (C.AtEnd()) {
      Suspend(rkTag, C.CurPos, C.CurPos, tnNonBlank);
      return false;
    }
    C.CurPos = FBlockStart + 1;
    C.ErrorCode = FStepErrorCode;
    C.ErrorPos = FStepErrorPos;
    return true;
  }

  // '<' [blanks] '!' content '>'  or  '<' [blanks] name [attributes] '>'
  void DeclarationOrTag() {
    TCursor& C = FCursor;
    if (!Final() && Resuming(rkTag)) {
      // What stopped the last window's reader has to come after where that window ended
      // before a retry can get further.
      if (!NeedArrived(FResume.Need, FResume.From))
        return Suspend(rkTag, C.SourceLength + 1, FResume.Mark, FResume.Need);
      if (FResume.Mark != 0 && !AttributesEndInWindow()) return;
    }
    if (!C.SkipBlanks()) {
      if (!Final()) return Suspend(rkTag, C.CurPos, 0, tnNonBlank);
      return SetError(seEndInsideTag, C.CurPos);
    }
    const bool IsDeclaration = C.At(C.CurPos) == '!';
    std::string_view TagName;
    std::int32_t NameStart;
    bool NameAmpersand = false;
    bool SecondLess; // whether the searches that read the block passed a '<'
    if (IsDeclaration) {
      ++C.CurPos;
      if (!C.template ScanUntil<DeclStopChars>()) {
        if (!Final()) return Suspend(rkTag, C.CurPos, 0, tnGreater);
        return SetError(seEndInsideTag, C.CurPos);
      }
      TagName = C.ScanWord;
      NameStart = C.TokenStart;
      SecondLess = C.ScanWordLess;
    } else {
      FAttrList.Clear(); // the list the tag's OnTag gets
      // The name is cut here, not by ScanUntil: nothing reads the cursor's word after it.
      NameStart = C.CurPos;
      const auto From = static_cast<std::size_t>(NameStart - 1);
      // Most tag names end within a block: one load and its comparisons, in the loop.
      simd::TFoundWord NameEnd{NotFound, false, false};
      if constexpr (TSearch::IsFast)
        if (From + simd::TBlock::Size <= C.Source.size())
          NameEnd = simd::FindWordEndInBlock<TagNameStopChars>(C.Source.data(), From).Word;
      if (NameEnd.Hit == NotFound)
        NameEnd = TSearch::template FindWordEnd<TagNameStopChars>(C.Source, From);
      if (NameEnd.Hit == NotFound) {
        C.CurPos = C.SourceLength + 1;
        if (!Final()) return Suspend(rkTag, C.CurPos, 0, tnValueEnd);
        return SetError(seEndInsideTag, C.CurPos);
      }
      C.CurPos = static_cast<std::int32_t>(NameEnd.Hit) + 1;
      TagName = C.Slice(NameStart, C.CurPos - 1);
      NameAmpersand = NameEnd.HasAmpersand;
      SecondLess = NameEnd.HasLess;
      if (!TagName.empty()) {
        // Most tags end with their name: the attribute reader would find no attribute.
        if (C.Source[NameEnd.Hit] == '>') {
          C.ErrorCode = 0;
        } else {
          C.ReadAttributes();
          SecondLess |= C.AttributesLess;
        }
        // ReadAttributes fails only at the end of the text.
        if (C.ErrorCode != 0 && !Final())
          return Suspend(rkTag, C.SourceLength + 1, C.AttrResume, C.AttrNeed);
        if (C.ErrorCode != 0) return SetError(C.ErrorCode, C.CurPos);
        if (TagName.size() == 6 && StartsWithNoCase(TagName, "SCRIPT")) FScanState = ssScriptBody;
      }
    }
    if (C.AtEnd()) {
      // Only the attribute reader stops at the end of the text without failing.
      if (!Final()) return Suspend(rkTag, C.CurPos, C.CurPos, tnNonBlank);
      return SetError(seEndInsideTag, C.CurPos);
    }
    // The block ends on the character at CurPos: '>' or an '=' where a name should begin.
    // The searches passed every byte of it after the '<' but blanks, quotes, '=' and that last
    // character, none of them a '<'; the plain scan looks again instead.
    if (SecondLess || !TSearch::IsFast) {
      const std::string_view AfterLess = C.Slice(FBlockStart + 1, C.CurPos);
      const std::size_t Less =
          TSearch::FindWithin(AfterLess, '<', C.Source.data() + C.Source.size());
      if (Less != NotFound) {
        FSink.LastTag(AfterLess);
        return SetError(seLessThanInsideTag, FBlockStart + 1 + static_cast<std::int32_t>(Less));
      }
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
    StepPastClose();
  }

  // Character data up to the next '<' or the end.
  void TextRun() {
    TCursor& C = FCursor;
    const std::size_t RunFrom = static_cast<std::size_t>(C.CurPos - 1);
    std::size_t From = RunFrom;
    std::size_t Next, Greater = NotFound; // Greater: the first '>', counted from the run's start
    if (Resuming(rkText)) {
      // A window that ended inside the run left where its search got.
      From = static_cast<std::size_t>(FResume.From - 1);
      if (FResume.Mark != 0) Greater = static_cast<std::size_t>(FResume.Mark - FBlockStart);
    }
    if constexpr (TSearch::IsFast) {
      if (Greater == NotFound) {
        // One pass finds the end of the run and tells whether it holds a '>'.
        Next = TSearch::FindEither(C.Source, '<', '>', From);
        if (Next != NotFound && C.Source[Next] == '>') {
          Greater = Next - RunFrom;
          Next = TSearch::Find(C.Source, '<', Next + 1);
        }
      } else {
        Next = TSearch::Find(C.Source, '<', From);
      }
    } else {
      Next = TSearch::Find(C.Source, '<', From);
      const std::size_t Hit =
          TSearch::Find(C.Source.substr(0, Next == NotFound ? C.Source.size() : Next), '>', From);
      if (Greater == NotFound && Hit != NotFound) Greater = Hit - RunFrom;
    }
    if (Next == NotFound && !Final())
      return Suspend(rkText, C.SourceLength + 1,
                     Greater == NotFound ? 0 : FBlockStart + static_cast<std::int32_t>(Greater));
    C.CurPos = Next == NotFound ? C.SourceLength + 1 : static_cast<std::int32_t>(Next) + 1;
    std::string_view Run = C.Slice(FBlockStart, C.CurPos - 1);
    if (Greater != NotFound)
      return SetError(seGreaterThanInText, FBlockStart + static_cast<std::int32_t>(Greater));
    TCursor::TrimLineBreak(Run);
    if (Run.empty()) return;
    ReportBlock(Run, FBlockStart);
    if (!FSink.WantsText()) return;
    // Most runs start with a printable byte. The search past the leading blanks may go on
    // over the whole text: the run ends before a '<' or at the end of the text, and the line
    // break trimmed from it is made of codes below 33.
    const std::size_t First =
        TrimmedChars.Contains(static_cast<unsigned char>(Run[0]))
            ? std::min(TSearch::template SkipSet<TrimmedChars>(C.Source, RunFrom + 1) - RunFrom,
                       Run.size())
            : 0;
    if (First == Run.size()) return FSink.LastText(Run.substr(First)); // only blanks: no text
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
    std::int32_t SearchFrom = FBlockStart;
    if (Resuming(rkScriptSearch)) {
      SearchFrom = FResume.From; // the blanks and the comment test were decided before
    } else {
      if (Resuming(rkScriptBlanks)) C.CurPos = FResume.From;
      if (!C.SkipBlanks()) {
        if (!Final()) return Suspend(rkScriptBlanks, C.CurPos);
        return SetError(seScriptNotClosed, C.CurPos);
      }
      const std::string_view Rest = C.Source.substr(static_cast<std::size_t>(C.CurPos - 1));
      if (Rest.starts_with("<!--")) {
        // The next iteration reads the comment; the blanks are not reported.
        FScanState = ssScriptComment;
        return;
      }
      if (!Final() && Rest.size() < 4 && std::string_view("<!--").starts_with(Rest))
        return Suspend(rkScriptBlanks, C.CurPos);
      C.CurPos = FBlockStart; // the blanks belong to the body
    }
    const std::size_t End =
        TSearch::FindScriptEnd(C.Source, static_cast<std::size_t>(SearchFrom - 1));
    if (End == NotFound) {
      // No "</SCRIPT>" starts where it would still fit in the window.
      if (!Final()) return Suspend(rkScriptSearch, std::max(SearchFrom, C.SourceLength - 7));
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
  // The stream's state between windows (see RunWindow); a whole-text scan never suspends.
  bool FFinal = true;
  bool FSuspended = false;
  bool FStopped = false;
  TLineEnd FLineEnd = leNone;
  TScanState FStepState = ssMarkup;
  std::int32_t FStepErrorCode = 0, FStepErrorPos = 1;
  TResume FResume;
  std::int32_t FBlockStart = 0;
  std::string FNameScratch, FTextScratch;
};

/// Scans Text once and reports to Sink. Throws std::length_error for a text longer than
/// MaxDocumentLength (2,147,483,646) bytes, before anything is reported; exceptions from the sink
/// pass through.
template <class TSink> void ScanMarkup(std::string_view Text, TSink& Sink) {
#if ZAN_CORE_HAS_AVX2 && !ZAN_CORE_IN_AVX2_STAMP
  if (ScanOnAvx2()) return avx2::ScanMarkup(Text, Sink);
#endif
  TMarkupScanner<TSink, TFastSearch>(Text, Sink).Run();
}

/// The same scan with the plain searches; it gives the same reports as ScanMarkup.
template <class TSink> void ScanMarkupReference(std::string_view Text, TSink& Sink) {
  TMarkupScanner<TSink, TReferenceSearch>(Text, Sink).Run();
}

} // namespace ZAN_CORE_NS

#if ZAN_CORE_HAS_AVX2 && !ZAN_CORE_IN_AVX2_STAMP
#include "detail/Avx2Stamp.inc"
#endif

#endif // ZAN_CORE_MARKUP_SCANNER_H
