/*
 * Keeps one list of class descriptions and searches it by name without regard to ASCII letter
 * case, so that a component can be built from its name through the class's factory. An entry
 * points to the description and does not copy it, so the description must outlive its
 * registration. The module handle stored beside it lets all classes of one module be dropped
 * together.
 */
#include "ClassRegistry.h"

#include "../Component.h"
#include "../Exceptions.h"
#include "../UnitCounter.h"
#include "FrameworkUnits.h"
#include "ModuleList.h"

#include <algorithm>

namespace zan::inline ZAN_RT_NS {

namespace {

struct TRegisteredClass {
  const TClassInfo* Class;
  void* Instance; // the module that holds the class's description
};

std::vector<TRegisteredClass>& Registry() {
  static std::vector<TRegisteredClass> List;
  return List;
}

// The sizes are compared first, because std::equal takes no end for B and would read past a
// shorter one.
bool SameTextAscii(std::string_view A, std::string_view B) {
  auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return Upper(X) == Upper(Y); });
}

// Two initializations take it from 0 to -2, and only the second finalization brings it back to 0
// and removes TComponent.
TUnitCounter ClassRegistryCounter;

} // namespace

// Names that differ only in letter case clash too, since FindClass ignores case.
void RegisterClass(const TClassInfo& AClass) {
  if (const TClassInfo* Known = FindClass(AClass.Name())) {
    if (Known == &AClass) return;
    throw EComponentError("A class named " + AClass.Name() + " is registered already");
  }
  Registry().push_back({&AClass, InstanceOfAddress(&AClass)});
}

void UnregisterClass(const TClassInfo& AClass) {
  auto& R = Registry();
  R.erase(std::remove_if(R.begin(), R.end(),
                         [&](const TRegisteredClass& C) { return C.Class == &AClass; }),
          R.end());
}

void UnregisterModuleClasses(void* Instance) {
  // Without this check a null handle would drop the entries whose own Instance is null.
  if (Instance == nullptr) return;
  auto& R = Registry();
  R.erase(std::remove_if(R.begin(), R.end(),
                         [&](const TRegisteredClass& C) { return C.Instance == Instance; }),
          R.end());
}

const TClassInfo* FindClass(std::string_view AName) noexcept {
  for (const auto& C : Registry())
    if (SameTextAscii(C.Class->Name(), AName)) return C.Class;
  return nullptr;
}

std::vector<const TClassInfo*> RegisteredClasses() {
  std::vector<const TClassInfo*> Result;
  for (const auto& C : Registry()) Result.push_back(C.Class);
  return Result;
}

TComponent* CreateComponentByClassName(std::string_view AName, TComponent* AOwner) {
  const TClassInfo* Class = FindClass(AName);
  if (Class == nullptr) throw EComponentError("Class " + std::string(AName) + " not found");
  if (Class->Factory() == nullptr || !Class->InheritsFrom(TComponent::StaticClassInfo()))
    throw EComponentError("Class " + Class->Name() + " is not a component class");
  return Class->Factory()(AOwner);
}

void ClassRegistryInitialization() {
  if (ClassRegistryCounter.Initialize()) RegisterClass(TComponent::StaticClassInfo());
}

void ClassRegistryFinalization() {
  if (ClassRegistryCounter.Finalize()) UnregisterClass(TComponent::StaticClassInfo());
}

int ClassRegistryStartCounter() noexcept {
  return ClassRegistryCounter.Value();
}

} // namespace zan::inline ZAN_RT_NS
