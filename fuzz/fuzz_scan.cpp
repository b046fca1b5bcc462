// Arbitrary bytes through the component and the core scanner. The first three bytes choose
// the configuration (see TScanConfig::Take); the rest becomes the lines of Content.
//
// Checked on every input:
// - every block is the scanned text at its position (the core's, which the component's
//   BlockPosition must equal); blocks stand at non-decreasing,
//   non-overlapping places (only an empty script body may share its place with the next);
// - error numbers are 1, 2, 4, 5 or 6, positions lie in 1 .. length + 1, errors 1, 2 and 6
//   stand at the end and end the scan, error 4 points at a '<' and error 5 at a '>';
// - post-processed names, values and texts are never longer than their raw source, and are
//   normalized whenever Normalize was on;
// - comments and script bodies are the raw text of their block;
// - every event's span (and each attribute's name and value span) slices the scanned text
//   back to the raw source of its piece, and spans rise;
// - nothing is reported after OnError asked to stop;
// - the component and the core scanner report the same events, and the same last tag and
//   text; a second Parse repeats the first;
// - unassigned handlers change nothing but which events are reported;
// - the fast and the reference scan agree, on the joined text and on the raw bytes;
// - a stream fed the text in pieces (their lengths taken from the input) reports what the
//   whole-text scan reports, spans included.

#include "FuzzCheck.h"
#include "ScanEvents.h"

#include "core/MarkupStream.h"
#include "core/Normalize.h"
#include "core/WideScan.h"
#include "text/Isa.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace zanfuzz;

