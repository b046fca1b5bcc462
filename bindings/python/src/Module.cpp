// The extension module zanhtml._zanhtml; the package zanhtml re-exports it.

#include "ScanBinding.h"

#include <pybind11/pybind11.h>

PYBIND11_MODULE(_zanhtml, M) {
  M.doc() = "The zanhtml HTML scanner: scan(), Stream, Parser and WARC input.";
  M.attr("__version__") = ZANHTML_VERSION;
  zanpy::BindScan(M);
  zanpy::BindParser(M);
  zanpy::BindWarc(M);
  zanpy::BindSummary(M);
}
