// The extension module zanhtml._zanhtml; the package zanhtml re-exports it.

#include "ScanBinding.h"

#include <pybind11/pybind11.h>

PYBIND11_MODULE(_zanhtml, M) {
  // Each function's docstring begins with its signature in Python's own form ("name(...)"
  // and "--"), which help() shows and inspect.signature (and mypy's stubtest) reads; the
  // one pybind11 would write names C++ types (data: handle).
  pybind11::options Options;
  Options.disable_function_signatures();
  M.doc() = "The zanhtml HTML scanner: scan(), Stream, Parser and WARC input.";
  M.attr("__version__") = ZANHTML_VERSION;
  zanpy::BindScan(M);
  zanpy::BindParser(M);
  zanpy::BindWarc(M);
  zanpy::BindSummary(M);
}
