#pragma once

#include "Event.h"
#include "Namespace.h"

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
  std::string Name;
  std::string TypeName; ///< "Boolean", "Integer", "string", "TStrings", "THtmlTokenEvent", ...
  TPropKind Kind = TPropKind::Integer;
  std::function<TPropValue(const TObject&)> Get;
  std::function<void(TObject&, const TPropValue&)> Set; // empty for a read-only property
  std::function<bool(const TObject&)> Stored;           // empty means always stored
  std::optional<TPropValue> Default;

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
  TClassInfo(std::string AName, const TClassInfo* AParent, std::vector<TPropInfo> AOwnProps = {},
             TComponentFactory AFactory = nullptr);

  [[nodiscard]] const std::string& Name() const noexcept { return FName; }
  [[nodiscard]] const TClassInfo* Parent() const noexcept { return FParent; }
  [[nodiscard]] const std::vector<TPropInfo>& OwnProperties() const noexcept { return FOwnProps; }
  [[nodiscard]] TComponentFactory Factory() const noexcept { return FFactory; }

  /// All published properties, inherited ones first, in the order of the type description.
  [[nodiscard]] std::vector<const TPropInfo*> PublishedProperties() const;
  [[nodiscard]] const TPropInfo* FindProperty(std::string_view AName) const;
  [[nodiscard]] bool InheritsFrom(const TClassInfo& Other) const noexcept;

private:
  std::string FName;
  const TClassInfo* FParent;
  std::vector<TPropInfo> FOwnProps;
  TComponentFactory FFactory;
};

} // namespace zan::inline ZAN_RT_NS
