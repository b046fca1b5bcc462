#pragma once

// The core lives in the same namespace as the framework and the component: zan::ZAN_RT_NS. The
// plain library builds with the default tag; each package builds the core again with its
// runtime's tag (rt60, rt70), so that two packages loaded into one process keep their own core.
// The framework's Namespace.h defines the same default; the two must stay in step.
#ifndef ZAN_RT_NS
#define ZAN_RT_NS rt
#endif

// Marks a function the library uses internally: not exported from the shared library.
#if defined(__GNUC__)
#define ZAN_INTERNAL __attribute__((visibility("hidden")))
#else
#define ZAN_INTERNAL
#endif
