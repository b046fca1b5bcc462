/*
 * Gives every object its class name through the virtual ClassInfo, ending at a root description
 * without a parent.
 */
#include "Object.h"

#include "TypeInfo.h"

namespace zan::inline ZAN_RT_NS {

const TClassInfo& TObject::StaticClassInfo() {
  static const TClassInfo Info("TObject", nullptr);
  return Info;
}

const TClassInfo& TObject::ClassInfo() const {
  return StaticClassInfo();
}

std::string_view TObject::ClassName() const {
  return ClassInfo().Name();
}

} // namespace zan::inline ZAN_RT_NS
