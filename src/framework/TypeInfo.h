#pragma once

// Descriptions of published properties and classes, for streaming and the palette.

#include "../text/Namespace.h"
#include "Event.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zan::inline ZAN_RT_NS {

class TObject;
class TComponent;

/// Kinds of published property the framework streams.
enum class TPropKind : std::uint8_t { Boolean, Integer, String, Class, Method };

/// A property value as the form streaming and the property inspector see it.
using TPropValue = std::variant<bool, std::int32_t, std::string, TObject*, TMethod>;

/// One published property: its name, type, accessors, stored condition and declared default.
/// A form writer writes a property when Stored says so and its value differs from Default
/// (a property without a default is always written).
struct TPropInfo {
  /// The property's name.
  std::string Name;
  std::string TypeName; ///< "Boolean", "Integer", "string", "TStrings", "THtmlTokenEvent", ...
  /// The kind of value it holds.
  TPropKind Kind = TPropKind::Integer;
  /// Reads the value of an instance.
  std::function<TPropValue(const TObject&)> Get;
  std::function<void(TObject&, const TPropValue&)>
      Set;                                    ///< Writes the value; empty for a read-only property.
  std::function<bool(const TObject&)> Stored; ///< The stored condition; empty means always stored.
  /// The declared default; none means the property is always written.
  std::optional<TPropValue> Default;

  /// Whether the stored condition holds for this instance.
  [[nodiscard]] bool IsStored(const TObject& Instance) const { return !Stored || Stored(Instance); }
  /// True when a form writer has to write the property for this instance.
  [[nodiscard]] bool DiffersFromDefault(const TObject& Instance) const;
};

/// Creates an instance of a component class with the given owner: the virtual constructor.
using TComponentFactory = TComponent* (*)(TComponent* AOwner);

/// The type description of a class: its name, its parent's description, its own published
/// properties in declaration order, and its virtual constructor when it is a component class.
class TClassInfo {
public:
  /// Describes the class AName derived from AParent (null for the root class).
  TClassInfo(std::string AName, const TClassInfo* AParent, std::vector<TPropInfo> AOwnProps = {},
             TComponentFactory AFactory = nullptr);

  /// The class name.
  [[nodiscard]] const std::string& Name() const noexcept { return FName; }
  /// The parent class's description, or null for the root class.
  [[nodiscard]] const TClassInfo* Parent() const noexcept { return FParent; }
  /// The properties the class itself publishes, in declaration order.
  [[nodiscard]] const std::vector<TPropInfo>& OwnProperties() const noexcept { return FOwnProps; }
  /// The virtual constructor, or null when the class is not a component class.
  [[nodiscard]] TComponentFactory Factory() const noexcept { return FFactory; }

  /// All published properties, inherited ones first, in the order of the type description.
  [[nodiscard]] std::vector<const TPropInfo*> PublishedProperties() const;
  /// The published property of that name (inherited ones included), or null.
  [[nodiscard]] const TPropInfo* FindProperty(std::string_view AName) const;
  /// Whether the class is Other or derives from it.
  [[nodiscard]] bool InheritsFrom(const TClassInfo& Other) const noexcept;

private:
  std::string FName;
  const TClassInfo* FParent;
  std::vector<TPropInfo> FOwnProps;
  TComponentFactory FFactory;
};

} // namespace zan::inline ZAN_RT_NS
