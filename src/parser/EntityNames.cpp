/*
 * Ties a table of 256 names to a start counter: the counter's answer decides whether a start call
 * fills the table and whether a stop call empties it, while its sign alone switches named
 * references.
 */
#include "EntityNames.h"

#include "../core/EntityTable.h"
#include "../framework/UnitCounter.h"

namespace zan::inline ZAN_RT_NS {

namespace {

std::array<std::string, 256> GEntityNames;
TUnitCounter GQzRegCounter;

void FillTable() {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int Code = 0; Code < 256; ++Code)
    GEntityNames[static_cast<std::size_t>(Code)] = EntityNameOf(static_cast<unsigned char>(Code));
}

void ReleaseTable() {
  // Swapping with a temporary gives up each string's storage, which clear() may keep.
  for (std::string& Entry : GEntityNames) std::string().swap(Entry);
}

} // namespace

const std::array<std::string, 256>& EntityNames() noexcept {
  return GEntityNames;
}

void QzRegInitialization() {
  if (GQzRegCounter.Initialize()) FillTable();
}

void QzRegFinalization() {
  if (GQzRegCounter.Finalize()) ReleaseTable();
}

int QzRegStartCounter() noexcept {
  return GQzRegCounter.Value();
}

TNamedReferences QzRegNamedReferences() noexcept {
  return GQzRegCounter.Value() < 0 ? TNamedReferences::Decoded : TNamedReferences::Kept;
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
