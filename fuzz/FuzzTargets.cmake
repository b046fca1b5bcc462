# The fuzz targets, shared by fuzz/ (libFuzzer builds) and tests/reliability/ (the replay
# of their corpus as an ordinary test in every build).
#
#   zan_fuzz_sources(<target>)   the sources of one target, in ZAN_FUZZ_SOURCES
#   zan_fuzz_targets             the targets whose sources are all present

set(ZAN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# Targets that need the package reader are listed only when it is built.
set(zan_fuzz_all fuzz_scan fuzz_translate fuzz_lines fuzz_stringlist fuzz_package fuzz_form)

function(zan_fuzz_needs_reader target result)
  if(target STREQUAL "fuzz_package")
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

# The targets whose source file exists.
set(ZAN_FUZZ_TARGETS "")
foreach(t ${zan_fuzz_all})
  if(EXISTS ${ZAN_FUZZ_DIR}/${t}.cpp)
    list(APPEND ZAN_FUZZ_TARGETS ${t})
  endif()
endforeach()
