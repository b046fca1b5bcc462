#pragma once

// Compile-time checks that the declaration texts of the exported type descriptions
// (ExportedTypes.h) state what the unit declares: the parameter types of an event type, the
// number of values of an enumeration, the parent of a class. A changed declaration with an
// old text fails to compile. Parameter and value names are not part of a C++ type; they are
// the texts' own.

#include "../framework/Event.h"
#include "../text/Namespace.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

class TObject;
class TComponent;
class TStringList;

// How a declaration text spells a type. A type without a spelling here stops the check at
// compile time: add it when an exported declaration starts to use it.
template <class T> struct TDeclarationSpelling;
template <> struct TDeclarationSpelling<TObject*> {
  static constexpr std::string_view Text = "TObject*";
};
template <> struct TDeclarationSpelling<TComponent> {
  static constexpr std::string_view Text = "TComponent";
};
template <> struct TDeclarationSpelling<TStringList*> {
  static constexpr std::string_view Text = "TStringList*";
};
template <> struct TDeclarationSpelling<std::int32_t> {
  static constexpr std::string_view Text = "std::int32_t";
};
template <> struct TDeclarationSpelling<bool&> {
  static constexpr std::string_view Text = "bool&";
};
template <> struct TDeclarationSpelling<std::string> {
  static constexpr std::string_view Text = "std::string";
};

namespace declaration_text_detail {

constexpr std::string_view Trim(std::string_view S) {
  while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
  while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
  return S;
}

// "TObject* Sender" -> "TObject*": the parameter without its name.
constexpr std::string_view TypeOfParameter(std::string_view Parameter) {
  Parameter = Trim(Parameter);
  const std::size_t Space = Parameter.rfind(' ');
  return Space == std::string_view::npos ? std::string_view() : Trim(Parameter.substr(0, Space));
}

// The I-th comma-separated part of List, or a null view past the last.
constexpr std::string_view Part(std::string_view List, std::size_t I) {
  for (; I > 0; --I) {
    const std::size_t Comma = List.find(',');
    if (Comma == std::string_view::npos) return {};
    List.remove_prefix(Comma + 1);
  }
  return List.substr(0, List.find(','));
}

constexpr std::size_t PartCount(std::string_view List) {
  if (Trim(List).empty()) return 0;
  std::size_t Count = 1;
  for (const char C : List) Count += C == ',' ? 1 : 0;
  return Count;
}

template <class TEventType> struct TEventParameters;
template <class... Args> struct TEventParameters<TEvent<Args...>> {
  // Declaration reads "void(Type Name, Type Name, ...)" with one parameter per argument.
  static constexpr bool Match(std::string_view Declaration) {
    constexpr std::string_view Head = "void(";
    if (!Declaration.starts_with(Head) || !Declaration.ends_with(")")) return false;
    const std::string_view List =
        Declaration.substr(Head.size(), Declaration.size() - Head.size() - 1);
    if (PartCount(List) != sizeof...(Args)) return false;
    std::size_t I = 0;
    return ((TypeOfParameter(Part(List, I++)) == TDeclarationSpelling<Args>::Text) && ...);
  }
};

} // namespace declaration_text_detail

// True when Declaration ("void(TObject* Sender, std::string Token)") names the parameter
// types of the event type TEventType, in order.
template <class TEventType> constexpr bool DeclaresEventParameters(std::string_view Declaration) {
  return declaration_text_detail::TEventParameters<TEventType>::Match(Declaration);
}

// True when Declaration ("(tkA, tkB)") lists Count values.
constexpr bool DeclaresEnumerationValues(std::string_view Declaration, std::size_t Count) {
  using namespace declaration_text_detail;
  if (!Declaration.starts_with("(") || !Declaration.ends_with(")")) return false;
  return PartCount(Declaration.substr(1, Declaration.size() - 2)) == Count;
}

// True when Declaration reads "class(Parent)" with Parent spelled as TDeclarationSpelling
// spells TParent.
template <class TParent> constexpr bool DeclaresClassParent(std::string_view Declaration) {
  constexpr std::string_view Head = "class(";
  return Declaration.starts_with(Head) && Declaration.ends_with(")") &&
         Declaration.substr(Head.size(), Declaration.size() - Head.size() - 1) ==
             TDeclarationSpelling<TParent>::Text;
}

} // namespace zan::inline ZAN_RT_NS