namespace {

bool Blank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// The raw name of a tag or declaration block: after '<', blanks and, for a declaration, '!'.
std::string_view RawName(std::string_view Block) {
  std::size_t I = 1;
  while (I < Block.size() && Blank(Block[I])) ++I;
  const bool Declaration = I < Block.size() && Block[I] == '!';
  if (Declaration) return Block.substr(I + 1, Block.size() - I - 2);
  std::size_t E = I;
  while (E < Block.size() && !Blank(Block[E]) && Block[E] != '>') ++E;
  return Block.substr(I, E - I);
}

void CheckProperties(std::string_view Text, const TCoreRecorder& Core) {
  const auto Length = static_cast<std::int64_t>(Text.size());
  FUZZ_CHECK(!Core.ReportedAfterStop, "an event after OnError asked to stop");
  const std::string Fault = SpanFault(Text, Core.Events);
  FUZZ_CHECK(Fault.empty(), Fault);
  std::int64_t End = 1;
  const TEvent* Block = nullptr; // the block that the next event belongs to
  for (std::size_t I = 0; I < Core.Events.size(); ++I) {
    const TEvent& E = Core.Events[I];
    switch (E.Kind) {
    case TKind::Block: {
      FUZZ_CHECK(E.Pos >= End, "block overlaps or precedes the one before: " + E.Describe());
      FUZZ_CHECK(E.Pos - 1 + static_cast<std::int64_t>(E.Text.size()) <= Length,
                 "block beyond the text");
      FUZZ_CHECK(Text.substr(static_cast<std::size_t>(E.Pos - 1), E.Text.size()) == E.Text,
                 "block is not the text at its position: " + E.Describe());
      if (E.Text.empty())
        FUZZ_CHECK(I + 1 < Core.Events.size() && Core.Events[I + 1].Kind == TKind::Script,
                   "an empty block that is not a script body");
      End = E.Pos + static_cast<std::int64_t>(E.Text.size());
      Block = &E;
      break;
    }
    case TKind::Error:
      FUZZ_CHECK(E.Code == 1 || E.Code == 2 || E.Code == 4 || E.Code == 5 || E.Code == 6,
                 "unknown error number " + E.Describe());
      FUZZ_CHECK(E.Pos >= 1 && E.Pos <= Length + 1, "error outside 1 .. length + 1");
      if (E.Code == 1 || E.Code == 2 || E.Code == 6) {
        FUZZ_CHECK(E.Pos == Length + 1, "error 1, 2 or 6 before the end");
        FUZZ_CHECK(I + 1 == Core.Events.size(), "an event after error 1, 2 or 6");
      } else if (E.Code == 4) {
        FUZZ_CHECK(E.Pos <= Length && Text[static_cast<std::size_t>(E.Pos - 1)] == '<',
                   "error 4 not on a '<'");
      } else {
        FUZZ_CHECK(E.Pos <= Length && Text[static_cast<std::size_t>(E.Pos - 1)] == '>',
                   "error 5 not on a '>'");
      }
      // Errors never stand inside a reported block.
      FUZZ_CHECK(E.Pos >= End, "error inside the block before it");
      Block = nullptr;
      break;
    case TKind::Tag: {
      FUZZ_CHECK(Block && !Block->Text.empty() && Block->Text[0] == '<', "tag without its block");
      std::size_t Sum = RawName(Block->Text).size();
      FUZZ_CHECK(E.Text.size() <= Sum, "tag name longer than written: " + E.Describe());
      for (std::size_t A = 0; A < E.Items.size(); ++A) {
        FUZZ_CHECK(E.Items[A] == E.Names[A] + "=" + E.Values[A], "item is not name=value");
        Sum += E.Items[A].size();
        if (E.Normalize)
          FUZZ_CHECK(zan::IsNormalized(E.Names[A]) && zan::IsNormalized(E.Values[A]),
                     "attribute not normalized: " + E.Items[A]);
      }
      FUZZ_CHECK(Sum < Block->Text.size(), "tag name and items longer than their block");
      if (E.Normalize) FUZZ_CHECK(zan::IsNormalized(E.Text), "tag name not normalized");
      break;
    }
    case TKind::DTDTag:
      FUZZ_CHECK(Block && !Block->Text.empty() && Block->Text[0] == '<', "declaration alone");
      FUZZ_CHECK(E.Text.size() <= RawName(Block->Text).size(), "declaration longer than written");
      if (E.Normalize) FUZZ_CHECK(zan::IsNormalized(E.Text), "declaration not normalized");
      break;
    case TKind::Text:
      FUZZ_CHECK(Block && E.Text.size() <= Block->Text.size(), "text longer than its run");
      FUZZ_CHECK(!E.Text.empty(), "empty OnText");
      if (E.Normalize) FUZZ_CHECK(zan::IsNormalized(E.Text), "text not normalized: " + E.Text);
      break;
    case TKind::Comment:
    case TKind::Script:
      FUZZ_CHECK(Block != nullptr, "comment or script body without its block");
      if (Block->Text.starts_with("<!--"))
        FUZZ_CHECK(Block->Text.substr(4, E.Text.size()) == E.Text &&
                       Block->Text.size() >= E.Text.size() + 7,
                   "comment is not the text of its block");
      else
        FUZZ_CHECK(E.Kind == TKind::Script && Block->Text == E.Text,
                   "script body is not its block");
      break;
    }
  }
}

void CheckSame(const std::vector<TEvent>& A, const std::vector<TEvent>& B, const char* What) {
  FUZZ_CHECK(A.size() == B.size(), std::string(What) + ": different numbers of events");
  for (std::size_t I = 0; I < A.size(); ++I)
    FUZZ_CHECK(A[I].SameReport(B[I]) && A[I].Pos == B[I].Pos,
               std::string(What) + ": " + A[I].Describe() + " vs " + B[I].Describe());
}

// The events that a scan with some handlers unassigned would still report.
std::vector<TEvent> Assigned(const std::vector<TEvent>& All, const TScanConfig& C) {
  std::vector<TEvent> Kept;
  for (const TEvent& E : All) {
    const unsigned Bit = E.Kind == TKind::Block     ? hBlock
                         : E.Kind == TKind::Error   ? hError
                         : E.Kind == TKind::Tag     ? hTag
                         : E.Kind == TKind::Text    ? hText
                         : E.Kind == TKind::Comment ? hComment
                         : E.Kind == TKind::Script  ? hScript
                                                    : hDTDTag;
    if (C.Has(Bit)) Kept.push_back(E);
  }
  return Kept;
}

void FastAgreesWithReference(std::string_view Text, const TScanConfig& Config) {
  TCoreRecorder Fast(Config), Reference(Config);
  zan::ScanMarkup(Text, Fast);
  zan::ScanMarkupReference(Text, Reference);
  CheckSame(Fast.Events, Reference.Events, "fast vs reference");
  FUZZ_CHECK(Fast.LastTags == Reference.LastTags, "fast vs reference: last tags");
  FUZZ_CHECK(Fast.LastTexts == Reference.LastTexts, "fast vs reference: last texts");
  if (zan::ScanOnAvx2()) {
    // The scan above took the core's 32-byte AVX2 stamp; the build's 16-byte block too.
    const zan::simd::TIsaOverride Use(zan::simd::BaseIsa);
    TCoreRecorder Narrow(Config);
    zan::ScanMarkup(Text, Narrow);
    CheckSame(Narrow.Events, Reference.Events, "16-byte fast vs reference");
    FUZZ_CHECK(Narrow.LastTags == Reference.LastTags, "16-byte fast vs reference: last tags");
  }
}

// The same text fed to a stream in pieces whose lengths the input's own bytes choose gives
// the events, spans and last tags and texts of the whole-text scan.
void StreamAgreesWithWholeScan(std::string_view Text, const TScanConfig& Config,
                               std::string_view Lengths) {
  TCoreRecorder Whole(Config), Pieces(Config);
  zan::ScanMarkup(Text, Whole);
  zan::TMarkupStream<TCoreRecorder> Stream(Pieces);
  std::size_t From = 0, Next = 0;
  while (From < Text.size()) {
    const unsigned Byte =
        Lengths.empty() ? 0 : static_cast<unsigned char>(Lengths[Next++ % Lengths.size()]);
    if (Byte % 23 == 0) Stream.Feed({}); // empty pieces change nothing
    const std::size_t Length = Byte % 23 + 1;
    Stream.Feed(Text.substr(From, Length));
    From += std::min(Length, Text.size() - From);
  }
  Stream.Finish();
  CheckSame(Whole.Events, Pieces.Events, "stream vs whole text");
  for (std::size_t I = 0; I < Whole.Events.size(); ++I)
    FUZZ_CHECK(Whole.Events[I].Span == Pieces.Events[I].Span &&
                   Whole.Events[I].NameSpans == Pieces.Events[I].NameSpans &&
                   Whole.Events[I].ValueSpans == Pieces.Events[I].ValueSpans,
               "stream vs whole text: spans of " + Whole.Events[I].Describe());
  FUZZ_CHECK(Whole.LastTags == Pieces.LastTags, "stream vs whole text: last tags");
  FUZZ_CHECK(Whole.LastTexts == Pieces.LastTexts, "stream vs whole text: last texts");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const TScanConfig Config = TScanConfig::Take(Data, Size);
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);

