# The runtime layer: what the runtime libraries rtl and vcl add to the framework, split the way
# the versioned libraries split it. The plain library takes all of it (without the C host
# entry, which only the versioned vcl libraries carry).
set(_zan_rt_dir ${CMAKE_CURRENT_LIST_DIR})

# rtl: unit tables and their running, the module list, the package loader, resources. The
# package file formats (ResourceSection.h, PackageInfo.h, LittleEndian.h) are header only.
set(ZAN_RUNTIME_RTL_SOURCES
  ${_zan_rt_dir}/ModuleList.cpp
  ${_zan_rt_dir}/UnitTable.cpp
  ${_zan_rt_dir}/PackageLoader.cpp
  ${_zan_rt_dir}/Resources.cpp
  ${_zan_rt_dir}/SystemUnit.cpp)

# vcl: the class registry, the palette and form streaming.
set(ZAN_RUNTIME_VCL_SOURCES
  ${_zan_rt_dir}/ClassRegistry.cpp
  ${_zan_rt_dir}/Palette.cpp
  ${_zan_rt_dir}/FormStreaming.cpp)

set(ZAN_RUNTIME_HOST_SOURCES ${_zan_rt_dir}/RuntimeHost.cpp)

set(ZAN_RUNTIME_SOURCES ${ZAN_RUNTIME_RTL_SOURCES} ${ZAN_RUNTIME_VCL_SOURCES})

# The package file formats on their own, for the tools that read or write package files
# without the rest of the runtime (qzrc, qzpkg's reader). Header only; included from more than
# one place, hence the guard.
if(NOT TARGET zan_package_format)
  add_library(zan_package_format INTERFACE)
  target_include_directories(zan_package_format INTERFACE ${PROJECT_SOURCE_DIR}/src)
  target_compile_features(zan_package_format INTERFACE cxx_std_20)
endif()
