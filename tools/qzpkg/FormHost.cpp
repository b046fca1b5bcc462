/*
 * Prints parser events as lines of text and makes the handlers that do so available by name. Most
 * handlers pass their token to Print; tags and errors, which carry more than one value, write to
 * FOut themselves. FOut is the caller's stream and must outlive the host. PublishMethods has to
 * run before a handler is looked up by name, as the form commands do when they set, read or show
 * events.
 */
#include "FormHost.h"

#include "framework/TypeInfo.h"
#include "framework/runtime/FormStreaming.h"
#include "parser/ZanHtmlParser.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

// Control bytes and quotes shown as the form writes them, so one event is one line.
std::string Shown(std::string_view Text) {
  return FormStringLiteral(Text);
}

} // namespace

void TFormHost::Print(std::string_view Event, std::string_view Text) {
  *FOut << Event << " " << Shown(Text) << "\n";
}

void TFormHost::BlockFound(TObject*, std::string Token) {
  Print("block", Token);
}
void TFormHost::TextFound(TObject*, std::string Token) {
  Print("text", Token);
}
void TFormHost::CommentFound(TObject*, std::string Token) {
  Print("comment", Token);
}
void TFormHost::ScriptFound(TObject*, std::string Token) {
  Print("script", Token);
}
void TFormHost::DeclarationFound(TObject*, std::string Token) {
  Print("dtd", Token);
}

// Writes the tag and its attributes on one line, which is why it does not use Print. A tag with
// two attributes gives "tag" and three literals; a null list gives the tag alone.
void TFormHost::TagFound(TObject*, std::string HtmlTag, TStringList* Attributes) {
  *FOut << "tag " << Shown(HtmlTag);
  for (int I = 0; Attributes != nullptr && I < Attributes->Count(); ++I)
    *FOut << " " << Shown(Attributes->Get(I));
  *FOut << "\n";
}

// The last parameter is left as the caller set it, so this handler never asks for the scan to
// stop.
void TFormHost::ErrorFound(TObject*, std::int32_t Error, std::int32_t PosError, bool&) {
  *FOut << "error " << Error << " at " << PosError << "\n";
}

const TClassInfo& TFormHost::StaticClassInfo() {
  static const TClassInfo Info("TFormHost", &TComponent::StaticClassInfo());
  return Info;
}

const TClassInfo& TFormHost::ClassInfo() const {
  return StaticClassInfo();
}

void TFormHost::PublishMethods() {
  // The initialiser of a local static runs once, even with concurrent first calls. Each event type
  // appears twice, as template argument and as text; SetFromArgument compares the text with the
  // property's type name, so both must be changed together.
  static const bool Done = [] {
    using H = TFormHost;
    RegisterPublishedMethods(
        "TFormHost",
        {PublishedMethod<THtmlTokenEvent, &H::BlockFound, H>("BlockFound", "THtmlTokenEvent"),
         PublishedMethod<THtmlTagEvent, &H::TagFound, H>("TagFound", "THtmlTagEvent"),
         PublishedMethod<THtmlTokenEvent, &H::TextFound, H>("TextFound", "THtmlTokenEvent"),
         PublishedMethod<THtmlTokenEvent, &H::CommentFound, H>("CommentFound", "THtmlTokenEvent"),
         PublishedMethod<THtmlTokenEvent, &H::ScriptFound, H>("ScriptFound", "THtmlTokenEvent"),
         PublishedMethod<THtmlTokenEvent, &H::DeclarationFound, H>("DeclarationFound",
                                                                   "THtmlTokenEvent"),
         PublishedMethod<THtmlErrorEvent, &H::ErrorFound, H>("ErrorFound", "THtmlErrorEvent")});
    return true;
  }();
  (void)Done;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
