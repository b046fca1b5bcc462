// Event handlers: a code part and an object part; assigned when the code part is set, called
// with the arguments as the event type declares them.

#include "framework/Event.h"
#include "framework/Object.h"
#include "framework/Strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using TTokenEvent = zan::TEvent<zan::TObject*, std::string>;
using TTagEvent = zan::TEvent<zan::TObject*, std::string, zan::TStringList*>;
using TErrorEvent = zan::TEvent<zan::TObject*, std::int32_t, std::int32_t, bool&>;

// An application object whose member functions are bound as handlers.
struct TForm {
  // Handlers append what they received as text, so a test checks calls, order and arguments with
  // one vector comparison.
  std::vector<std::string> Seen;
  // Set by HandleToken only; the tag and error handlers leave it as it was.
  zan::TObject* LastSender = nullptr;

  void HandleToken(zan::TObject* Sender, std::string Token) {
    LastSender = Sender;
    Seen.push_back(Token);
    Token += "-changed"; // the handler's own copy
  }
  void HandleTag(zan::TObject*, std::string Tag, zan::TStringList* Attributes) {
    // The list is read with no null check, so a tag event bound here must pass one. Tag "a" with
    // one attribute is recorded as "a:1".
    Seen.push_back(Tag + ":" + std::to_string(Attributes->Count()));
  }
  void HandleError(zan::TObject*, std::int32_t Error, std::int32_t Pos, bool& Abort) {
    Seen.push_back(std::to_string(Error) + "@" + std::to_string(Pos));
    Abort = true;
  }
};

// A free function has no object to record into, so its calls land in this global. It keeps its
// contents between tests, so a test must clear it before counting on it.
std::vector<std::string> GFreeSeen;
void FreeTokenHandler(zan::TObject* Sender, std::string Token) {
  GFreeSeen.push_back((Sender == nullptr ? "null:" : "obj:") + Token);
}

TEST(EventTest, UnassignedByDefaultAndAfterClear) {
  TTokenEvent E;
  EXPECT_FALSE(E.Assigned());
  EXPECT_FALSE(static_cast<bool>(E));
  TTokenEvent N = nullptr;
  EXPECT_FALSE(N.Assigned());
  TForm Form;
  E = TTokenEvent::Bind<&TForm::HandleToken>(&Form);
  ASSERT_TRUE(E.Assigned());
  E.Clear();
  EXPECT_FALSE(E.Assigned());
}

TEST(EventTest, MemberBindingCallsTheObjectWithSender) {
  TForm Form;
  zan::TObject Sender;
  TTokenEvent E = TTokenEvent::Bind<&TForm::HandleToken>(&Form);
  // The object part is the plain address of Form: the event refers to the form and does not copy
  // it, so the form must still exist when the event is called.
  EXPECT_EQ(E.Method().Data, &Form);
  E(&Sender, "div");
  EXPECT_EQ(Form.LastSender, &Sender);
  EXPECT_EQ(Form.Seen, std::vector<std::string>{"div"});
}

TEST(EventTest, StringsArePassedByValue) {
  TForm Form;
  TTokenEvent E = TTokenEvent::Bind<&TForm::HandleToken>(&Form);
  const std::string Token = "p";
  E(nullptr, Token);
  EXPECT_EQ(Token, "p");
  std::string Mutable = "q";
  // Clearing the parameter would empty Mutable if the event passed a reference through to the
  // handler.
  TTokenEvent L = TTokenEvent::From([](zan::TObject*, std::string S) { S.clear(); });
  L(nullptr, Mutable);
  EXPECT_EQ(Mutable, "q");
}

TEST(EventTest, TextArgumentIsCutToItsOwnLength) {
  // Every length about each block size, with the text ending right after the argument, a
  // little after it and far after it: the handler's string holds the argument and no more.
  std::string Text(200, '\0');
  // The characters run from '!' (33) to 'z' (122) and repeat every 90 places. There is no NUL
  // among them, and as 90 is no power of two, a block copied from the wrong offset shows up as
  // different text.
  for (std::size_t I = 0; I < Text.size(); ++I) Text[I] = static_cast<char>('!' + I % 90);
  std::vector<std::string> Seen;
  const TTokenEvent E =
      TTokenEvent::From([&Seen](zan::TObject*, std::string S) { Seen.push_back(std::move(S)); });
  for (std::size_t Length = 0; Length <= 70; ++Length) {
    for (const std::size_t After : {std::size_t{0}, std::size_t{3}, std::size_t{100}}) {
      // A text of its own, so that a sanitizer sees a read past its end.
      const std::string Whole = Text.substr(0, 100 + After);
      // The argument ends at offset 100 whatever its length: length 5 starts at 95, length 70 at
      // 30. Only After decides how many bytes follow it.
      const std::string_view Argument = std::string_view(Whole).substr(100 - Length, Length);
      Seen.clear();
      // The second member is the end of the whole text. With After 0 it equals the end of the
      // argument, so nothing may be read beyond it.
      E(nullptr, zan::TTextArg{Argument, Whole.data() + Whole.size()});
      ASSERT_EQ(Seen.size(), 1u);
      EXPECT_EQ(Seen[0], Argument) << "length " << Length << ", " << After << " bytes after";
      // The text may go on after the argument, so the terminator must be the string's own and not
      // a byte copied from Whole.
      EXPECT_EQ(Seen[0].c_str()[Length], '\0');
    }
  }
}

