#pragma once

// The error every package file decoder raises: the file, or a resource inside it, is not what
// it claims to be (truncated, an offset or size outside its bounds, a bad magic number). The
// message says which structure failed and where.

#include "framework/Exceptions.h"
#include "text/Namespace.h"

#include <cstdint>
#include <string>

namespace zan::inline ZAN_RT_NS::pkgfile {

class EPackageFormatError : public Exception {
public:
  using Exception::Exception;
};

// "0x1f": offsets and sizes in messages.
[[nodiscard]] std::string HexNumber(std::uint64_t Value);

} // namespace zan::inline ZAN_RT_NS::pkgfile
