# The versioned runtime libraries rtl60/vcl60 and rtl70/vcl70, built from one set of sources
# with a namespace tag of their own (rt60, rt70), so that both versions load into one process.
# Output files are named as the packages name them (rtl70.bpl, vcl70.bpl): ELF shared objects
# in ZAN_PACKAGE_OUTPUT_DIR that find each other through RPATH $ORIGIN.
include(${CMAKE_CURRENT_LIST_DIR}/Sources.cmake)

set(ZAN_PACKAGE_OUTPUT_DIR ${PROJECT_BINARY_DIR}/packages)

# The framework's own sources: components go to vcl, the rest (object base, type
# descriptions, strings) to rtl.
set(_zan_rtl_framework ${ZAN_FRAMEWORK_SOURCES})
list(FILTER _zan_rtl_framework EXCLUDE REGEX "/Component\\.cpp$")
set(_zan_vcl_framework ${ZAN_FRAMEWORK_SOURCES})
list(FILTER _zan_vcl_framework INCLUDE REGEX "/Component\\.cpp$")

function(zan_bpl_properties target)
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".bpl"
    LIBRARY_OUTPUT_DIRECTORY ${ZAN_PACKAGE_OUTPUT_DIR}
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  zan_link_no_undefined(${target})
  zan_set_warnings(${target})
endfunction()

# zan_add_runtime(70) defines rtl70, vcl70 and the interface target zan_abi70, which a
# consumer's own sources link to compile against that version's namespace.
function(zan_add_runtime version)
  add_library(zan_abi${version} INTERFACE)
  target_compile_definitions(zan_abi${version} INTERFACE
    ZAN_RT_NS=rt${version} ZAN_RT_VERSION=${version})
  target_include_directories(zan_abi${version} INTERFACE ${PROJECT_SOURCE_DIR}/src)

  add_library(rtl${version} SHARED ${_zan_rtl_framework} ${ZAN_RUNTIME_RTL_SOURCES})
  target_link_libraries(rtl${version} PRIVATE zan_abi${version} ${CMAKE_DL_LIBS})
  zan_bpl_properties(rtl${version})

  add_library(vcl${version} SHARED ${_zan_vcl_framework} ${ZAN_RUNTIME_VCL_SOURCES}
                                   ${ZAN_RUNTIME_HOST_SOURCES})
  target_link_libraries(vcl${version} PRIVATE zan_abi${version} PUBLIC rtl${version})
  zan_bpl_properties(vcl${version})
endfunction()

zan_add_runtime(60)
zan_add_runtime(70)
