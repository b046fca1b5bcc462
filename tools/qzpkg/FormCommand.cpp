#include "Commands.h"
namespace zan::inline ZAN_RT_NS::pkgfile {
int RunForm(const TArgs&, std::ostream&) {
  throw Exception("form: not built yet");
}
} // namespace zan::inline ZAN_RT_NS::pkgfile
