#include "EntityNames.h"

#include "../framework/UnitCounter.h"

#include <cstdint>
#include <cstring>

namespace zan::inline ZAN_RT_NS {

namespace {

// The 100 names the system knows: the four of markup and the Latin-1 set, by code.
struct TEntitySeed {
  unsigned char Code;
  const char* Name;
};

constexpr TEntitySeed EntitySeeds[] = {
    {34, "quot"},    {38, "amp"},     {60, "lt"},      {62, "gt"},      {160, "nbsp"},
    {161, "iexcl"},  {162, "cent"},   {163, "pound"},  {164, "curren"}, {165, "yen"},
    {166, "brvbar"}, {167, "sect"},   {168, "uml"},    {169, "copy"},   {170, "ordf"},
    {171, "laquo"},  {172, "not"},    {173, "shy"},    {174, "reg"},    {175, "macr"},
    {176, "deg"},    {177, "plusmn"}, {178, "sup2"},   {179, "sup3"},   {180, "acute"},
    {181, "micro"},  {182, "para"},   {183, "middot"}, {184, "cedil"},  {185, "sup1"},
    {186, "ordm"},   {187, "raquo"},  {188, "frac14"}, {189, "frac12"}, {190, "frac34"},
    {191, "iquest"}, {192, "Agrave"}, {193, "Aacute"}, {194, "Acirc"},  {195, "Atilde"},
    {196, "Auml"},   {197, "Aring"},  {198, "AElig"},  {199, "Ccedil"}, {200, "Egrave"},
    {201, "Eacute"}, {202, "Ecirc"},  {203, "Euml"},   {204, "Igrave"}, {205, "Iacute"},
    {206, "Icirc"},  {207, "Iuml"},   {208, "ETH"},    {209, "Ntilde"}, {210, "Ograve"},
    {211, "Oacute"}, {212, "Ocirc"},  {213, "Otilde"}, {214, "Ouml"},   {215, "times"},
    {216, "Oslash"}, {217, "Ugrave"}, {218, "Uacute"}, {219, "Ucirc"},  {220, "Uuml"},
    {221, "Yacute"}, {222, "THORN"},  {223, "szlig"},  {224, "agrave"}, {225, "aacute"},
    {226, "acirc"},  {227, "atilde"}, {228, "auml"},   {229, "aring"},  {230, "aelig"},
    {231, "ccedil"}, {232, "egrave"}, {233, "eacute"}, {234, "ecirc"},  {235, "euml"},
    {236, "igrave"}, {237, "iacute"}, {238, "icirc"},  {239, "iuml"},   {240, "eth"},
    {241, "ntilde"}, {242, "ograve"}, {243, "oacute"}, {244, "ocirc"},  {245, "otilde"},
    {246, "ouml"},   {247, "divide"}, {248, "oslash"}, {249, "ugrave"}, {250, "uacute"},
    {251, "ucirc"},  {252, "uuml"},   {253, "yacute"}, {254, "thorn"},  {255, "yuml"},
};
static_assert(std::size(EntitySeeds) == 100);

// Every name is at most 8 bytes, so a name packs into one 64-bit key; the lookup is an open
// addressing table over those keys, built from EntityNames when the unit starts.
constexpr std::size_t MaxNameLength = 8;
constexpr std::size_t SlotCount = 256; // a power of two, well above 100 names

struct TSlot {
  std::uint64_t Key = 0; // 0: empty (no name packs to 0, names are not empty)
  int Code = -1;
};

std::array<std::string, 256> GEntityNames;
std::array<TSlot, SlotCount> GLookup;
TUnitCounter GQzRegCounter;

std::uint64_t PackName(std::string_view Name) noexcept {
  std::uint64_t Key = 0;
  std::memcpy(&Key, Name.data(), Name.size());
  return Key;
}

std::size_t SlotOf(std::uint64_t Key) noexcept {
  return static_cast<std::size_t>((Key * 0x9E3779B97F4A7C15ull) >> 56) & (SlotCount - 1);
}

void BuildTable() {
  for (std::string& Entry : GEntityNames) Entry.clear();
  for (const TEntitySeed& Seed : EntitySeeds) GEntityNames[Seed.Code] = Seed.Name;
  GLookup.fill(TSlot{});
  for (int Code = 0; Code < 256; ++Code) {
    const std::string& Name = GEntityNames[static_cast<std::size_t>(Code)];
    if (Name.empty()) continue;
    const std::uint64_t Key = PackName(Name);
    std::size_t Slot = SlotOf(Key);
    while (GLookup[Slot].Key != 0) Slot = (Slot + 1) & (SlotCount - 1);
    GLookup[Slot] = {Key, Code};
  }
}

void ReleaseTable() {
  for (std::string& Entry : GEntityNames) std::string().swap(Entry);
  GLookup.fill(TSlot{});
}

} // namespace

const std::array<std::string, 256>& EntityNames() noexcept {
  return GEntityNames;
}

int FindEntityCode(std::string_view Name) noexcept {
  if (Name.empty() || Name.size() > MaxNameLength) return -1;
  const std::uint64_t Key = PackName(Name);
  if (Key == 0) return -1; // only NUL bytes: no name, and the mark of an empty slot
  for (std::size_t Slot = SlotOf(Key);; Slot = (Slot + 1) & (SlotCount - 1)) {
    if (GLookup[Slot].Key == Key) {
      // A name holding NUL bytes could pack like a shorter one: confirm on the table.
      const int Code = GLookup[Slot].Code;
      return GEntityNames[static_cast<std::size_t>(Code)] == Name ? Code : -1;
    }
    if (GLookup[Slot].Key == 0) return -1;
  }
}

void QzRegInitialization() {
  if (GQzRegCounter.Initialize()) BuildTable();
}

void QzRegFinalization() {
  if (GQzRegCounter.Finalize()) ReleaseTable();
}

int QzRegStartCounter() noexcept {
  return GQzRegCounter.Value();
}

void EnsureQzRegStarted() {
#ifndef ZAN_PACKAGE_UNIT
  // A plain program has no unit table: the unit starts at first use and stops at exit.
  struct TAutoStart {
    TAutoStart() { QzRegInitialization(); }
    ~TAutoStart() { QzRegFinalization(); }
  };
  static TAutoStart AutoStart;
#endif
}

} // namespace zan::inline ZAN_RT_NS
