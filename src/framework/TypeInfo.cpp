#include "TypeInfo.h"

#include <utility>

namespace zan::inline ZAN_RT_NS {

bool TPropInfo::DiffersFromDefault(const TObject& Instance) const {
  // Without a declared default, or without a way to read the value, the property is written.
  if (!Default || !Get) return true;
  return Get(Instance) != *Default;
}

TClassInfo::TClassInfo(std::string AName, const TClassInfo* AParent,
                       std::vector<TPropInfo> AOwnProps, TComponentFactory AFactory)
    : FName(std::move(AName)), FParent(AParent), FOwnProps(std::move(AOwnProps)),
      FFactory(AFactory) {}

std::vector<const TPropInfo*> TClassInfo::PublishedProperties() const {
  std::vector<const TPropInfo*> Result =
      FParent != nullptr ? FParent->PublishedProperties() : std::vector<const TPropInfo*>{};
  Result.reserve(Result.size() + FOwnProps.size());
  for (const TPropInfo& P : FOwnProps) Result.push_back(&P);
  return Result;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view AName) const {
  // The most derived class first, so that a redeclared property hides the inherited one.
  for (const TClassInfo* C = this; C != nullptr; C = C->FParent)
    for (const TPropInfo& P : C->FOwnProps)
      if (P.Name == AName) return &P;
  return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& Other) const noexcept {
  for (const TClassInfo* C = this; C != nullptr; C = C->FParent)
    if (C == &Other) return true;
  return false;
}

} // namespace zan::inline ZAN_RT_NS
