// Ownership of components: an owner frees what it owns, last to first, and a component freed
// first leaves its owner's list.

#include "framework/Component.h"
#include "framework/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records its name in a shared log when it is destroyed.
class TLoggedComponent : public zan::TComponent {
public:
  // The log is held by reference and written to in the destructor, so it must outlive the
  // component. The tests declare it outside the block that holds the owner.
  TLoggedComponent(zan::TComponent* AOwner, std::string AName, std::vector<std::string>& ALog)
      : TComponent(AOwner), FLog(ALog) {
    SetName(std::move(AName));
  }
  // The name can still be read here, because the base part is destroyed only after this body has
  // run.
  ~TLoggedComponent() override { FLog.push_back(Name()); }

private:
  std::vector<std::string>& FLog;
};

TEST(ComponentTest, WithoutOwnerHasNoneAndOwnsNothing) {
  zan::TComponent C;
  EXPECT_EQ(C.Owner(), nullptr);
  EXPECT_EQ(C.ComponentCount(), 0);
  EXPECT_EQ(C.Name(), "");
  EXPECT_EQ(C.Tag(), 0);
}

TEST(ComponentTest, OwnerListsWhatItOwnsInCreationOrder) {
  zan::TComponent Owner;
  // Owned components are made with new and never deleted here: the owner deletes them when it goes
  // out of scope.
  auto* A = new zan::TComponent(&Owner);
  auto* B = new zan::TComponent(&Owner);
  EXPECT_EQ(A->Owner(), &Owner);
  ASSERT_EQ(Owner.ComponentCount(), 2);
  EXPECT_EQ(Owner.Components(0), A);
  EXPECT_EQ(Owner.Components(1), B);
}

TEST(ComponentTest, OwnerFreesOwnedLastToFirst) {
  std::vector<std::string> Log;
  {
    TLoggedComponent Owner(nullptr, "owner", Log);
    new TLoggedComponent(&Owner, "a", Log);
    new TLoggedComponent(&Owner, "b", Log);
    new TLoggedComponent(&Owner, "c", Log);
  }
  // The owner's own destructor body runs first, then the base part frees the owned ones.
  EXPECT_EQ(Log, (std::vector<std::string>{"owner", "c", "b", "a"}));
}

TEST(ComponentTest, OwnedDestroyedFirstLeavesOwnersList) {
  std::vector<std::string> Log;
  {
    zan::TComponent Owner;
    auto* A = new TLoggedComponent(&Owner, "a", Log);
    auto* B = new TLoggedComponent(&Owner, "b", Log);
    // The destructor of A has to take it out of the owner's list. Otherwise the owner would delete
    // it again at the end of the block.
    delete A;
    ASSERT_EQ(Owner.ComponentCount(), 1);
    EXPECT_EQ(Owner.Components(0), B);
    EXPECT_EQ(Owner.FindComponent("a"), nullptr);
  }
  // A is not freed a second time by the owner.
  EXPECT_EQ(Log, (std::vector<std::string>{"a", "b"}));
}

TEST(ComponentTest, NestedOwnersFreeTheWholeTree) {
  std::vector<std::string> Log;
  {
    TLoggedComponent Root(nullptr, "root", Log);
    auto* Mid = new TLoggedComponent(&Root, "mid", Log);
    new TLoggedComponent(Mid, "leaf1", Log);
    new TLoggedComponent(Mid, "leaf2", Log);
    new TLoggedComponent(&Root, "last", Log);
  }
  // Each component logs itself before its base part frees what it owns. So "last", created after
  // "mid", goes first, then "mid", and only then its leaves from the newest to the oldest.
  EXPECT_EQ(Log, (std::vector<std::string>{"root", "last", "mid", "leaf2", "leaf1"}));
}

TEST(ComponentTest, NestedOwnedDestroyedFirstLeavesOnlyItsOwnersList) {
  zan::TComponent Root;
  auto* Mid = new zan::TComponent(&Root);
  new zan::TComponent(Mid);
  delete Mid; // frees its own component as well
  EXPECT_EQ(Root.ComponentCount(), 0);
}

TEST(ComponentTest, ComponentsOutOfRangeThrows) {
  zan::TComponent Owner;
  new zan::TComponent(&Owner);
  // With one component owned only index 0 is valid; 1 is the first index past the end.
  for (const int Index : {-1, 1, 100}) {
    EXPECT_THROW((void)Owner.Components(Index), zan::EComponentError) << Index;
  }
}

TEST(ComponentTest, FindComponentByName) {
  zan::TComponent Owner;
  auto* A = new zan::TComponent(&Owner);
  A->SetName("Parser1");
  auto* B = new zan::TComponent(&Owner);
  B->SetName("Parser2");
  EXPECT_EQ(Owner.FindComponent("Parser2"), B);
  // Names are matched without regard to case.
  EXPECT_EQ(Owner.FindComponent("parser1"), A);
  EXPECT_EQ(Owner.FindComponent("Parser3"), nullptr);
  EXPECT_EQ(Owner.FindComponent(""), nullptr);
}

TEST(ComponentTest, InsertComponentTakesOverFromPreviousOwner) {
  zan::TComponent First;
  zan::TComponent Second;
  auto* C = new zan::TComponent(&First);
  // Inserting also takes the component out of its first owner's list, so that only one owner will
  // free it.
  Second.InsertComponent(C);
  EXPECT_EQ(C->Owner(), &Second);
  EXPECT_EQ(First.ComponentCount(), 0);
  ASSERT_EQ(Second.ComponentCount(), 1);
  Second.InsertComponent(C); // already owned: nothing changes
  EXPECT_EQ(Second.ComponentCount(), 1);
}

TEST(ComponentTest, RemoveComponentReleasesOwnership) {
  zan::TComponent Owner;
  zan::TComponent Free;
  Owner.InsertComponent(&Free);
  // Free is a local variable, so an owner must not be left to delete it. After the release it has
  // no owner, and removing it again is an error.
  Owner.RemoveComponent(&Free);
  EXPECT_EQ(Free.Owner(), nullptr);
  EXPECT_EQ(Owner.ComponentCount(), 0);
  EXPECT_THROW(Owner.RemoveComponent(&Free), zan::EComponentError);
}

// In a ring of owners each would be freed by another. The component itself, its own owner and null
// are refused, and the checks at the end show that a refused call leaves both owners as they were.
TEST(ComponentTest, OwnershipCyclesAreRefused) {
  zan::TComponent Root;
  auto* Child = new zan::TComponent(&Root);
  EXPECT_THROW(Root.InsertComponent(&Root), zan::EComponentError);
  EXPECT_THROW(Child->InsertComponent(&Root), zan::EComponentError);
  EXPECT_THROW(Root.InsertComponent(nullptr), zan::EComponentError);
  EXPECT_EQ(Root.Owner(), nullptr);
  EXPECT_EQ(Child->Owner(), &Root);
}

} // namespace
