/*
 * Holds the palette as one static list of pages whose entries pair a class with the module
 * instance it lives in. Registering checks the whole batch, then creates or finds the page and
 * adds the classes to it and to the class registry. Queries return copies of the pages, though the
 * class pointers in them still refer to the modules. A hook installed during static initialisation
 * removes a module's entries when its unloading is announced.
 */
#include "Palette.h"

#include "../Exceptions.h"
#include "ClassRegistry.h"
#include "ModuleList.h"

#include <algorithm>

namespace zan::inline ZAN_RT_NS {

namespace {

struct TPaletteEntry {
  const TClassInfo* Class;
  // Recorded at registration so that unloading can match entries without reading the class again.
  void* Instance;
};

struct TPageEntries {
  std::string Name;
  std::vector<TPaletteEntry> Entries;
};

std::vector<TPageEntries>& Pages() {
  static std::vector<TPageEntries> List;
  return List;
}

bool SameTextAscii(std::string_view A, std::string_view B) {
  auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  // The size test must come first, since std::equal reads as many characters from B as A has.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return Upper(X) == Upper(Y); });
}

TPalettePage ToPage(const TPageEntries& P) {
  TPalettePage Page{P.Name, {}};
  for (const auto& E : P.Entries) Page.Classes.push_back(E.Class);
  return Page;
}

// The package loader tells the palette and the class registry before a package goes.
const int UnloadHook = AddModuleUnloadProc([](void* Instance) {
  // Palette entries go first, then the registry's, both while the classes are still mapped.
  UnregisterModuleComponents(Instance);
  UnregisterModuleClasses(Instance);
});

} // namespace

void RegisterComponents(std::string_view Page, std::span<const TClassInfo* const> Classes) {
  if (Page.empty()) throw EComponentError("RegisterComponents: the page name is empty");
  for (const TClassInfo* C : Classes) {
    if (C == nullptr) throw EComponentError("RegisterComponents: a class is missing");
    // The same class registered again is accepted, which lets it appear on a second page; only a
    // different class under a known name is refused.
    if (const TClassInfo* Known = FindClass(C->Name()); Known != nullptr && Known != C)
      throw EComponentError("RegisterComponents: a class named " + C->Name() +
                            " is registered already");
  }
  auto& All = Pages();
  auto It = std::find_if(All.begin(), All.end(),
                         [&](const TPageEntries& P) { return SameTextAscii(P.Name, Page); });
  // The first registration fixes the spelling: a later "SAMPLES" joins an existing "Samples".
  if (It == All.end()) It = All.insert(All.end(), TPageEntries{std::string(Page), {}});
  for (const TClassInfo* C : Classes) {
    RegisterClass(*C);
    auto& Entries = It->Entries;
    if (std::none_of(Entries.begin(), Entries.end(),
                     [&](const TPaletteEntry& E) { return E.Class == C; }))
      Entries.push_back({C, InstanceOfAddress(C)});
  }
}

void RegisterComponents(std::string_view Page, std::initializer_list<const TClassInfo*> Classes) {
  RegisterComponents(Page, std::span<const TClassInfo* const>(Classes.begin(), Classes.size()));
}

std::vector<TPalettePage> PalettePages() {
  (void)UnloadHook;
  std::vector<TPalettePage> Result;
  for (const auto& P : Pages()) Result.push_back(ToPage(P));
  return Result;
}

TPalettePage FindPalettePage(std::string_view Name) {
  for (const auto& P : Pages())
    if (SameTextAscii(P.Name, Name)) return ToPage(P);
  // An empty Name marks the miss, as RegisterComponents refuses pages without a name.
  return {};
}

void UnregisterModuleComponents(void* Instance) {
  // Without this, null would match entries whose stored Instance is null.
  if (Instance == nullptr) return;
  auto& All = Pages();
  for (auto& P : All)
    std::erase_if(P.Entries, [&](const TPaletteEntry& E) { return E.Instance == Instance; });
  std::erase_if(All, [](const TPageEntries& P) { return P.Entries.empty(); });
}

// The class registry is left alone, so the classes stay registered there.
void ClearPalette() {
  Pages().clear();
}

} // namespace zan::inline ZAN_RT_NS
