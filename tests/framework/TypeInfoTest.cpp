// Type descriptions: class names and parents, published properties in order, and the rule by
// which a form writer skips a property that holds its default.

#include "framework/TypeInfo.h"
#include "framework/Component.h"
#include "framework/Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the order of PublishedProperties, so comparing the result checks the order as well as the
// names.
std::vector<std::string> PropertyNames(const zan::TClassInfo& Info) {
  std::vector<std::string> Names;
  for (const zan::TPropInfo* P : Info.PublishedProperties()) Names.push_back(P->Name);
  return Names;
}

TEST(TypeInfoTest, ObjectIsTheRoot) {
  const zan::TClassInfo& Info = zan::TObject::StaticClassInfo();
  EXPECT_EQ(Info.Name(), "TObject");
  EXPECT_EQ(Info.Parent(), nullptr);
  EXPECT_TRUE(Info.PublishedProperties().empty());
  // The root has no factory, unlike TComponent, whose factory takes an owner and returns a
  // component.
  EXPECT_EQ(Info.Factory(), nullptr);
  zan::TObject O;
  EXPECT_EQ(O.ClassName(), "TObject");
}

TEST(TypeInfoTest, ComponentPublishesNameThenTag) {
  const zan::TClassInfo& Info = zan::TComponent::StaticClassInfo();
  EXPECT_EQ(Info.Name(), "TComponent");
  EXPECT_EQ(Info.Parent(), &zan::TObject::StaticClassInfo());
  EXPECT_EQ(PropertyNames(Info), (std::vector<std::string>{"Name", "Tag"}));
  const zan::TPropInfo* Name = Info.FindProperty("Name");
  const zan::TPropInfo* Tag = Info.FindProperty("Tag");
  ASSERT_NE(Name, nullptr);
  ASSERT_NE(Tag, nullptr);
  EXPECT_EQ(Name->Kind, zan::TPropKind::String);
  EXPECT_EQ(Name->TypeName, "string");
  EXPECT_EQ(Tag->Kind, zan::TPropKind::Integer);
  EXPECT_EQ(Tag->TypeName, "Integer");
  EXPECT_EQ(Info.FindProperty("tag"), nullptr); // exact names only
  EXPECT_EQ(Info.FindProperty("Owner"), nullptr);
}

TEST(TypeInfoTest, ComponentAccessorsReadAndWrite) {
  zan::TComponent C;
  const zan::TClassInfo& Info = C.ClassInfo();
  // The value's type selects the variant's alternative, so string and int32_t are spelled out.
  // Reading back with std::get throws if the property holds another type.
  Info.FindProperty("Name")->Set(C, std::string("Parser1"));
  Info.FindProperty("Tag")->Set(C, std::int32_t{-7});
  EXPECT_EQ(C.Name(), "Parser1");
  EXPECT_EQ(C.Tag(), -7);
  EXPECT_EQ(std::get<std::string>(Info.FindProperty("Name")->Get(C)), "Parser1");
  EXPECT_EQ(std::get<std::int32_t>(Info.FindProperty("Tag")->Get(C)), -7);
  EXPECT_TRUE(Info.FindProperty("Tag")->IsStored(C));
}

TEST(TypeInfoTest, ComponentFactoryCreatesWithOwner) {
  zan::TComponent Owner;
  const zan::TComponentFactory Factory = zan::TComponent::StaticClassInfo().Factory();
  ASSERT_NE(Factory, nullptr);
  // The factory passes its argument on as the owner, so the new component is entered with Owner
  // and counted there.
  zan::TComponent* Made = Factory(&Owner);
  EXPECT_EQ(Made->Owner(), &Owner);
  EXPECT_EQ(Made->ClassName(), "TComponent");
  EXPECT_EQ(Owner.ComponentCount(), 1);
}

TEST(TypeInfoTest, DiffersFromDefault) {
  zan::TComponent C;
  const zan::TPropInfo* Tag = C.ClassInfo().FindProperty("Tag");
  const zan::TPropInfo* Name = C.ClassInfo().FindProperty("Name");
  EXPECT_FALSE(Tag->DiffersFromDefault(C)); // 0 is the default
  C.SetTag(1);
  EXPECT_TRUE(Tag->DiffersFromDefault(C));
  // Without a declared default a property is always written.
  EXPECT_FALSE(Name->Default.has_value());
  EXPECT_TRUE(Name->DiffersFromDefault(C));
}

// A derived class adds its own properties after the inherited ones.
class TSwitch : public zan::TComponent {
public:
  using TComponent::TComponent;
  // Starts with the value declared as the default below, so a new switch has nothing to write for
  // this property.
  bool On = true;
  static const zan::TClassInfo& StaticClassInfo() {
    // A local static, built on the first call and shared by later ones, so its address can
    // identify the class. The lambda is called on the spot to build the list of this class's own
    // properties; the inherited ones come through the parent.
    static const zan::TClassInfo Info("TSwitch", &TComponent::StaticClassInfo(), [] {
      zan::TPropInfo P;
      P.Name = "On";
      P.TypeName = "Boolean";
      P.Kind = zan::TPropKind::Boolean;
      P.Get = [](const zan::TObject& O) -> zan::TPropValue {
        // The accessor receives the root type and casts without a check, so it may only be used
        // with a TSwitch or a class derived from it.
        return static_cast<const TSwitch&>(O).On;
      };
      P.Default = zan::TPropValue(true);
      return std::vector<zan::TPropInfo>{P};
    }());
    return Info;
  }
  // Without this override an object would describe itself as a TComponent, and "On" would not be
  // found through it.
  [[nodiscard]] const zan::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

TEST(TypeInfoTest, DerivedPropertiesFollowInheritedOnes) {
  TSwitch S;
  const zan::TClassInfo& Info = S.ClassInfo();
  EXPECT_EQ(PropertyNames(Info), (std::vector<std::string>{"Name", "Tag", "On"}));
  EXPECT_TRUE(Info.InheritsFrom(zan::TComponent::StaticClassInfo()));
  EXPECT_TRUE(Info.InheritsFrom(zan::TObject::StaticClassInfo()));
  // A class counts as inheriting from itself, so the test needs no separate case for equality.
  EXPECT_TRUE(Info.InheritsFrom(Info));
  EXPECT_FALSE(zan::TComponent::StaticClassInfo().InheritsFrom(Info));
  // The same address on both sides: the derived class hands out its parent's property record and
  // not a copy.
  EXPECT_EQ(Info.FindProperty("Tag"), zan::TComponent::StaticClassInfo().FindProperty("Tag"));

  const zan::TPropInfo* On = Info.FindProperty("On");
  ASSERT_NE(On, nullptr);
  EXPECT_FALSE(On->DiffersFromDefault(S));
  // Only the value moves away from the default; whether the property is stored is a separate
  // question, checked below.
  S.On = false;
  EXPECT_TRUE(On->DiffersFromDefault(S));
  EXPECT_TRUE(On->IsStored(S)); // no stored condition: always stored
}

} // namespace
