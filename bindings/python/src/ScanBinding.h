#pragma once

#include <pybind11/pybind11.h>

namespace zanpy {

// zanhtml.scan and zanhtml.Stream.
void BindScan(pybind11::module_& M);
// zanhtml.Parser: the component with Python handlers.
void BindParser(pybind11::module_& M);
// zanhtml._zanhtml.summarize: event counts for the cluster tool.
void BindSummary(pybind11::module_& M);
// zanhtml.warc_documents and zanhtml.WarcError.
void BindWarc(pybind11::module_& M);

} // namespace zanpy
