#pragma once

// The subcommands of qzpkg. Each takes its arguments (after the subcommand's name), writes
// its output to Out and returns the exit status; a failure throws zan::Exception (exit 1),
// a wrong command line throws EUsageError (exit 2).

#include "framework/Exceptions.h"
#include "text/Namespace.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

class EUsageError : public Exception {
public:
  using Exception::Exception;
};

using TArgs = std::vector<std::string>;

// True (and the subcommand's usage printed to Out) when Args asks for help.
[[nodiscard]] bool WantsHelp(const TArgs& Args, std::string_view Usage, std::ostream& Out);

int RunInfo(const TArgs& Args, std::ostream& Out);
int RunResources(const TArgs& Args, std::ostream& Out);
int RunExtract(const TArgs& Args, std::ostream& Out);
int RunPalette(const TArgs& Args, std::ostream& Out);
int RunForm(const TArgs& Args, std::ostream& Out);

} // namespace zan::inline ZAN_RT_NS::pkgfile
