#pragma once

// The namespace tag of every layer, defined once: the text layer, the core, the framework and
// the component all live in zan::ZAN_RT_NS. The plain library builds with the default tag; the
// runtime libraries and packages build the same sources once per runtime version (rt60, rt70),
// so that both versions load into one process without their symbols resolving to each other.
// Code names the types as zan::TComponent.
#ifndef ZAN_RT_NS
#define ZAN_RT_NS rt
#endif

// Marks a function the library uses internally: not exported from the shared library.
#if defined(__GNUC__)
#define ZAN_INTERNAL __attribute__((visibility("hidden")))
#else
#define ZAN_INTERNAL
#endif
