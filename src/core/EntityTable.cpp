#include "EntityTable.h"

#include <array>
#include <cstddef>
#include <cstdint>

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
// addressing table over those keys, built by the compiler.
constexpr std::size_t MaxNameLength = 8;
constexpr std::size_t SlotCount = 256; // a power of two, well above 100 names

struct TSlot {
  std::uint64_t Key = 0; // 0: empty (no name packs to 0, names are not empty)
  int Code = -1;
};

constexpr std::uint64_t PackName(std::string_view Name) noexcept {
  std::uint64_t Key = 0;
  for (std::size_t I = 0; I < Name.size(); ++I)
    Key |= std::uint64_t{static_cast<unsigned char>(Name[I])} << (8 * I);
  return Key;
}

constexpr std::size_t SlotOf(std::uint64_t Key) noexcept {
  return static_cast<std::size_t>((Key * 0x9E3779B97F4A7C15ull) >> 56) & (SlotCount - 1);
}

constexpr std::array<std::string_view, 256> BuildNames() {
  std::array<std::string_view, 256> Table{};
  for (const TEntitySeed& Seed : EntitySeeds) Table[Seed.Code] = Seed.Name;
  return Table;
}

constexpr std::array<std::string_view, 256> NamesByCode = BuildNames();

constexpr std::array<TSlot, SlotCount> BuildLookup() {
  std::array<TSlot, SlotCount> Table{};
  for (const TEntitySeed& Seed : EntitySeeds) {
    const std::uint64_t Key = PackName(Seed.Name);
    std::size_t Slot = SlotOf(Key);
    while (Table[Slot].Key != 0) Slot = (Slot + 1) & (SlotCount - 1);
    Table[Slot] = {Key, Seed.Code};
  }
  return Table;
}

constexpr std::array<TSlot, SlotCount> Lookup = BuildLookup();

constexpr bool EveryNameFitsAKey() {
  for (const TEntitySeed& Seed : EntitySeeds)
    if (std::string_view(Seed.Name).size() > MaxNameLength) return false;
  return true;
}
static_assert(EveryNameFitsAKey());

} // namespace

std::string_view EntityNameOf(unsigned char Code) noexcept {
  return NamesByCode[Code];
}

int FindEntityCode(std::string_view Name) noexcept {
  if (Name.empty() || Name.size() > MaxNameLength) return -1;
  const std::uint64_t Key = PackName(Name);
  if (Key == 0) return -1; // only NUL bytes: no name, and the mark of an empty slot
  for (std::size_t Slot = SlotOf(Key);; Slot = (Slot + 1) & (SlotCount - 1)) {
    if (Lookup[Slot].Key == Key) {
      // A name holding NUL bytes could pack like a shorter one: confirm on the table.
      const int Code = Lookup[Slot].Code;
      return NamesByCode[static_cast<std::size_t>(Code)] == Name ? Code : -1;
    }
    if (Lookup[Slot].Key == 0) return -1;
  }
}

} // namespace zan::inline ZAN_RT_NS
