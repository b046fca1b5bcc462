# ZAN_SIMD picks the body of the scanner's sixteen-byte block searches:
#   auto    SSE2 on x86-64, NEON on AArch64, plain C++ elsewhere
#   sse2    SSE2 (x86-64 only)
#   neon    NEON (AArch64 only)
#   scalar  plain C++ on any processor
# Every choice gives the same scan; the tests of each build check it against the plain loops.
set(ZAN_SIMD auto CACHE STRING "Block search path: auto, sse2, neon or scalar")
set_property(CACHE ZAN_SIMD PROPERTY STRINGS auto sse2 neon scalar)

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _zan_cpu)
set(_zan_x86_64 OFF)
set(_zan_aarch64 OFF)
if(_zan_cpu MATCHES "^(x86_64|amd64)$")
  set(_zan_x86_64 ON)
elseif(_zan_cpu MATCHES "^(aarch64|arm64)$")
  set(_zan_aarch64 ON)
endif()

# The macro is also an interface definition of the installed libraries (src/CMakeLists.txt):
# a program that includes the scanner headers compiles them the way the library did.
set(ZAN_SIMD_DEFINITION "")
if(ZAN_SIMD STREQUAL "auto")
  # The headers choose by the compiler's target macros.
elseif(ZAN_SIMD STREQUAL "sse2")
  if(NOT _zan_x86_64)
    message(FATAL_ERROR "ZAN_SIMD=sse2 needs an x86-64 target, not ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(ZAN_SIMD_DEFINITION ZAN_SIMD_SSE2=1)
elseif(ZAN_SIMD STREQUAL "neon")
  if(NOT _zan_aarch64)
    message(FATAL_ERROR "ZAN_SIMD=neon needs an AArch64 target, not ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(ZAN_SIMD_DEFINITION ZAN_SIMD_NEON=1)
elseif(ZAN_SIMD STREQUAL "scalar")
  set(ZAN_SIMD_DEFINITION ZAN_SIMD_SCALAR=1)
else()
  message(FATAL_ERROR "ZAN_SIMD is '${ZAN_SIMD}'; expected auto, sse2, neon or scalar")
endif()
if(ZAN_SIMD_DEFINITION)
  add_compile_definitions(${ZAN_SIMD_DEFINITION})
endif()
message(STATUS "zanhtml: block searches: ${ZAN_SIMD}")
