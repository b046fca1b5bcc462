// The core scanner, its reference form and the component give the same reports.

#include "EventRecorder.h"

#include "core/MarkupScanner.h"
#include "text/Isa.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Records the core's reports in the component fixture's line format, plus block positions.
struct TRecordingSink : zan::TScanSink {
  // One line per report in the order the reports arrive, so comparing two of these lists checks
  // the order as well as the content.
  std::vector<std::string> Events;
  std::vector<std::pair<std::int64_t, std::string>> Blocks;

  // Block.Pos counts from 1, which is why the slice test subtracts 1 before it indexes the text.
  void OnBlock(std::string_view Raw, zan::TSpan Block) {
    Events.push_back("Block(" + std::string(Raw) + ")");
    Blocks.emplace_back(Block.Pos, std::string(Raw));
  }
  // Items are joined with '|', so a tag p with a=1 and b=2 becomes "Tag(p|a=1|b=2)". The line must
  // match what the component's recorder writes, since the two lists are compared as strings.
  void OnTag(std::string_view Name, zan::TSpan, const zan::TAttributeList& A) {
    std::string Line = "Tag(" + std::string(Name);
    for (std::size_t I = 0; I < A.Count(); ++I) Line.append("|").append(A.Item(I));
    Events.push_back(Line + ")");
  }
  void OnText(std::string_view T, zan::TSpan) { Events.push_back("Text(" + std::string(T) + ")"); }
  void OnComment(std::string_view T, zan::TSpan) {
    Events.push_back("Comment(" + std::string(T) + ")");
  }
  void OnScript(std::string_view T, zan::TSpan) {
    Events.push_back("Script(" + std::string(T) + ")");
  }
  void OnDTDTag(std::string_view T, zan::TSpan) { Events.push_back("DTD(" + std::string(T) + ")"); }
  // The flag is left unnamed and untouched, so an error goes on with whatever value the scanner
  // passed in.
  void OnError(std::int32_t E, std::int64_t P, bool&) {
    Events.push_back("Error(" + std::to_string(E) + "," + std::to_string(P) + ")");
  }
};

// Each line gets a CRLF, the last one too. The core scan of this text is compared with the
// component's scan of the same lines, so another line end here would shift the positions inside
// Error lines.
std::string Joined(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& L : Lines) Text += L + "\r\n";
  return Text;
}

// The unclosed script must stay last, because it covers a script that the end of the text cuts
// off.
const std::vector<std::string> MixedDocument = {
    "<!DOCTYPE html PUBLIC \"-//x//y\">",
    "<html><head><title>A &amp; B</title>",
    "<script type=\"text/javascript\">if (a < b && c > d) x();</script>",
    "<script><!-- hidden --> y();</SCRIPT>",
    "<!-- a comment -- with dashes --->",
    "</head><body class=main id='x' disabled>",
    "<p>Text &copy; 2004 &#65;&#x42; &nbsp; AT&T   spaced\tout</p>",
    "<a href=x.htm?a=1&amp;b=2 title=\"say &quot;hi&quot;\">link</a><br/><br />",
    "stray > here <b <i>> < p >",
    "<p =x> <!> < !-- decl -->",
    "<img src=\"a.gif\" alt='it''s'/>",
    "<script>never closed",
};

TEST(ScanAgreement, CoreAndComponentReportTheSameEvents) {
  const std::string Text = Joined(MixedDocument);
  TRecordingSink Core;
  zan::ScanMarkup(Text, Core);
  EXPECT_EQ(zantest::EventsOf(MixedDocument), Core.Events);
  // Two empty lists would also be equal, so this makes sure that the document really produced
  // events.
  EXPECT_GT(Core.Events.size(), 40u);
}

