// The published properties of TZanHtmlParser, in the order of its type description; the
// inherited Name and Tag come first through TComponent's description.

#include "ZanHtmlParser.h"

#include "../framework/TypeInfo.h"

namespace zan::inline ZAN_RT_NS {

namespace {

// The cast is unchecked, so the accessors built below must be handed a TZanHtmlParser or a
// descendant of it.
TZanHtmlParser& Self(TObject& Instance) {
  return static_cast<TZanHtmlParser&>(Instance);
}
const TZanHtmlParser& Self(const TObject& Instance) {
  return static_cast<const TZanHtmlParser&>(Instance);
}

TPropInfo BooleanProperty(std::string Name, bool (TZanHtmlParser::*Get)() const,
                          void (TZanHtmlParser::*Set)(bool)) {
  TPropInfo P;
  P.Name = std::move(Name);
  P.TypeName = "Boolean";
  P.Kind = TPropKind::Boolean;
  // The member pointer is captured by value because the lambda outlives this function's
  // parameters.
  P.Get = [Get](const TObject& O) -> TPropValue { return (Self(O).*Get)(); };
  P.Set = [Set](TObject& O, const TPropValue& V) { (Self(O).*Set)(std::get<bool>(V)); };
  // Matches the true that the constructor gives both switches; a property that starts out false
  // needs another default.
  P.Default = TPropValue(true);
  return P;
}

// Takes a pointer to the event field itself, so one template serves the three event types; only
// the TMethod inside the event passes through the property value.
template <class TEventType>
TPropInfo EventProperty(std::string Name, std::string TypeName, TEventType TZanHtmlParser::*Field) {
  TPropInfo P;
  P.Name = std::move(Name);
  P.TypeName = std::move(TypeName);
  P.Kind = TPropKind::Method;
  P.Get = [Field](const TObject& O) -> TPropValue { return (Self(O).*Field).Method(); };
  P.Set = [Field](TObject& O, const TPropValue& V) {
    (Self(O).*Field).SetMethod(std::get<TMethod>(V));
  };
  return P;
}

TPropInfo ContentProperty() {
  TPropInfo P;
  P.Name = "Content";
  P.TypeName = "TStrings";
  P.Kind = TPropKind::Class;
  P.Get = [](const TObject& O) -> TPropValue { return static_cast<TObject*>(Self(O).Content()); };
  // A null Source passes the class check and reaches SetContent as a null list. The cast alone
  // could not tell the two cases apart, since it also yields null for an object of another class.
  P.Set = [](TObject& O, const TPropValue& V) {
    TObject* const Source = std::get<TObject*>(V);
    const auto* Lines = dynamic_cast<const TStrings*>(Source);
    if (Source != nullptr && Lines == nullptr)
      throw EConvertError("Content takes a string list, not a " + std::string(Source->ClassName()));
    Self(O).SetContent(Lines);
  };
  return P;
}

std::vector<TPropInfo> PublishedProperties() {
  using P = TZanHtmlParser;
  std::vector<TPropInfo> Props;
  Props.push_back(BooleanProperty("Translate", &P::Translate, &P::SetTranslate));
  Props.push_back(ContentProperty());
  Props.push_back(BooleanProperty("Normalize", &P::Normalize, &P::SetNormalize));
  // Shares one field with Normalize, so setting either changes both, and a reader that applies the
  // properties in this order ends with the value of TextNormalize.
  Props.push_back(BooleanProperty("TextNormalize", &P::TextNormalize, &P::SetTextNormalize));
  Props.push_back(EventProperty("OnBlock", "THtmlTokenEvent", &P::OnBlock));
  Props.push_back(EventProperty("OnError", "THtmlErrorEvent", &P::OnError));
  Props.push_back(EventProperty("OnTag", "THtmlTagEvent", &P::OnTag));
  Props.push_back(EventProperty("OnText", "THtmlTokenEvent", &P::OnText));
  Props.push_back(EventProperty("OnComment", "THtmlTokenEvent", &P::OnComment));
  Props.push_back(EventProperty("OnScript", "THtmlTokenEvent", &P::OnScript));
  Props.push_back(EventProperty("OnDTDTag", "THtmlTokenEvent", &P::OnDTDTag));
  return Props;
}

// A plain function, because the type description needs an address to call and a constructor has
// none.
TComponent* CreateParser(TComponent* AOwner) {
  return new TZanHtmlParser(AOwner);
}

} // namespace

const TClassInfo& TZanHtmlParser::StaticClassInfo() {
  // Built on the first call, which fetches the parent's description through its own function, so
  // neither depends on the order in which source files are initialized.
  static const TClassInfo Info("TZanHtmlParser", &TComponent::StaticClassInfo(),
                               PublishedProperties(), &CreateParser);
  return Info;
}

// Being virtual, it gives this description even through a TComponent reference; a descendant that
// does not override it reports itself as TZanHtmlParser.
const TClassInfo& TZanHtmlParser::ClassInfo() const {
  return StaticClassInfo();
}

} // namespace zan::inline ZAN_RT_NS
