#pragma once

// The units of the framework runtime, per version, in dependency order (each unit after the
// units it uses), System first. A package's unit table lists SysInit, then these, then its own
// units. A unit with start code of its own names its routines here; for the others the
// package supplies routines that only keep the unit's start counter.
//
// Version 7.0 has 56 units (System and 55 more), version 6.0 has 42 (System and 41 more).
// ZAN_RT_VERSION (60 or 70) picks the list of this runtime; the plain library takes 70.

#include "../../text/Namespace.h"
#include "UnitTable.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#ifndef ZAN_RT_VERSION
#define ZAN_RT_VERSION 70
#endif

namespace zan::inline ZAN_RT_NS {

// The runtime start of System: marks the runtime started (rtl).
void SystemInitialization();
void SystemFinalization();
[[nodiscard]] int SystemStartCounter() noexcept;
[[nodiscard]] bool IsRuntimeStarted() noexcept;

// ZanClassRegistry: registers the framework's own component class TComponent, so that a
// form can name it, and drops it again at the balancing stop (vcl).
void ClassRegistryInitialization();
void ClassRegistryFinalization();
[[nodiscard]] int ClassRegistryStartCounter() noexcept;

enum class TRuntimeLibrary : unsigned char { Rtl, Vcl };

struct TFrameworkUnit {
  std::string_view Name;
  TRuntimeLibrary Library = TRuntimeLibrary::Rtl;
  int SinceVersion = 60; // the first runtime version that has the unit
  // A flag rather than a null test of the routines: the address of a routine in another
  // library is no constant that the compiler may compare with null in every build mode.
  bool OwnStartCode = false;
  TUnitProc Initialization = nullptr; // null: no start code of its own
  TUnitProc Finalization = nullptr;
};

namespace framework_units {

using enum TRuntimeLibrary;

inline constexpr TFrameworkUnit All[] = {
    {"System", Rtl, 60, true, &SystemInitialization, &SystemFinalization},
    // rtl: platform, memory, errors, strings and conversions, files, modules and packages,
    // objects, type descriptions, lists and streams.
    {"ZanPlatformApi", Rtl, 60},
    {"ZanMemoryManager", Rtl, 60},
    {"ZanCharClasses", Rtl, 60},
    {"ZanRuntimeErrors", Rtl, 60},
    {"ZanErrorTexts", Rtl, 60},
    {"ZanExceptionClasses", Rtl, 60},
    {"ZanStringSupport", Rtl, 60},
    {"ZanIntegerConversion", Rtl, 60},
    {"ZanFloatConversion", Rtl, 60},
    {"ZanDateTimeSupport", Rtl, 60},
    {"ZanTextFormatting", Rtl, 60},
    {"ZanFileNames", Rtl, 60},
    {"ZanFileSystem", Rtl, 60},
    {"ZanUnitCounters", Rtl, 60},
    {"ZanModuleList", Rtl, 60},
    {"ZanResourceAccess", Rtl, 60},
    {"ZanPackageLoader", Rtl, 60},
    {"ZanObjectBase", Rtl, 60},
    {"ZanTypeDescriptions", Rtl, 60},
    {"ZanEventHandlers", Rtl, 60},
    {"ZanStreams", Rtl, 60},
    {"ZanStringLists", Rtl, 60},
    {"ZanObjectLists", Rtl, 60},
    {"ZanValueTypes", Rtl, 60},
    {"ZanMathSupport", Rtl, 60},
    {"ZanSyncPrimitives", Rtl, 70},
    {"ZanUtf8Text", Rtl, 70},
    {"ZanTextEncodings", Rtl, 70},
    {"ZanStringSearch", Rtl, 70},
    {"ZanFileMasks", Rtl, 70},
    {"ZanSettingsFiles", Rtl, 70},
    {"ZanHelpInterfaces", Rtl, 70},
    {"ZanGeometry", Rtl, 70},
    // vcl: components, the class registry, form streaming, graphics, windows and controls,
    // actions and the palette.
    {"ZanComponents", Vcl, 60},
    {"ZanClassRegistry", Vcl, 60, true, &ClassRegistryInitialization, &ClassRegistryFinalization},
    {"ZanFormStreaming", Vcl, 60},
    {"ZanColours", Vcl, 60},
    {"ZanFontsCore", Vcl, 60},
    {"ZanCanvas", Vcl, 60},
    {"ZanBitmapImages", Vcl, 60},
    {"ZanIconImages", Vcl, 60},
    {"ZanImageLists", Vcl, 60},
    {"ZanWindowHandles", Vcl, 60},
    {"ZanMessageQueue", Vcl, 60},
    {"ZanControlBase", Vcl, 60},
    {"ZanFormHost", Vcl, 60},
    {"ZanMenuModel", Vcl, 60},
    {"ZanActionLists", Vcl, 60},
    {"ZanComponentPalette", Vcl, 60},
    {"ZanVisualStyles", Vcl, 70},
    {"ZanScreenScaling", Vcl, 70},
    {"ZanHintWindows", Vcl, 70},
    {"ZanDockingSupport", Vcl, 70},
    {"ZanActionManagers", Vcl, 70},
    {"ZanClipboardAccess", Vcl, 70},
};

constexpr std::size_t CountFor(int Version) {
  std::size_t N = 0;
  for (const auto& U : All)
    if (U.SinceVersion <= Version) ++N;
  return N;
}

template <int Version> constexpr auto ListFor() {
  std::array<TFrameworkUnit, CountFor(Version)> List{};
  std::size_t N = 0;
  for (const auto& U : All)
    if (U.SinceVersion <= Version) List[N++] = U;
  return List;
}

} // namespace framework_units

// The framework units of this runtime version, in dependency order.
inline constexpr auto FrameworkUnits = framework_units::ListFor<ZAN_RT_VERSION>();
inline constexpr int RuntimeVersion = ZAN_RT_VERSION;

static_assert(framework_units::CountFor(70) == 56 && framework_units::CountFor(60) == 42);

} // namespace zan::inline ZAN_RT_NS
