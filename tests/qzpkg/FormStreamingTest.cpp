// Form streaming of TZanHtmlParser: round trips, what is written and what is not, and the
// errors a bad form gets.

#include "framework/runtime/FormStreaming.h"
#include "framework/runtime/ClassRegistry.h"
#include "parser/ZanHtmlParser.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using zan::EFormError;
using zan::TComponent;
using zan::TZanHtmlParser;

// A root object with published handlers, as a form would have.
class TTestForm : public TComponent {
public:
  // The ';' ends each name, so "<b>x</b>" leaves "b;/b;" and a missing or doubled event shows up
  // in the string.
  void HandleTag(zan::TObject*, std::string Tag, zan::TStringList*) { Tags += Tag + ";"; }
  void HandleText(zan::TObject*, std::string Text) { Texts += Text + ";"; }
  // It does nothing, but lets the fixture publish a handler of the error event's type too.
  void HandleError(zan::TObject*, std::int32_t, std::int32_t, bool&) {}

  const zan::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // The class name here is the one under which SetUp publishes the handlers, so the two strings
  // must stay the same. The local static is built on first use and lives until the program ends.
  static const zan::TClassInfo& StaticClassInfo() {
    static const zan::TClassInfo Info("TTestForm", &TComponent::StaticClassInfo());
    return Info;
  }
  std::string Tags, Texts;
};

class FormStreaming : public ::testing::Test {
protected:
  // This runs before every test. The parser class is registered each time and stays registered,
  // while TearDown removes the handlers again.
  void SetUp() override {
    zan::RegisterClass(TZanHtmlParser::StaticClassInfo());
    using F = TTestForm;
    // Each handler is published with the name that a form writes and the name of its event type.
    // The type name lets a reader refuse HandleText for OnTag, which the bad-form cases expect.
    zan::RegisterPublishedMethods(
        "TTestForm",
        {zan::PublishedMethod<zan::THtmlTagEvent, &F::HandleTag, F>("HandleTag", "THtmlTagEvent"),
         zan::PublishedMethod<zan::THtmlTokenEvent, &F::HandleText, F>("HandleText",
                                                                       "THtmlTokenEvent"),
         zan::PublishedMethod<zan::THtmlErrorEvent, &F::HandleError, F>("HandleError",
                                                                        "THtmlErrorEvent")});
  }
  void TearDown() override { zan::UnregisterPublishedMethods("TTestForm"); }

  // Form is passed as both owner and root, so the component belongs to it and the handler names
  // are looked up in it. The null check is an EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  TZanHtmlParser* Read(const std::string& Text) {
    TComponent* C = zan::ReadComponentText(Text, &Form, &Form);
    auto* P = dynamic_cast<TZanHtmlParser*>(C);
    EXPECT_NE(P, nullptr);
    return P;
  }

  // Each test gets a new fixture, so Tags, Texts and the list of owned components start empty.
  TTestForm Form;
};

TEST_F(FormStreaming, DefaultsAreNotWritten) {
  TZanHtmlParser P;
  P.SetName("ZanHtmlParser1");
  EXPECT_EQ(zan::WriteComponentText(P, &Form), "object ZanHtmlParser1: TZanHtmlParser\nend\n");
}

// One switch is stored under two names, Normalize and TextNormalize. Setting it through
// SetTextNormalize must write both lines, and Normalize() must read the same value.
TEST_F(FormStreaming, SwitchOffStoresBothNames) {
  struct TCase {
    bool Translate, Normalize;
    const char* Body;
  } const Cases[] = {
      {true, true, ""},
      {false, true, "  Translate = False\n"},
      {true, false, "  Normalize = False\n  TextNormalize = False\n"},
      {false, false, "  Translate = False\n  Normalize = False\n  TextNormalize = False\n"},
  };
  for (const auto& C : Cases) {
    TZanHtmlParser P;
    P.SetTranslate(C.Translate);
    P.SetTextNormalize(C.Normalize);
    // No name is set, so the header has only the class. No root is needed, because no handler is
    // assigned.
    EXPECT_EQ(zan::WriteComponentText(P),
              std::string("object TZanHtmlParser\n") + C.Body + "end\n");
  }
}

