// The registration procedure of the unit qzReg: the design-time host calls it once the
// package's units have started.

#include "../framework/runtime/Palette.h"
#include "../parser/ZanHtmlParser.h"

namespace zan::inline ZAN_RT_NS {

void Register() {
  RegisterComponents("Vorlund", {&TZanHtmlParser::StaticClassInfo()});
}

} // namespace zan::inline ZAN_RT_NS
