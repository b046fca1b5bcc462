/*
 * Composes the what() text of each failure when the exception is built and stores its parts for
 * the accessors, so a handler need not parse the message.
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

// The unnamed int only tells this overload, which takes the finished message, from the public one
// that composes it.
EWarcDamage::EWarcDamage(const std::string& Message, std::uint64_t Offset, std::string Reason, int)
    : std::runtime_error(Message), FOffset(Offset), FReason(std::move(Reason)) {}

EWarcBodyError::EWarcBodyError(const std::string& Path, std::uint64_t Offset,
                               const std::string& Uri, const std::string& Reason)
    : EWarcDamage(Path + ": " + Uri + ": " + Reason, Offset, Reason, 0), FUri(Uri) {}

} // namespace zan::warc