TEST(ScanAgreement, BlocksAreSlicesOfTheTextInIncreasingPlaces) {
  const std::string Text = Joined(MixedDocument);
  TRecordingSink Core;
  zan::ScanMarkup(Text, Core);
  // End is the first position behind the previous block. A block at 1 with 5 characters sets it to
  // 6, so the next may start at 6 or later: gaps are allowed, overlaps are not.
  std::int32_t End = 1;
  for (const auto& [Pos, Raw] : Core.Blocks) {
    EXPECT_GE(Pos, End);
    EXPECT_EQ(Text.substr(static_cast<std::size_t>(Pos - 1), Raw.size()), Raw);
    End = Pos + static_cast<std::int32_t>(Raw.size());
  }
}

// Runs Check once on each body the build and the processor have: the fast scan takes the
// core's stamp of that body (16-byte blocks, or 32-byte AVX2 ones).
template <class TCheck> void OnEachBody(TCheck Check) {
  for (const zan::simd::EIsa Isa : zan::simd::SupportedIsas()) {
    SCOPED_TRACE(zan::simd::IsaName(Isa));
    const zan::simd::TIsaOverride Use(Isa);
    Check();
  }
}

// Random documents over an alphabet of the bytes that matter to the scan.
std::string RandomDocument(std::mt19937& Rng) {
  static const std::vector<std::string> Pieces = {
      "<", ">", "!", "--", "-", "<!--", "-->", " ", "\r\n", "\r", "\n", "\t", "=", "\"", "'", "a",
      "p", "script", "SCRIPT", "</script>", "</ScRiPt>", "<script>", "&", ";", "&amp;", "&#65;",
      "&#x4a;", "/", "x", "\0", "\xA0", "<!DOCTYPE", "b=1", "<p a=\"1\">",
      // names, values and runs over several 32-byte blocks
      std::string(40, 'n'), std::string(33, ' ')};
  std::uniform_int_distribution<std::size_t> Pick(0, Pieces.size() - 1);
  std::uniform_int_distribution<int> Length(0, 60);
  std::string Doc;
  for (int I = Length(Rng); I > 0; --I) Doc += Pieces[Pick(Rng)];
  return Doc;
}

