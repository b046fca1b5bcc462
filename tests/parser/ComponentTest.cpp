// The component itself: defaults, Content and its text cache, ownership, published properties.

#include "EventRecorder.h"

#include "framework/TypeInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using zantest::SetLines;

// Covers the state straight after construction, before any setter runs. Parse is called here with
// an empty list and no handler assigned, so it has to cope with both at once and leave a length of
// 0.
TEST(Component, ANewComponentHasBothSwitchesOnAndNothingAssigned) {
  zan::TZanHtmlParser P;
  EXPECT_TRUE(P.Translate());
  EXPECT_TRUE(P.Normalize());
  EXPECT_TRUE(P.TextNormalize());
  EXPECT_EQ(P.Content()->Count(), 0);
  EXPECT_FALSE(P.OnBlock.Assigned() || P.OnError.Assigned() || P.OnTag.Assigned() ||
               P.OnText.Assigned() || P.OnComment.Assigned() || P.OnScript.Assigned() ||
               P.OnDTDTag.Assigned());
  P.Parse();
  EXPECT_EQ(P.SourceLength(), 0);
}

// Both names work on one switch. One direction is tried with each setter, because two separate
// fields that both start as true would pass a test that only read them.
TEST(Component, TextNormalizeIsASecondNameForNormalize) {
  zan::TZanHtmlParser P;
  P.SetTextNormalize(false);
  EXPECT_FALSE(P.Normalize());
  P.SetNormalize(true);
  EXPECT_TRUE(P.TextNormalize());
}

// Each line gets its own CR LF, the last one included, so a single empty line gives 2 bytes while
// an empty list gives none. The fourth row joins to ab, CR LF, c, NUL and more; the text ends
// before the NUL, and SourceLength reports those 5 bytes, not the full join. Literals with a NUL
// need an explicit length, since std::string would otherwise stop at it.
TEST(Component, ParseCachesTheJoinedLines) {
  struct TCase {
    std::vector<std::string> Lines;
    std::string Text;
  };
  const TCase Cases[] = {
      {{"a", "b"}, "a\r\nb\r\n"},
      {{""}, "\r\n"},
      {{}, ""},
      {{"ab", std::string("c\0d", 3), "e"}, "ab\r\nc"}, // cut before the first NUL
      {{std::string("\0x", 2)}, ""},
  };
  for (const TCase& C : Cases) {
    zan::TZanHtmlParser P;
    SetLines(P, C.Lines);
    P.Parse();
    EXPECT_EQ(P.Source(), C.Text);
    EXPECT_EQ(P.SourceLength(), static_cast<std::int32_t>(C.Text.size()));
  }
}

TEST(Component, TheCacheIsReusedUntilTheListChanges) {
  zan::TZanHtmlParser P;
  SetLines(P, {"a", "b"});
  P.Parse();
  // Only the address is kept. A rebuilt text would compare equal by value, so the pointer is what
  // tells reuse from a second join.
  const char* const Cached = P.Source().data();
  P.Parse();
  EXPECT_EQ(P.Source().data(), Cached) << "second parse reuses the text";
  EXPECT_EQ(P.SourceLength(), 6);

  // The component is not called directly here, so the cache has to be dropped by the list's own
  // change. Between this edit and the next Parse, Source is empty while SourceLength still says 6,
  // so the two must not be used as a pair in that state.
  P.Content()->Add("c"); // an edit through the list object Content returns
  EXPECT_TRUE(P.Source().empty()) << "any change drops the cache";
  EXPECT_EQ(P.SourceLength(), 6) << "the length keeps its value until the next parse";
  P.Parse();
  EXPECT_EQ(P.Source(), "a\r\nb\r\nc\r\n");
}

TEST(Component, SetContentCopiesTheLines) {
  zan::TZanHtmlParser P;
  // Taken before SetContent, so the later comparison notices if the component adopted the caller's
  // list instead of filling its own.
  zan::TStrings* const Own = P.Content();
  zan::TStringList L;
  L.Add("x");
  P.SetContent(&L);
  // Comes after the assignment on purpose: if the lines were shared, the count below would be 2.
  L.Add("y");
  EXPECT_EQ(P.Content(), Own) << "Content stays the component's own list";
  ASSERT_EQ(P.Content()->Count(), 1);
  EXPECT_EQ(P.Content()->Get(0), "x");
}

