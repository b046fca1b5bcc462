#pragma once

// Components: objects with an owner that destroys them, a name and a tag.

#include "../text/Namespace.h"
#include "Object.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

/// A component: owned by another component or by nobody. An owner keeps the list of the
/// components it owns and destroys them when it is destroyed; a component destroyed first
/// leaves its owner's list. Published: Name and Tag.
class TComponent : public TObject {
public:
  /// A component owned by AOwner (which then destroys it), or by nobody.
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;

  /// The owner, or null.
  [[nodiscard]] TComponent* Owner() const noexcept { return FOwner; }
  /// The number of components this one owns.
  [[nodiscard]] int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
  /// Throws EComponentError when Index is out of range.
  [[nodiscard]] TComponent* Components(int Index) const;
  /// The owned component of that name, compared ASCII case-insensitively as identifiers are;
  /// null for an empty name or when none matches.
  [[nodiscard]] TComponent* FindComponent(std::string_view AName) const;

  /// The published Name.
  [[nodiscard]] const std::string& Name() const noexcept { return FName; }
  /// Sets Name; no check that owned names are unique.
  void SetName(std::string AName) { FName = std::move(AName); }
  /// The published Tag, an integer for the application's use.
  [[nodiscard]] std::int32_t Tag() const noexcept { return FTag; }
  /// Sets Tag.
  void SetTag(std::int32_t ATag) noexcept { FTag = ATag; }

  /// Takes over a component from its current owner (or from none). Throws EComponentError for
  /// a null component and for one that would come to own this component (directly or not).
  void InsertComponent(TComponent* AComponent);
  /// Releases an owned component, which then has no owner; throws EComponentError when this
  /// component does not own it.
  void RemoveComponent(TComponent* AComponent);

  [[nodiscard]] const TClassInfo& ClassInfo() const override;
  /// The type description of TComponent.
  static const TClassInfo& StaticClassInfo();

private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::string FName;
  std::int32_t FTag = 0;
};

} // namespace zan::inline ZAN_RT_NS