TEST(EventTest, FreeFunctionHasNullObjectPartAndIsStillCalled) {
  GFreeSeen.clear();
  TTokenEvent E = TTokenEvent::Bind<&FreeTokenHandler>();
  EXPECT_EQ(E.Method().Data, nullptr);
  ASSERT_TRUE(E.Assigned());
  zan::TObject Sender;
  // The null object part does not replace the sender: the function still gets &Sender and records
  // "obj:x".
  E(&Sender, "x");
  EXPECT_EQ(GFreeSeen, std::vector<std::string>{"obj:x"});
}

TEST(EventTest, AssignedDependsOnTheCodePartOnly) {
  const TTokenEvent Bound = TTokenEvent::Bind<&FreeTokenHandler>();
  zan::TMethod CodeOnly = Bound.Method();
  CodeOnly.Data = nullptr;
  EXPECT_TRUE(TTokenEvent(CodeOnly).Assigned());

  int Object = 0;
  zan::TMethod DataOnly;
  // Only the object part is filled in. An event that tested this part would count as assigned with
  // nothing to call.
  DataOnly.Data = &Object;
  EXPECT_FALSE(TTokenEvent(DataOnly).Assigned());
}

TEST(EventTest, LambdaIsKeptAliveByTheEvent) {
  int Calls = 0;
  TTokenEvent Copy;
  {
    std::string Prefix = "seen:";
    // Prefix is captured by value because it dies with the block, Calls by reference because it
    // outlives the call and must be counted outside.
    TTokenEvent E = TTokenEvent::From([Prefix, &Calls](zan::TObject*, std::string S) {
      ++Calls;
      EXPECT_EQ(Prefix + S, "seen:a");
    });
    // When the block ends, E and the original Prefix are gone, so the later call works only if
    // Copy itself keeps the closure alive.
    Copy = E;
  }
  ASSERT_TRUE(Copy.Assigned());
  Copy(nullptr, "a");
  EXPECT_EQ(Calls, 1);
}

TEST(EventTest, TagEventLendsTheList) {
  TForm Form;
  zan::TStringList Attributes;
  Attributes.Add("href=x.htm");
  TTagEvent E = TTagEvent::Bind<&TForm::HandleTag>(&Form);
  E(nullptr, "a", &Attributes);
  EXPECT_EQ(Form.Seen, std::vector<std::string>{"a:1"});
}

TEST(EventTest, ErrorEventWritesThroughTheAbortReference) {
  TForm Form;
  TErrorEvent E = TErrorEvent::Bind<&TForm::HandleError>(&Form);
  bool Abort = false;
  E(nullptr, 4, 17, Abort);
  EXPECT_TRUE(Abort);
  EXPECT_EQ(Form.Seen, std::vector<std::string>{"4@17"});

  // Abort is still true from the call above. Negating it gives false only if the handler reads the
  // caller's variable as well as writing it.
  TErrorEvent L =
      TErrorEvent::From([](zan::TObject*, std::int32_t, std::int32_t, bool& A) { A = !A; });
  L(nullptr, 1, 1, Abort);
  EXPECT_FALSE(Abort);
}

TEST(EventTest, EqualityComparesCodeAndObjectParts) {
  TForm A;
  TForm B;
  const auto EA = TTokenEvent::Bind<&TForm::HandleToken>(&A);
  // Two events bound separately to the same function and object compare equal; with &B only the
  // object part differs, and that is enough to make them unequal.
  EXPECT_EQ(EA.Method(), TTokenEvent::Bind<&TForm::HandleToken>(&A).Method());
  EXPECT_FALSE(EA.Method() == TTokenEvent::Bind<&TForm::HandleToken>(&B).Method());
}

} // namespace