// The null check has to come before the old lines are cleared; otherwise the exception would leave
// an empty list behind.
TEST(Component, SettingContentToNoListIsRefusedAndTheLinesStay) {
  zan::TZanHtmlParser P;
  SetLines(P, {"keep"});
  EXPECT_THROW(P.SetContent(nullptr), zan::EConvertError);
  ASSERT_EQ(P.Content()->Count(), 1);
  EXPECT_EQ(P.Content()->Get(0), "keep");
}

// Both orders of destruction are tried: a parser before its owner, and a parser by its owner. A
// has to take itself off the list when deleted, or deleting Owner would destroy it a second time.
// B must not be used after Owner is gone.
TEST(Component, AnOwnerDestroysItsParsers) {
  auto* Owner = new zan::TComponent(nullptr);
  auto* A = new zan::TZanHtmlParser(Owner);
  auto* B = new zan::TZanHtmlParser(Owner);
  EXPECT_EQ(Owner->ComponentCount(), 2);
  delete A; // destroyed first: leaves the owner's list
  EXPECT_EQ(Owner->ComponentCount(), 1);
  EXPECT_EQ(Owner->Components(0), B);
  delete Owner; // frees B; the sanitizer run shows nothing leaks
}

void FreeHandler(zan::TObject* Sender, std::string Token);
// Lives at namespace scope because a free function has no object or capture to count in. The test
// sets it back to 0 before parsing, so running the test repeatedly in one process still gives 1.
int FreeCalls = 0;
void FreeHandler(zan::TObject*, std::string) {
  ++FreeCalls;
}

// An event bound to a free function has no object, so its Data is null. Assigned must therefore
// not judge by Data, or such a handler would be skipped without notice. The single text run x
// gives exactly one call.
TEST(Component, AHandlerWithANullObjectPartIsAssignedAndCalled) {
  zan::TZanHtmlParser P;
  SetLines(P, {"x"});
  P.OnText = zan::THtmlTokenEvent::Bind<&FreeHandler>();
  ASSERT_EQ(P.OnText.Method().Data, nullptr);
  ASSERT_TRUE(P.OnText.Assigned());
  FreeCalls = 0;
  P.Parse();
  EXPECT_EQ(FreeCalls, 1);
}

// Handlers take their strings by value, so changing them must not reach the parser's state.
// OnBlock clears the token and OnTag renames the tag, yet LastTag still holds the whole block with
// its angle brackets.
TEST(Component, HandlersGetTheirOwnCopies) {
  zan::TZanHtmlParser P;
  SetLines(P, {"<p>x"});
  P.OnTag = zan::THtmlTagEvent::From([](zan::TObject*, std::string Name, zan::TStringList*) {
    Name.assign("changed"); // the handler's own copy
  });
  P.OnBlock = zan::THtmlTokenEvent::From([](zan::TObject*, std::string T) { T.clear(); });
  P.Parse();
  EXPECT_EQ(P.LastTag(), "<p>");
}

