#include "Commands.h"
namespace zan::inline ZAN_RT_NS::pkgfile {
int RunPalette(const TArgs&, std::ostream&) {
  throw Exception("palette: not built yet");
}
} // namespace zan::inline ZAN_RT_NS::pkgfile
