#pragma once

// Form streaming, minimal: a component's published properties as readable text, and the
// component back from that text.
//
//   object ZanHtmlParser1: TZanHtmlParser
//     Tag = 7
//     Translate = False
//     Content.Strings = (
//       '<p>It''s here</p>'
//       'tab'#9'and bell'#7)
//     Normalize = False
//     TextNormalize = False
//     OnTag = HandleTag
//   end
//
// A property is written only when it is stored and differs from its declared default (one
// without a default: a string list when it has lines, a handler when it is assigned, any
// other value always). Strings are quoted with ' doubled; bytes outside printable ASCII are
// written as #code outside the quotes, so a form is plain ASCII whatever the lines hold.
// Handlers are written by the name of their method: the root object (the one the handlers
// are bound to, usually the form) publishes its methods in a method table per class name.

#include "../../text/Namespace.h"
#include "../Component.h"
#include "../Event.h"
#include "../Exceptions.h"
#include "../TypeInfo.h"

#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

// A form that cannot be written or read; the message names the line for reading.
class EFormError : public Exception {
public:
  using Exception::Exception;
};

// A method that a form can name as a handler: its name, the event type it fits (the
// TypeName of the event properties it may be assigned to) and its code part, as
// TEvent::Bind makes it.
struct TPublishedMethod {
  std::string Name;
  std::string TypeName;
  TCodePointer Code = nullptr;
};

// A published method from a member function: PublishedMethod<THtmlTagEvent,
// &TMyForm::HandleTag, TMyForm>("HandleTag", "THtmlTagEvent").
template <class TEventType, auto Member, class T>
[[nodiscard]] TPublishedMethod PublishedMethod(std::string Name, std::string TypeName) {
  return {std::move(Name), std::move(TypeName),
          TEventType::template Bind<Member>(static_cast<T*>(nullptr)).Method().Code};
}

// The method table of a class, by class name: replaces what was registered for the name.
void RegisterPublishedMethods(std::string_view ClassName, std::vector<TPublishedMethod> Methods);
void UnregisterPublishedMethods(std::string_view ClassName);
// The methods a root object publishes: its class's table, then those of its ancestors.
[[nodiscard]] std::vector<TPublishedMethod> PublishedMethodsOf(const TObject& Root);

// The form text of Component, ended by a line break. Handlers must be published methods of
// Root bound to Root; otherwise, and for a property whose type the form cannot hold, throws
// EFormError.
[[nodiscard]] std::string WriteComponentText(const TComponent& Component,
                                             const TObject* Root = nullptr);

// Creates the component the form text describes, through the class registry, with the given
// owner, and sets its properties; handler names are resolved against Root's method table
// and bound to Root. Throws EFormError naming the line for a syntax error, an unknown class,
// property or handler, or a value of the wrong kind; the half-read component is destroyed.
[[nodiscard]] TComponent* ReadComponentText(std::string_view Text, TComponent* Owner,
                                            TObject* Root = nullptr);

// A string as the form writes it: 'It''s'#9'x'; the empty string is ''.
[[nodiscard]] std::string FormStringLiteral(std::string_view Value);

} // namespace zan::inline ZAN_RT_NS
