# The fuzz targets, shared by fuzz/ (libFuzzer builds) and tests/reliability/ (the replay
# of their corpus as an ordinary test in every build).
#
#   ZAN_FUZZ_TARGETS             every target; each has its source file <target>.cpp here
#   ZAN_FUZZ_REGRESSION_TARGETS  the targets with inputs of past findings in regressions/<target>/

set(ZAN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# fuzz_package needs the package reader of tools/qzpkg, fuzz_warc the crawl reader; the
# others only the library.
set(zan_fuzz_all fuzz_scan fuzz_translate fuzz_lines fuzz_stringlist fuzz_package fuzz_form
                 fuzz_warc)

function(zan_fuzz_needs_reader target result)
  if(target STREQUAL "fuzz_package")
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

function(zan_fuzz_needs_warc target result)
  if(target STREQUAL "fuzz_warc")
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

set(ZAN_FUZZ_TARGETS ${zan_fuzz_all})
set(ZAN_FUZZ_REGRESSION_TARGETS fuzz_scan fuzz_translate)