TEST_F(FormStreaming, RoundTripKeepsEveryValue) {
  // Form owns this parser, so the test must not delete it.
  auto* P = new TZanHtmlParser(&Form);
  P->SetName("Scanner");
  P->SetTag(-42);
  P->SetNormalize(false);
  // Quotes, control bytes, Latin-1 bytes, an empty line and a NUL survive.
  const std::string Lines[] = {"<p class='a'>It's</p>",  "tab\there\r", "", "\xe9t\xe9",
                               std::string("nul\0x", 5), "''"};
  for (const auto& L : Lines) P->Content()->Add(L);
  P->OnTag = zan::THtmlTagEvent::Bind<&TTestForm::HandleTag>(&Form);
  P->OnText = zan::THtmlTokenEvent::Bind<&TTestForm::HandleText>(&Form);

  const std::string First = zan::WriteComponentText(*P, &Form);
  // Bytes from 0x80 up fail whether char is signed or not: 0xE9 is -23 and fails the first
  // comparison, or 233 and fails the second.
  for (const char C : First) // plain ASCII text
    EXPECT_TRUE(C == '\n' || (C >= 0x20 && C < 0x7f)) << int(C);
  EXPECT_NE(First.find("  OnTag = HandleTag\n"), std::string::npos);
  EXPECT_NE(First.find("  Normalize = False\n  TextNormalize = False\n"), std::string::npos);
  // A quote inside a literal is written twice.
  EXPECT_NE(First.find("'<p class=''a''>It''s</p>'"), std::string::npos);

  // P still belongs to Form under the name Scanner, so the read must accept a second component of
  // that name.
  TZanHtmlParser* Back = Read(First);
  EXPECT_EQ(Back->Owner(), &Form);
  EXPECT_EQ(Back->Name(), "Scanner");
  EXPECT_EQ(Back->Tag(), -42);
  EXPECT_TRUE(Back->Translate());
  EXPECT_FALSE(Back->Normalize());
  ASSERT_EQ(Back->Content()->Count(), 6);
  for (int I = 0; I < 6; ++I) EXPECT_EQ(Back->Content()->Get(I), Lines[I]) << I;
  // The handler name in the text must lead back to the same method, while OnBlock was never set
  // and so stays unassigned.
  EXPECT_EQ(Back->OnTag.Method(), P->OnTag.Method());
  EXPECT_FALSE(Back->OnBlock.Assigned());
  // Writing the copy must give the same text byte for byte, which also covers values that are not
  // checked one by one above.
  EXPECT_EQ(zan::WriteComponentText(*Back, &Form), First);

  // The handlers read back are bound to the root and fire.
  Back->Content()->Clear();
  Back->Content()->Add("<b>x</b>");
  Back->Parse();
  // Only Back was parsed, so these strings come from the handlers bound during the read.
  EXPECT_EQ(Form.Tags, "b;/b;");
  EXPECT_EQ(Form.Texts, "x;");
}

// Keywords, class, property and handler names match in any case, and blanks may stand in for line
// ends. Pieces that touch form one line, so 'a'#13#10'b' is a single entry holding a CRLF, and the
// blank before 'c' starts the second entry.
TEST_F(FormStreaming, ReadAcceptsFreeLayoutAndCase) {
  TZanHtmlParser* P = Read("OBJECT p:tzanhtmlparser translate=false Content.Strings=('a'#13#10'b' "
                           "'c')\n tag = +5 ontag = handletag END");
  EXPECT_FALSE(P->Translate());
  EXPECT_EQ(P->Tag(), 5);
  EXPECT_EQ(P->Content()->Count(), 2);
  EXPECT_EQ(P->Content()->Get(0), "a\r\nb");
  EXPECT_TRUE(P->OnTag.Assigned());
}

