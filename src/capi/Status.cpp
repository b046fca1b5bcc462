// The words of the C API's status codes and of the markup errors, and the version.

#include "zanhtml.h"

#include "core/ScanErrors.h"

extern "C" {

const char* zanhtml_status_text(int status) {
  switch (status) {
  case ZANHTML_OK: return "ok";
  case ZANHTML_STOPPED: return "stopped by a callback";
  case ZANHTML_OUT_OF_MEMORY: return "out of memory";
  case ZANHTML_BLOCK_TOO_LONG: return "a block longer than 2,147,483,646 bytes";
  case ZANHTML_MISUSE: return "misuse of the API";
  case ZANHTML_FAILED: return "internal failure";
  default: return "unknown status";
  }
}

const char* zanhtml_error_text(int error) {
  // The core's words are literals: their views end in a NUL.
  return zan::ScanErrorText(error).data();
}

const char* zanhtml_version(void) {
  return ZANHTML_VERSION;
}

} // extern "C"
