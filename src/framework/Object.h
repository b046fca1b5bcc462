#pragma once

// The root of every framework class.

#include "../text/Namespace.h"

#include <string_view>

namespace zan::inline ZAN_RT_NS {

class TClassInfo;

/// Root of every framework class: identity only, never copied, always destroyed through a
/// virtual destructor.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  /// Type description of the dynamic class: its name and its published properties.
  [[nodiscard]] virtual const TClassInfo& ClassInfo() const;
  /// The name of the dynamic class, as its type description gives it.
  [[nodiscard]] std::string_view ClassName() const;

  /// The type description of TObject itself.
  static const TClassInfo& StaticClassInfo();
};

} // namespace zan::inline ZAN_RT_NS