TEST_F(FormStreaming, BadFormsNameTheLine) {
  struct TCase {
    const char* Form;
    const char* Message;
  } const Cases[] = {
      {"object X: TNoSuchClass\nend\n", "line 1: unknown class 'TNoSuchClass'"},
      {"object X: TZanHtmlParser\n  Colour = 1\nend\n", "line 2: unknown property 'Colour'"},
      {"object X: TZanHtmlParser\n  Content = 1\nend\n", "line 2: unknown property 'Content'"},
      {"object X: TZanHtmlParser\n  Translate.Strings = ('a')\nend\n", "line 2: unknown property"},
      {"object X: TZanHtmlParser\n\n  Translate = 1\nend\n", "line 3: property Translate"},
      {"object X: TZanHtmlParser\n  Tag = 99999999999\nend\n", "line 2: '99999999999' is no"},
      {"object X: TZanHtmlParser\n  Tag = 'x'\nend\n", "line 2: property Tag (Integer) takes"},
      {"object X: TZanHtmlParser\n  OnTag = Nowhere\nend\n", "line 2: unknown handler 'Nowhere'"},
      {"object X: TZanHtmlParser\n  OnTag = HandleText\nend\n", "needs a THtmlTagEvent"},
      {"object X: TZanHtmlParser\n  Content.Strings = ('a'\n  'b\nend\n", "line 3: string not"},
      {"object X: TZanHtmlParser\n  Content.Strings = ('a' 1)\nend\n", "line 2: a quoted line"},
      {"object X: TZanHtmlParser\n  Content.Strings = (#256)\nend\n", "line 2: '#' must be"},
      {"object X: TZanHtmlParser\n  Translate False\nend\n", "line 2: '=' expected"},
      {"object X: TZanHtmlParser\n  Tag = 1\n  Tag = 2\nend\n", "line 3: property 'Tag' is given"},
      {"object X: TZanHtmlParser\n  Tag = 1\n", "'end' missing"},
      {"object X: TZanHtmlParser\nend\nend\n", "line 3: text after the end"},
      {"object X: TZanHtmlParser\n  object Y: TZanHtmlParser\n  end\nend\n", "line 2: nested"},
      {"thing X: TZanHtmlParser\nend\n", "line 1: a form starts with 'object'"},
      {"object X: TZanHtmlParser\n  Tag = 1 ; \nend\n", "line 2: unexpected character ';'"},
      {"", "line 1: a form starts with 'object'"},
  };
  for (const auto& C : Cases) {
    // The count is taken for each case, so that a leftover from one row is not blamed on the next.
    const int Before = Form.ComponentCount();
    try {
      // If a bad form is accepted after all, the pointer deletes the component before the count is
      // compared. ADD_FAILURE then records the row and lets the others run.
      std::unique_ptr<TComponent> Made(zan::ReadComponentText(C.Form, &Form, &Form));
      ADD_FAILURE() << "no error for: " << C.Form;
    } catch (const EFormError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos)
          << C.Form << "\ngot: " << E.what();
    }
    EXPECT_EQ(Form.ComponentCount(), Before) << "half-read component left with its owner";
  }
}

// Handlers are stored by method name. A lambda has none, so writing fails even with a root;
// without a root there is nothing to look names up in, for writing or for reading.
TEST_F(FormStreaming, HandlersNeedARootToBeNamed) {
  TZanHtmlParser P;
  P.OnText = zan::THtmlTokenEvent::From([](zan::TObject*, std::string) {});
  EXPECT_THROW((void)zan::WriteComponentText(P, &Form), EFormError); // not a method of Form
  EXPECT_THROW((void)zan::WriteComponentText(P), EFormError);
  EXPECT_THROW((void)zan::ReadComponentText("object TZanHtmlParser OnTag = HandleTag end", nullptr),
               EFormError);
}

// Printable runs are quoted and other bytes become '#' with their decimal value, so "a\r\nb" turns
// into 'a'#13#10'b'. Bytes count as unsigned, which makes 0xFF #255, and the empty string still
// needs its two quotes.
TEST(FormStringLiteral, EscapesQuotesAndControlBytes) {
  struct TCase {
    std::string In;
    const char* Out;
  } const Cases[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"it's", "'it''s'"},
      {"\t", "#9"},
      {"a\r\nb", "'a'#13#10'b'"},
      {std::string("\0", 1), "#0"},
      {"\x7f\xff", "#127#255"},
  };
  for (const auto& C : Cases) EXPECT_EQ(zan::FormStringLiteral(C.In), C.Out);
}

} // namespace
