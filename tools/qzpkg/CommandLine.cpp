/*
 * Finds --help or -h at any position in a subcommand's arguments and prints the usage once.
 */
#include "Commands.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

bool WantsHelp(const TArgs& Args, std::string_view Usage, std::ostream& Out) {
  for (const auto& A : Args)
    if (A == "--help" || A == "-h") {
      Out << Usage;
      return true;
    }
  return false;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
