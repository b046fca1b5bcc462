#pragma once

// The test host of each runtime version: compiled once per version (PackageVersionTest.cpp
// with zan_abi60 / zan_abi70), so that one process drives both runtimes side by side.

#include <string>
#include <vector>

#define ZAN_DECLARE_TEST_HOST(Tag)                                                                 \
  namespace zan::Tag::testhost {                                                                   \
  void* Load(const std::string& FileName);                                                         \
  int Register(void* Package);                                                                     \
  void Unload(void* Package);                                                                      \
  std::vector<std::string> PageClasses(const std::string& Page);                                   \
  std::vector<std::string> ModuleUnitNames();                                                      \
  /* Creates a TZanHtmlParser through the class registry, sets Content and every handler   */      \
  /* through its published properties, parses and returns the events in order.           */        \
  std::vector<std::string> ParseByClassName(const std::vector<std::string>& Lines);                \
  }

ZAN_DECLARE_TEST_HOST(rt60)
ZAN_DECLARE_TEST_HOST(rt70)
