#pragma once

// The bytes of a Python object that exports a buffer (bytes, bytearray, memoryview, ...),
// held for as long as the view lives. A str is refused: its bytes depend on an encoding.

#include <pybind11/pybind11.h>

#include <string_view>

namespace zanpy {

class TByteView {
public:
  // What names the call in the error ("scan()", "feed()").
  TByteView(pybind11::handle Object, const char* What);
  ~TByteView() { PyBuffer_Release(&FView); }
  TByteView(const TByteView&) = delete;
  TByteView& operator=(const TByteView&) = delete;

  [[nodiscard]] std::string_view Bytes() const noexcept {
    return {static_cast<const char*>(FView.buf), static_cast<std::size_t>(FView.len)};
  }

private:
  Py_buffer FView{};
};

} // namespace zanpy
