# Driver of the install test (cmake -P): install, consume with find_package, consume with
# pkg-config, run every consumer. Each step fails the test with its output.

function(zan_run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${step} failed (${rc}):\n${ARGN}\n${out}\n${err}")
  endif()
  message(STATUS "${step}: ok")
  set(ZAN_LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${ZAN_WORK_DIR}/prefix)
set(consumer_build ${ZAN_WORK_DIR}/consumer-build)
file(REMOVE_RECURSE ${ZAN_WORK_DIR})
file(MAKE_DIRECTORY ${ZAN_WORK_DIR})

if(ZAN_CONFIG STREQUAL "")
  set(ZAN_CONFIG Release)
endif()

zan_run("install" ${CMAKE_COMMAND} --install ${ZAN_BUILD_DIR} --prefix ${prefix}
        --config ${ZAN_CONFIG})

# The installed headers are exactly those listed in installed-headers.txt, and the libraries
# those below: a header or a library added or dropped shows here.
file(GLOB_RECURSE installed_headers RELATIVE ${prefix} ${prefix}/include/*)
list(SORT installed_headers)
file(STRINGS ${ZAN_INSTALL_LIST} expected_headers)
list(SORT expected_headers)
if(NOT installed_headers STREQUAL expected_headers)
  set(extra ${installed_headers})
  list(REMOVE_ITEM extra ${expected_headers})
  set(missing ${expected_headers})
  list(REMOVE_ITEM missing ${installed_headers})
  message(FATAL_ERROR "installed headers differ from installed-headers.txt:\n"
                      "  not listed: ${extra}\n  not installed: ${missing}")
endif()
list(LENGTH installed_headers header_count)
message(STATUS "installed headers: the ${header_count} listed")
foreach(lib libzanhtml.a libzanhtml_framework.a libzanhtml_core.a libzanhtml.so)
  file(GLOB_RECURSE found ${prefix}/${lib})
  if(NOT found)
    message(FATAL_ERROR "${lib} is not installed")
  endif()
endforeach()
foreach(lib libzanhtml_runtime.a libzanhtml_warc.a)
  file(GLOB_RECURSE found ${prefix}/${lib})
  if(found)
    message(FATAL_ERROR "${lib} is installed")
  endif()
endforeach()

# The library's internals stay out of the installed tree.
if(NOT EXISTS ${prefix}/include/zanhtml/zanhtml.h)
  message(FATAL_ERROR "the C API's header zanhtml.h is not installed")
endif()
foreach(internal core/EntityTable.h parser/EntityNames.h)
  if(EXISTS ${prefix}/include/zanhtml/${internal})
    message(FATAL_ERROR "the internal header ${internal} is installed")
  endif()
endforeach()
# ... and out of the shared library's exports.
find_program(ZAN_NM nm)
file(GLOB_RECURSE shared_libs ${prefix}/libzanhtml.so)
if(ZAN_NM AND shared_libs)
  list(GET shared_libs 0 shared_lib)
  zan_run("list the exports" ${ZAN_NM} -DC --defined-only ${shared_lib})
  foreach(internal FindEntityCode EntityNameOf EntityNames QzRegInitialization
                   QzRegFinalization QzRegStartCounter EnsureQzRegStarted)
    if(ZAN_LAST_OUTPUT MATCHES "::${internal}[^A-Za-z0-9_]")
      message(FATAL_ERROR "libzanhtml.so exports ${internal}")
    endif()
  endforeach()
  message(STATUS "internals not exported: ok")
  # The component carries no package loader: neither library asks for dlopen.
  file(GLOB_RECURSE static_libs ${prefix}/libzanhtml.a)
  list(GET static_libs 0 static_lib)
  foreach(lib ${static_lib} ${shared_lib})
    zan_run("list what ${lib} needs" ${ZAN_NM} -u ${lib})
    if(ZAN_LAST_OUTPUT MATCHES "dlopen")
      message(FATAL_ERROR "${lib} needs dlopen: the package loader is linked in")
    endif()
  endforeach()
  message(STATUS "no package loader in the component: ok")
endif()

zan_run("configure the consumer" ${CMAKE_COMMAND} -S ${ZAN_CONSUMER_SOURCE} -B ${consumer_build}
        -G ${ZAN_GENERATOR}
        -DCMAKE_BUILD_TYPE=${ZAN_CONFIG}
        -DCMAKE_CXX_COMPILER=${ZAN_CXX_COMPILER}
        -DCMAKE_CXX_FLAGS=${ZAN_CONSUMER_FLAGS}
        -DCMAKE_C_COMPILER=${ZAN_C_COMPILER}
        -DCMAKE_C_FLAGS=${ZAN_CONSUMER_FLAGS}
        -DZAN_C_LINK_WITH_CXX=${ZAN_C_LINK_WITH_CXX}
        -DCMAKE_PREFIX_PATH=${prefix})
zan_run("build the consumer" ${CMAKE_COMMAND} --build ${consumer_build} --config ${ZAN_CONFIG})

foreach(exe app app_shared consumer_c)
  file(GLOB_RECURSE found ${consumer_build}/${exe} ${consumer_build}/*/${exe})
  list(GET found 0 path)
  zan_run("run ${exe}" ${path})
endforeach()

# The same program built by hand from what zanhtml.pc says.
if(ZAN_PKG_CONFIG)
  file(GLOB_RECURSE pc_files ${prefix}/zanhtml.pc)
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir ${pc_file} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  zan_run("pkg-config --cflags" ${ZAN_PKG_CONFIG} --cflags zanhtml)
  string(STRIP "${ZAN_LAST_OUTPUT}" cflags)
  zan_run("pkg-config --libs" ${ZAN_PKG_CONFIG} --libs zanhtml)
  string(STRIP "${ZAN_LAST_OUTPUT}" libs)
  zan_run("pkg-config --variable=libdir" ${ZAN_PKG_CONFIG} --variable=libdir zanhtml)
  string(STRIP "${ZAN_LAST_OUTPUT}" libdir)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  separate_arguments(extra UNIX_COMMAND "${ZAN_CONSUMER_FLAGS}")
  set(exe ${ZAN_WORK_DIR}/consumer_pkgconfig)
  zan_run("compile with pkg-config" ${ZAN_CXX_COMPILER} -std=c++20 ${extra} ${cflags}
          ${ZAN_CONSUMER_SOURCE}/main.cpp -o ${exe} ${libs} -Wl,-rpath,${libdir})
  zan_run("run consumer_pkgconfig" ${exe})
  # The C API from C, as strict as C99 gets.
  set(exe_c ${ZAN_WORK_DIR}/consumer_c_pkgconfig)
  set(c_linker ${ZAN_C_COMPILER})
  if(ZAN_C_LINK_WITH_CXX)
    set(c_linker ${ZAN_CXX_COMPILER}) # a sanitizer build, as in the CMake consumer
  endif()
  zan_run("compile C with pkg-config" ${ZAN_C_COMPILER} -std=c99 -pedantic -Werror -Wall -Wextra
          ${extra} ${cflags} -c ${ZAN_CONSUMER_SOURCE}/main.c -o ${exe_c}.o)
  zan_run("link C with pkg-config" ${c_linker} ${extra} ${exe_c}.o -o ${exe_c} ${libs}
          -Wl,-rpath,${libdir})
  zan_run("run consumer_c_pkgconfig" ${exe_c})
else()
  message(STATUS "pkg-config not found: the pkg-config build is skipped")
endif()
