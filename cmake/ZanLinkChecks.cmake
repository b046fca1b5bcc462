# zan_link_no_undefined(target): a shared library whose symbols must all be defined at link
# time, so that a missing one fails here and not in the program that loads it.
#
# Left out when the build is instrumented by a sanitizer: clang links its sanitizer runtimes
# into executables only, so a shared library has their symbols undefined until it is loaded.
set(_zan_all_flags "${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")
if(CMAKE_BUILD_TYPE)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _zan_build_type)
  string(APPEND _zan_all_flags " ${CMAKE_CXX_FLAGS_${_zan_build_type}}")
endif()
set(ZAN_SANITIZED_BUILD OFF)
if(ZAN_SANITIZE OR _zan_all_flags MATCHES "-fsanitize=")
  set(ZAN_SANITIZED_BUILD ON)
endif()

function(zan_link_no_undefined target)
  if(NOT ZAN_SANITIZED_BUILD)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()

# zan_link_c_program(target): a C program that links the library. In a sanitizer build it is
# linked by the C++ driver: the library's C++ code needs the sanitizers' C++ parts (clang's C
# driver links its UBSan runtime without the dynamic type checks).
function(zan_link_c_program target)
  if(ZAN_SANITIZED_BUILD)
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  endif()
endfunction()
