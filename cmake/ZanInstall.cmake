# Install rules of the library: both libraries, the public headers, the exported CMake
# package `zanhtml` (targets zanhtml::zanhtml_text, zanhtml::zanhtml_core,
# zanhtml::zanhtml_framework, zanhtml::zanhtml and zanhtml::zanhtml_shared) and zanhtml.pc.
include(CMakePackageConfigHelpers)

set(ZAN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zanhtml)

install(TARGETS zanhtml_text zanhtml_core zanhtml_framework zanhtml zanhtml_shared
  EXPORT zanhtmlTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zanhtml_development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zanhtml_runtime
          NAMELINK_COMPONENT zanhtml_development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zanhtml_runtime)

# The headers include each other as "../framework/X.h", which holds in this layout too.
install(FILES ${ZAN_TEXT_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zanhtml/text COMPONENT zanhtml_development)
install(FILES ${ZAN_TEXT_DETAIL_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zanhtml/text/detail COMPONENT zanhtml_development)
install(FILES ${ZAN_CORE_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zanhtml/core COMPONENT zanhtml_development)
install(FILES ${ZAN_CORE_DETAIL_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zanhtml/core/detail COMPONENT zanhtml_development)
install(FILES ${ZAN_FRAMEWORK_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zanhtml/framework COMPONENT zanhtml_development)
install(FILES ${ZAN_PARSER_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zanhtml/parser COMPONENT zanhtml_development)
# The C API's header at the top, #include "zanhtml.h" (or <zanhtml.h>) with the same -I.
install(FILES ${ZAN_CAPI_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zanhtml COMPONENT zanhtml_development)

install(EXPORT zanhtmlTargets
  NAMESPACE zanhtml::
  DESTINATION ${ZAN_CMAKE_PACKAGE_DIR}
  COMPONENT zanhtml_development)

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/zanhtmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zanhtmlConfig.cmake
  INSTALL_DESTINATION ${ZAN_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/zanhtmlConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zanhtmlConfig.cmake
              ${PROJECT_BINARY_DIR}/zanhtmlConfigVersion.cmake
  DESTINATION ${ZAN_CMAKE_PACKAGE_DIR}
  COMPONENT zanhtml_development)

# pkg-config: the prefix is found from the .pc file's own place when the directories are
# relative, so the installed tree may be moved (and `cmake --install --prefix` works).
set(ZAN_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(ZAN_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZAN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZAN_PC_LIBDIR_VALUE "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH ZAN_PC_UP "/zan/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/zan")
  string(REGEX REPLACE "/$" "" ZAN_PC_UP "${ZAN_PC_UP}")
  set(ZAN_PC_PREFIX "\${pcfiledir}/${ZAN_PC_UP}")
  set(ZAN_PC_LIBDIR_VALUE "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZAN_PC_INCLUDEDIR_VALUE "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(ZAN_PC_INCLUDEDIR_VALUE "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(ZAN_PC_LIBS_PRIVATE "")
# The block search path the library was built with, as its headers must see it too.
set(ZAN_PC_CFLAGS_EXTRA "")
if(ZAN_SIMD_DEFINITION)
  set(ZAN_PC_CFLAGS_EXTRA " -D${ZAN_SIMD_DEFINITION}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zanhtml.pc.in ${PROJECT_BINARY_DIR}/zanhtml.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zanhtml.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT zanhtml_development)
