#pragma once

#include <pybind11/pybind11.h>

namespace zanpy {

// The metaclass of the module's classes: Python's own type, as for a class written in
// Python, so that type checkers and stub checks see ordinary classes (the module uses no
// static properties, which pybind11's own metaclass exists for).
inline pybind11::metaclass PlainType() {
  return pybind11::metaclass(reinterpret_cast<PyObject*>(&PyType_Type));
}

// zanhtml.scan and zanhtml.Stream.
void BindScan(pybind11::module_& M);
// zanhtml.Parser: the component with Python handlers.
void BindParser(pybind11::module_& M);
// zanhtml._zanhtml.summarize: event counts for the cluster tool.
void BindSummary(pybind11::module_& M);
// zanhtml.warc_documents and zanhtml.WarcError.
void BindWarc(pybind11::module_& M);

} // namespace zanpy
