/*
 * Keeps components in an ownership tree, where an owner deletes what it owns, and describes them
 * to run-time type information through property accessors and a factory. FComponents in the owner
 * and FOwner in the owned component are two ends of one link, so inserting, removing and
 * destroying change both. Construction joins an owner through InsertComponent, and destruction
 * leaves it through RemoveComponent.
 */
#include "Component.h"

#include "Exceptions.h"
#include "TypeInfo.h"

#include <algorithm>
#include <string>

namespace zan::inline ZAN_RT_NS {

namespace {

// Folds only A to Z; other bytes must match exactly. Comparing sizes first keeps std::equal from
// reading past the end of B.
bool SameNameIgnoringCase(std::string_view A, std::string_view B) noexcept {
  const auto Lower = [](char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
  };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return Lower(X) == Lower(Y); });
}

// The cast is unchecked, so Instance must really be a TComponent.
TComponent& Self(TObject& Instance) {
  return static_cast<TComponent&>(Instance);
}
const TComponent& Self(const TObject& Instance) {
  return static_cast<const TComponent&>(Instance);
}

std::vector<TPropInfo> ComponentProperties() {
  std::vector<TPropInfo> Props;

  TPropInfo Name;
  Name.Name = "Name";
  Name.TypeName = "string";
  Name.Kind = TPropKind::String;
  Name.Get = [](const TObject& O) -> TPropValue { return Self(O).Name(); };
  Name.Set = [](TObject& O, const TPropValue& V) { Self(O).SetName(std::get<std::string>(V)); };
  Props.push_back(std::move(Name));

  TPropInfo Tag;
  Tag.Name = "Tag";
  Tag.TypeName = "Integer";
  Tag.Kind = TPropKind::Integer;
  Tag.Get = [](const TObject& O) -> TPropValue { return Self(O).Tag(); };
  Tag.Set = [](TObject& O, const TPropValue& V) { Self(O).SetTag(std::get<std::int32_t>(V)); };
  Tag.Default = TPropValue(std::int32_t{0});
  Props.push_back(std::move(Tag));

  return Props;
}

TComponent* CreateComponent(TComponent* AOwner) {
  return new TComponent(AOwner);
}

} // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Owned components go last to first. Each is taken off the list before it is destroyed, so
  // its own destructor finds no owner to leave.
  while (!FComponents.empty()) {
    TComponent* const Owned = FComponents.back();
    FComponents.pop_back();
    // With FOwner still set, the child's destructor would call RemoveComponent, which throws for a
    // component no longer listed.
    Owned->FOwner = nullptr;
    delete Owned;
  }
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  // With three components, 0 to 2 pass; -1 is refused before the cast could turn it into a huge
  // index.
  if (Index < 0 || Index >= ComponentCount())
    throw EComponentError("component index " + std::to_string(Index) + " out of range (count " +
                          std::to_string(ComponentCount()) + ")");
  return FComponents[static_cast<std::size_t>(Index)];
}

// Searches direct children only; among equal names the one inserted first wins.
TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (SameNameIgnoringCase(C->FName, AName)) return C;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent == nullptr) throw EComponentError("cannot insert a null component");
  if (AComponent->FOwner == this) return;
  // An owner destroys what it owns: a cycle would destroy a component twice.
  for (const TComponent* O = this; O != nullptr; O = O->FOwner)
    if (O == AComponent)
      throw EComponentError("a component cannot own itself or one of its owners");
  // Leaves the old owner only after every check has passed, so a refused insertion changes
  // nothing.
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

// Unlinks without deleting: the caller must then delete the component or give it a new owner.
void TComponent::RemoveComponent(TComponent* AComponent) {
  const auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (AComponent == nullptr || It == FComponents.end())
    throw EComponentError("cannot remove a component that this component does not own");
  FComponents.erase(It);
  AComponent->FOwner = nullptr;
}

const TClassInfo& TComponent::StaticClassInfo() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const TClassInfo Info("TComponent", &TObject::StaticClassInfo(), ComponentProperties(),
                               &CreateComponent);
  return Info;
}

const TClassInfo& TComponent::ClassInfo() const {
  return StaticClassInfo();
}

} // namespace zan::inline ZAN_RT_NS
