/*
 * Builds each exception's full message while it is constructed, and keeps the parts a handler may
 * want on their own, such as the offset, beside it.
 */
#include "WarcError.h"

#include <cstring>

namespace zan::warc {

EWarcIoError::EWarcIoError(const std::string& Path, int Error)
    : std::runtime_error("cannot read '" + Path + "': " + std::strerror(Error)), FPath(Path),
      FError(Error) {}

EWarcDamage::EWarcDamage(const std::string& Path, std::uint64_t Offset, const std::string& Reason)
    : std::runtime_error(Path + ": damaged record at offset " + std::to_string(Offset) + ": " +
                         Reason),
      FOffset(Offset), FReason(Reason) {}

} // namespace zan::warc
