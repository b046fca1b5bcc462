#pragma once

// The test host of each runtime version: compiled once per version (PackageVersionTest.cpp
// with zan_abi60 / zan_abi70), so that one process drives both runtimes side by side.

#include <string>
#include <vector>

#define ZAN_TEST_HOST_FUNCTIONS                                                                    \
  void* Load(const std::string& FileName);                                                         \
  int Register(void* Package);                                                                     \
  void Unload(void* Package);                                                                      \
  std::vector<std::string> PageClasses(const std::string& Page);                                   \
  std::vector<std::string> ModuleUnitNames();                                                      \
  /* Creates a TZanHtmlParser through the class registry, sets Content and every handler   */      \
  /* through its published properties, parses and returns the events in order.           */        \
  std::vector<std::string> ParseByClassName(const std::vector<std::string>& Lines);

#if defined(ZAN_RT_VERSION)
// Compiled for one version, whose namespace the framework headers opened as inline.
namespace zan::inline ZAN_RT_NS::testhost {
ZAN_TEST_HOST_FUNCTIONS
}
#else
namespace zan::rt60::testhost {
ZAN_TEST_HOST_FUNCTIONS
}
namespace zan::rt70::testhost {
ZAN_TEST_HOST_FUNCTIONS
}
#endif