TEST(ScanAgreement, FastAndReferenceScansAgreeOnRandomDocuments) {
  std::mt19937 Rng(20261222);
  for (int Round = 0; Round < 3000; ++Round) {
    const std::string Doc = RandomDocument(Rng);
    for (bool Switch : {true, false}) {
      TRecordingSink Reference;
      Reference.Options = {Switch, !Switch};
      zan::ScanMarkupReference(Doc, Reference);
      OnEachBody([&] {
        TRecordingSink Fast;
        Fast.Options = Reference.Options;
        zan::ScanMarkup(Doc, Fast);
        ASSERT_EQ(Fast.Events, Reference.Events) << "document: [" << Doc << "]";
      });
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ScanAgreement, ASecondLessIsFoundWhereverItStandsInATag) {
  // The fast scan learns of a second '<' from the searches that read the names and values;
  // each place it can stand, in short tags and in long ones read over several blocks.
  const std::string Long(40, 'x');
  struct TCase {
    std::string Tag;
    std::int64_t Less; // position of the second '<'
  };
  const TCase Cases[] = {
      {"<a<b>", 3},
      {"<!x<y>", 4},
      {"<!" + Long + "<y>", 43},
      {"<p a<b=1>", 5},
      {"<p a<b c=1>", 5},
      {"<p " + Long + "<b>", 44},
      {"<p a=1<2>", 7},
      {"<p a=" + Long + "<2>", 46},
      {"<p a=\"1<2\">", 8},
      {"<p a='" + Long + "<'>", 47},
      {"<p a=\"" + Long + "\" b=\"" + Long + "<\">", 92},
      {"<p a=1 b=2 " + Long + "c=<>", 54},
  };
  for (const TCase& Case : Cases) {
    TRecordingSink Reference;
    zan::ScanMarkupReference(Case.Tag, Reference);
    OnEachBody([&] {
      TRecordingSink Fast;
      zan::ScanMarkup(Case.Tag, Fast);
      EXPECT_EQ(Fast.Events, Reference.Events) << Case.Tag;
      ASSERT_FALSE(Fast.Events.empty()) << Case.Tag;
      EXPECT_EQ(Fast.Events.front(), "Error(4," + std::to_string(Case.Less) + ")") << Case.Tag;
    });
  }
}

TEST(ScanAgreement, FastAndReferenceScansAgreeOnAttributesAtEveryBlockEdge) {
  // The fast reader cuts names and values from blocks: each length around a block's size,
  // from each place in a block, with a byte that post-processing or the test for a second '<'
  // looks for at each place of the value, and the text ending inside the tag.
  const std::size_t Lengths[] = {0, 1, 2, 6, 7, 13, 14, 15, 16, 17, 29, 30, 31, 32, 33, 47, 48, 49};
  const std::string Specials[] = {"", "&", "<", "  ", " ", "\t", "\n", "\x01"};
  const auto Check = [](const std::string& Doc) {
    for (bool Switch : {true, false}) {
      TRecordingSink Fast, Reference;
      Fast.Options = Reference.Options = {Switch, !Switch};
      zan::ScanMarkup(Doc, Fast);
      zan::ScanMarkupReference(Doc, Reference);
      ASSERT_EQ(Fast.Events, Reference.Events) << testing::PrintToString(Doc);
    }
  };
  std::size_t Round = 0;
  for (const std::size_t NameLength : Lengths) {
    for (const std::size_t ValueLength : Lengths) {
      for (const std::string& Special : Specials) {
        ++Round;
        const std::size_t Offset = Round % 33;
        const std::size_t Place = ValueLength == 0 ? 0 : Round % (ValueLength + 1);
        std::string Value(ValueLength, 'v');
        Value.insert(Place, Special);
        const char Quote = Round % 5 == 0 ? '\'' : '"';
        const std::string Name = NameLength == 0 ? "" : std::string(NameLength, 'n');
        const std::string Tag = std::string(Offset, 'x') + "<p" + std::string(1 + Round % 2, ' ') +
                                Name + "=" + Quote + Value + Quote + " b=" + Quote + Value + Quote +
                                (Round % 3 == 0 ? "/>" : ">") + "t";
        Check(Tag);
        if (Round % 4 == 0)
          for (std::size_t End = Offset; End < Tag.size(); ++End) Check(Tag.substr(0, End));
      }
    }
  }
}

TEST(ScanAgreement, FastAndReferenceScansAgreeOnTheMixedDocument) {
  const std::string Text = Joined(MixedDocument);
  TRecordingSink Reference;
  zan::ScanMarkupReference(Text, Reference);
  OnEachBody([&] {
    TRecordingSink Fast;
    zan::ScanMarkup(Text, Fast);
    EXPECT_EQ(Fast.Events, Reference.Events);
  });
}

} // namespace

namespace {

TEST(ScanAgreement, TheComponentTellsEachBlocksPosition) {
  const std::string Text = Joined(MixedDocument);
  TRecordingSink Core;
  zan::ScanMarkup(Text, Core);
  std::vector<std::int32_t> Expected;
  for (const auto& Block : Core.Blocks) Expected.push_back(Block.first);

  zan::TZanHtmlParser P;
  zantest::SetLines(P, MixedDocument);
  std::vector<std::int32_t> AtBlock, AtTag;
  // The position is read inside the handler, while the parse stands on that block, and must equal
  // the core's Block.Pos for the same block.
  P.OnBlock = zan::THtmlTokenEvent::From(
      [&](zan::TObject*, std::string) { AtBlock.push_back(P.BlockPosition()); });
  P.Parse();
  EXPECT_EQ(AtBlock, Expected);

  // Also without OnBlock: the event of the block's kind sees its position.
  P.OnBlock = nullptr;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string, zan::TStringList*) {
    AtTag.push_back(P.BlockPosition());
    // BlockPosition counts from 1, and a tag's block starts at its '<', not at its name.
    EXPECT_EQ(Text[static_cast<std::size_t>(P.BlockPosition() - 1)], '<');
  });
  P.Parse();
  // Without this the test would pass even if OnTag never fired.
  EXPECT_GT(AtTag.size(), 10u);
}

} // namespace
