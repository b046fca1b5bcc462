/*
 * Acquires the buffer on construction, or throws before the destructor has anything to release.
 */
#include "Buffer.h"

#include <string>

namespace zanpy {

TByteView::TByteView(pybind11::handle Object, const char* What) {
  if (PyUnicode_Check(Object.ptr()))
    throw pybind11::type_error(std::string(What) +
                               " takes bytes, not str: encode the text first, for example "
                               "text.encode('utf-8')");
  // PyBUF_SIMPLE requests one contiguous block, as Bytes needs.
  if (PyObject_GetBuffer(Object.ptr(), &FView, PyBUF_SIMPLE) != 0)
    throw pybind11::error_already_set();
}

} // namespace zanpy
