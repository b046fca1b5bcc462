#pragma once

// The exceptions the framework and the component raise.

#include "../text/Namespace.h"

#include <stdexcept>
#include <string>

namespace zan::inline ZAN_RT_NS {

/// Base of every exception the framework and the component raise.
class Exception : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// A list index out of range, or an operation a list does not support.
class EStringListError : public Exception {
public:
  using Exception::Exception;
};

/// An assignment from no object, or from an object of an unsuitable class.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

/// A file that could not be opened; the message names the path and the system's reason.
class EFOpenError : public Exception {
public:
  using Exception::Exception;
};

/// A stream or file that failed while it was read.
class EReadError : public Exception {
public:
  using Exception::Exception;
};

} // namespace zan::inline ZAN_RT_NS

namespace zan::inline ZAN_RT_NS {

/// A component operation on an index or object that does not exist.
class EComponentError : public Exception {
public:
  using Exception::Exception;
};

} // namespace zan::inline ZAN_RT_NS
