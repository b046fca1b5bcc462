/*
 * Counts the starts and stops of the System unit and keeps a started flag, which changes only when
 * the counter's Initialize or Finalize returns true.
 */
#include "FrameworkUnits.h"

#include "../UnitCounter.h"

namespace zan::inline ZAN_RT_NS {

namespace {
TUnitCounter SystemCounter;
bool RuntimeStarted = false;
} // namespace

void SystemInitialization() {
  if (SystemCounter.Initialize()) RuntimeStarted = true;
}

void SystemFinalization() {
  if (SystemCounter.Finalize()) RuntimeStarted = false;
}

int SystemStartCounter() noexcept {
  return SystemCounter.Value();
}
bool IsRuntimeStarted() noexcept {
  return RuntimeStarted;
}

} // namespace zan::inline ZAN_RT_NS