  zan::TZanHtmlParser Parser;
  Parser.Content()->SetText(Bytes);
  TComponentRecorder Component(Config);
  Component.Attach(Parser);
  Parser.Parse();
  const std::string Text(Parser.Source());
  FUZZ_CHECK(Parser.SourceLength() == static_cast<std::int32_t>(Text.size()), "source length");
  FUZZ_CHECK(!Component.ReportedAfterStop, "component: an event after OnError asked to stop");
  FUZZ_CHECK(!Component.WrongSender, "component: Sender is not the component");

  // The core scanner with the same handlers, over the text the component scanned.
  TCoreRecorder Core(Config);
  zan::ScanMarkup(Text, Core);
  FUZZ_CHECK(Core.Events.size() == Component.Events.size(), "component vs core: event count");
  for (std::size_t I = 0; I < Core.Events.size(); ++I)
    FUZZ_CHECK(Core.Events[I].SameReport(Component.Events[I]),
               "component vs core: " + Component.Events[I].Describe() + " vs " +
                   Core.Events[I].Describe());
  if (!Core.LastTags.empty()) FUZZ_CHECK(Parser.LastTag() == Core.LastTags.back(), "last tag");
  if (!Core.LastTexts.empty()) FUZZ_CHECK(Parser.LastText() == Core.LastTexts.back(), "last text");

  // A second parse over the cached text repeats the first.
  const TScanConfig Again = Config;
  TComponentRecorder Second(Again);
  Second.Attach(Parser);
  Parser.Parse();
  FUZZ_CHECK(Second.Events.size() == Component.Events.size(), "second parse: event count");
  for (std::size_t I = 0; I < Second.Events.size(); ++I)
    FUZZ_CHECK(Second.Events[I].SameReport(Component.Events[I]), "second parse differs");

  // Every handler assigned: the properties, and the masked scan is a filter of this one.
  TScanConfig Full = Config;
  Full.Unassigned = 0;
  TCoreRecorder All(Full);
  zan::ScanMarkup(Text, All);
  CheckProperties(Text, All);
  const bool SameFlips = (!Config.FlipTranslateOnTag || Config.Has(hTag)) &&
                         (!Config.FlipNormalizeOnText || Config.Has(hText));
  if ((Config.Has(hError) || !Config.MayAbort()) && SameFlips)
    CheckSame(Assigned(All.Events, Config), Core.Events, "unassigned handlers changed the scan");

  FastAgreesWithReference(Text, Full);
  // The raw bytes, NUL and lone line breaks included, straight to the core scanner.
  FastAgreesWithReference(Bytes, Full);
  TCoreRecorder Raw(Full);
  zan::ScanMarkup(Bytes, Raw);
  CheckProperties(Bytes, Raw);
  StreamAgreesWithWholeScan(Text, Config, Bytes);
  StreamAgreesWithWholeScan(Bytes, Full, Bytes.substr(Bytes.size() / 2));
  return 0;
}