// The list is compared as a whole, so a property that is added, renamed, retyped or moved fails
// here. Name and Tag come ahead of the parser's own properties.
TEST(Component, PublishesItsPropertiesInOrderWithTheirDefaults) {
  zan::TZanHtmlParser P;
  const auto Props = P.ClassInfo().PublishedProperties();
  std::vector<std::string> Names;
  for (const zan::TPropInfo* Prop : Props) Names.push_back(Prop->Name + ":" + Prop->TypeName);
  EXPECT_EQ(Names, (std::vector<std::string>{
                       "Name:string", "Tag:Integer", "Translate:Boolean", "Content:TStrings",
                       "Normalize:Boolean", "TextNormalize:Boolean", "OnBlock:THtmlTokenEvent",
                       "OnError:THtmlErrorEvent", "OnTag:THtmlTagEvent", "OnText:THtmlTokenEvent",
                       "OnComment:THtmlTokenEvent", "OnScript:THtmlTokenEvent",
                       "OnDTDTag:THtmlTokenEvent"}));

  const zan::TPropInfo* Normalize = P.ClassInfo().FindProperty("Normalize");
  const zan::TPropInfo* TextNormalize = P.ClassInfo().FindProperty("TextNormalize");
  // Stops the test if a lookup failed, since both pointers are dereferenced below.
  ASSERT_TRUE(Normalize && TextNormalize);
  EXPECT_FALSE(Normalize->DiffersFromDefault(P));
  // Written through the property under one name and read through the other: the shared switch must
  // also hold for access by name.
  TextNormalize->Set(P, zan::TPropValue(false));
  EXPECT_FALSE(P.Normalize());
  // A form that stores the switch off stores both names.
  EXPECT_TRUE(Normalize->DiffersFromDefault(P));
  EXPECT_TRUE(TextNormalize->DiffersFromDefault(P));
}

TEST(Component, TheVirtualConstructorCreatesAWorkingParser) {
  zan::TComponent Owner(nullptr);
  // Creates the parser from its class information alone, knowing only the base type. The new
  // object belongs to Owner, which destroys it at the end of the scope, so there is no delete
  // here.
  zan::TComponent* C = zan::TZanHtmlParser::StaticClassInfo().Factory()(&Owner);
  auto* P = dynamic_cast<zan::TZanHtmlParser*>(C);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Owner(), &Owner);
  EXPECT_TRUE(P->Translate());
  EXPECT_EQ(C->ClassName(), "TZanHtmlParser");
}

TEST(Component, ADocumentBeyondTheLimitIsRefusedBeforeAnyEvent) {
  // Two lines of 1 GiB: joined with their line breaks they pass MaxDocumentLength.
  if (std::getenv("ZAN_SKIP_HUGE_TESTS")) GTEST_SKIP() << "ZAN_SKIP_HUGE_TESTS is set";
  zan::TZanHtmlParser P;
  P.Content()->Add(std::string(std::size_t{1} << 30, 'a'));
  // The lengths add up to 2^30 + 2 + (2^30 - 2) + 2 = 2147483650, which is 4 over the limit of
  // 2147483646. Neither line exceeds it alone, so the check has to look at the joined length.
  P.Content()->Add(std::string((std::size_t{1} << 30) - 2, 'b'));
  int Events = 0;
  P.OnBlock = zan::THtmlTokenEvent::From([&](zan::TObject*, std::string) { ++Events; });
  EXPECT_THROW(P.Parse(), zan::EDocumentTooLarge);
  EXPECT_EQ(Events, 0);
  EXPECT_TRUE(P.Source().empty()) << "nothing was built";
}

} // namespace

#include "core/MarkupScanner.h"

#include <sys/mman.h>

namespace {

// The core takes at most MaxDocumentLength bytes: the position after the last byte has to fit
// in 32 bits. A text one byte longer is refused before anything is read (the pages of the
// mapping are never touched, so the test costs no memory).
TEST(Component, TheCoreRefusesATextOneByteOverTheLimit) {
  // Gives 2147483647 bytes. Positions count from 1, so the position after the last byte would be
  // 2147483648, one more than a signed 32-bit number can hold.
  const std::size_t Size = zan::MaxDocumentLength + 1;
  void* const Pages =
      mmap(nullptr, Size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Pages == MAP_FAILED) GTEST_SKIP() << "no address space for the mapping";
  zan::TScanSink Sink;
  EXPECT_THROW(zan::ScanMarkup(std::string_view(static_cast<const char*>(Pages), Size), Sink),
               std::length_error);
  // Reached even when the expectation above fails, because EXPECT_THROW does not leave the test as
  // an ASSERT would.
  munmap(Pages, Size);
  EXPECT_EQ(zan::MaxDocumentLength, 2147483646u);
}

} // namespace
