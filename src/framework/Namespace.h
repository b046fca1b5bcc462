#pragma once

// Everything of the framework and the component lives in zan::ZAN_RT_NS. The plain library
// builds with the default tag; the runtime libraries and packages build the same sources once
// per runtime version (rt60, rt70), so that both versions can be loaded into one process
// without their symbols resolving to each other. Code names the types as zan::TComponent.
#ifndef ZAN_RT_NS
#define ZAN_RT_NS rt
#endif
