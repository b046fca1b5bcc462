#include "Resources.h"

#include "ModuleList.h"

#include <algorithm>

namespace zan::inline ZAN_RT_NS {

namespace {

bool SameTextAscii(std::string_view A, std::string_view B) {
  auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return Upper(X) == Upper(Y); });
}

} // namespace

const TResource* FindResource(const std::vector<TResource>& Resources, std::string_view Type,
                              std::string_view Name, int Language) {
  for (const TResource& R : Resources)
    if (SameTextAscii(R.Type, Type) && SameTextAscii(R.Name, Name) &&
        (Language < 0 || R.Language == Language))
      return &R;
  return nullptr;
}

bool FindModuleResource(const TLibModule& Module, std::string_view Type, std::string_view Name,
                        TResource& Found, int Language) {
  if (Module.Resources.empty()) return false;
  // Lenient: a package the loader accepted is not refused its resources over a reserved
  // field or a name the resource compiler would not write.
  const auto All = ReadResourceSection(Module.Resources, TResourceCheck::Lenient);
  const TResource* R = FindResource(All, Type, Name, Language);
  if (R == nullptr) return false;
  Found = *R;
  return true;
}

} // namespace zan::inline ZAN_RT_NS
