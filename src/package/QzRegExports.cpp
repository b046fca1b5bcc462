// The public declarations of the unit qzReg, exported under unit-qualified names: the type
// descriptions, the class, its constructor, destructor and methods, and the unit's Register,
// initialization and finalization (see README.md for the naming scheme and the signatures).

#include "../parser/EntityNames.h"
#include "../parser/ZanHtmlParser.h"
#include "DeclarationText.h"
#include "Export.h"
#include "ExportedTypes.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace zan::inline ZAN_RT_NS {
namespace {

constexpr const char* UnitName = "qzReg";

// The declaration texts of the type descriptions, each checked against the declaration it
// states.
constexpr const char* TTokenKindDeclaration =
    "(tkHTMLTag, tkText, tkComment, tkScript, tkDTDHTMLTag)";
// tkDTDHTMLTag + 1 is the number of values only while that value stays last in the enumeration;
// the text lists five, so it has to be 4. Only the count is compared: a renamed or reordered value
// still compiles and needs the text edited by hand.
static_assert(DeclaresEnumerationValues(TTokenKindDeclaration, tkDTDHTMLTag + 1));
static_assert(tkHTMLTag == 0, "the values count from 0 in the order listed");

constexpr const char* THtmlErrorEventDeclaration =
    "void(TObject* Sender, std::int32_t Error, std::int32_t PosError, bool& abort)";
// Each parameter is cut at its last space and the part before it compared with the spelling of the
// event's argument, so "bool& abort" is checked as "bool&". The spacing inside a type therefore
// has to match its TDeclarationSpelling exactly.
static_assert(DeclaresEventParameters<THtmlErrorEvent>(THtmlErrorEventDeclaration));

constexpr const char* THtmlTokenEventDeclaration = "void(TObject* Sender, std::string Token)";
static_assert(DeclaresEventParameters<THtmlTokenEvent>(THtmlTokenEventDeclaration));

constexpr const char* THtmlTagEventDeclaration =
    "void(TObject* Sender, std::string HtmlTag, TStringList* Attributes)";
static_assert(DeclaresEventParameters<THtmlTagEvent>(THtmlTagEventDeclaration));

constexpr const char* TZanHtmlParserDeclaration = "class(TComponent)";
static_assert(DeclaresClassParent<TComponent>(TZanHtmlParserDeclaration));
// The check above compares text with a spelling and knows nothing of the class itself; this one
// ties the text to the real inheritance. It also holds for an indirect base.
static_assert(std::is_base_of_v<TComponent, TZanHtmlParser>);

// The check itself refuses a text that has gone stale.
static_assert(
    !DeclaresEventParameters<THtmlTokenEvent>("void(TObject* Sender, std::int32_t Token)"));
// Two parameters against the event's three arguments: refused by the count, before any type is
// compared.
static_assert(
    !DeclaresEventParameters<THtmlTagEvent>("void(TObject* Sender, std::string HtmlTag)"));
static_assert(!DeclaresEnumerationValues("(tkHTMLTag, tkText)", tkDTDHTMLTag + 1));
static_assert(!DeclaresClassParent<TComponent>("class(TObject)"));

} // namespace
} // namespace zan::inline ZAN_RT_NS

using zan::TExportedTypeInfo;
using zan::TExportedTypeKind;

extern "C" {

// Type descriptions.
ZAN_EXPORT extern const TExportedTypeInfo
    TTokenKindTypeInfo ZAN_EXPORT_AS("qzReg.TTokenKind.TypeInfo");
// A const object at namespace scope has internal linkage by default. The extern declaration ahead
// of it makes it external and carries the assembler name and visibility, so it has to stay before
// the definition.
const TExportedTypeInfo TTokenKindTypeInfo = {
    TExportedTypeKind::Enumeration, "TTokenKind", zan::UnitName, zan::TTokenKindDeclaration,
    sizeof(zan::TTokenKind),        nullptr};

ZAN_EXPORT extern const TExportedTypeInfo
    THtmlErrorEventTypeInfo ZAN_EXPORT_AS("qzReg.THtmlErrorEvent.TypeInfo");
// Size is that of the whole event object a property holds. Class is null, as in the other
// descriptions that are not of a class.
const TExportedTypeInfo THtmlErrorEventTypeInfo = {TExportedTypeKind::Method,
                                                   "THtmlErrorEvent",
                                                   zan::UnitName,
                                                   zan::THtmlErrorEventDeclaration,
                                                   sizeof(zan::THtmlErrorEvent),
                                                   nullptr};

ZAN_EXPORT extern const TExportedTypeInfo
    THtmlTokenEventTypeInfo ZAN_EXPORT_AS("qzReg.THtmlTokenEvent.TypeInfo");
const TExportedTypeInfo THtmlTokenEventTypeInfo = {TExportedTypeKind::Method,
                                                   "THtmlTokenEvent",
                                                   zan::UnitName,
                                                   zan::THtmlTokenEventDeclaration,
                                                   sizeof(zan::THtmlTokenEvent),
                                                   nullptr};

ZAN_EXPORT extern const TExportedTypeInfo
    THtmlTagEventTypeInfo ZAN_EXPORT_AS("qzReg.THtmlTagEvent.TypeInfo");
const TExportedTypeInfo THtmlTagEventTypeInfo = {
    TExportedTypeKind::Method,  "THtmlTagEvent", zan::UnitName, zan::THtmlTagEventDeclaration,
    sizeof(zan::THtmlTagEvent), nullptr};

// The class and its description.
ZAN_EXPORT const zan::TClassInfo* TZanHtmlParserClass() ZAN_EXPORT_AS("qzReg.TZanHtmlParser");
// Hands out the address of the object StaticClassInfo refers to; the caller does not own it.
const zan::TClassInfo* TZanHtmlParserClass() {
  return &zan::TZanHtmlParser::StaticClassInfo();
}

ZAN_EXPORT const TExportedTypeInfo* TZanHtmlParserTypeInfo()
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.TypeInfo");
// Unlike the other type descriptions, this symbol is a function: a host has to call it to get the
// description, not read the symbol as data.
const TExportedTypeInfo* TZanHtmlParserTypeInfo() {
  // Built on the first call, because the class pointer comes from a call to StaticClassInfo; later
  // calls return the same object. Size is that of a pointer, since a variable of a class type
  // holds a reference, not the parser itself.
  static const TExportedTypeInfo Info = {TExportedTypeKind::Class,
                                         "TZanHtmlParser",
                                         zan::UnitName,
                                         zan::TZanHtmlParserDeclaration,
                                         sizeof(zan::TZanHtmlParser*),
                                         &zan::TZanHtmlParser::StaticClassInfo()};
  return &Info;
}

// Constructor, destructor and methods; Self comes first.
ZAN_EXPORT zan::TZanHtmlParser* TZanHtmlParserCreate(zan::TComponent* AOwner)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.Create");
// The parser is allocated with this library's new; TZanHtmlParserDestroy is the matching delete,
// so a host needs no allocator in common with the package.
zan::TZanHtmlParser* TZanHtmlParserCreate(zan::TComponent* AOwner) {
  return new zan::TZanHtmlParser(AOwner);
}

ZAN_EXPORT void TZanHtmlParserDestroy(zan::TZanHtmlParser* Self)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.Destroy");
// A null Self does nothing, as delete defines. The methods below have no such allowance: they need
// a live parser.
void TZanHtmlParserDestroy(zan::TZanHtmlParser* Self) {
  delete Self;
}

ZAN_EXPORT void TZanHtmlParserParse(zan::TZanHtmlParser* Self)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.Parse");
void TZanHtmlParserParse(zan::TZanHtmlParser* Self) {
  Self->Parse();
}

ZAN_EXPORT void TZanHtmlParserSetContent(zan::TZanHtmlParser* Self, const zan::TStrings* Value)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.SetContent");
// Value is passed on as it is, null included; what null means is up to SetContent.
void TZanHtmlParserSetContent(zan::TZanHtmlParser* Self, const zan::TStrings* Value) {
  Self->SetContent(Value);
}

ZAN_EXPORT void TZanHtmlParserContentChanged(zan::TZanHtmlParser* Self, zan::TObject* Sender)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.ContentChanged");
void TZanHtmlParserContentChanged(zan::TZanHtmlParser* Self, zan::TObject* Sender) {
  Self->ContentChanged(Sender);
}

ZAN_EXPORT void TZanHtmlParserPosProcess(const zan::TZanHtmlParser* Self, std::string_view Token,
                                         std::string* Result)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.PosProcess");
// The text comes back through Result instead of as a return value, since std::string is not a type
// a C function can return. Result must point to a constructed string, whose old content is
// replaced. Token is a view, so its characters have to stay valid during the call.
void TZanHtmlParserPosProcess(const zan::TZanHtmlParser* Self, std::string_view Token,
                              std::string* Result) {
  *Result = Self->PosProcess(Token);
}

ZAN_EXPORT void TZanHtmlParserDoNormalize(const zan::TZanHtmlParser* Self, std::string_view Token,
                                          std::string* Result)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.DoNormalize");
// Same contract as PosProcess: Self is not modified through this call, and *Result is overwritten,
// not appended to.
void TZanHtmlParserDoNormalize(const zan::TZanHtmlParser* Self, std::string_view Token,
                               std::string* Result) {
  *Result = Self->DoNormalize(Token);
}

ZAN_EXPORT void TZanHtmlParserTranslateChars(const zan::TZanHtmlParser* Self,
                                             std::string_view Token, std::string* Result)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.TranslateChars");
void TZanHtmlParserTranslateChars(const zan::TZanHtmlParser* Self, std::string_view Token,
                                  std::string* Result) {
  *Result = Self->TranslateChars(Token);
}

// The unit's routines.
ZAN_EXPORT void QzRegRegister() ZAN_EXPORT_AS("qzReg.Register");
void QzRegRegister() {
  zan::Register();
}

ZAN_EXPORT void QzRegUnitInitialization() ZAN_EXPORT_AS("qzReg.Initialization");
// PackageUnit.cpp declares this symbol again under the same assembler name and puts it in the last
// entry of the unit table, so it runs after the framework units have started. Both declarations
// have to change together.
void QzRegUnitInitialization() {
  zan::QzRegInitialization();
}

ZAN_EXPORT void QzRegUnitFinalization() ZAN_EXPORT_AS("qzReg.Finalization");
// Being in the last table entry, it is the first to run when a fully started package stops, while
// the framework units are still up.
void QzRegUnitFinalization() {
  zan::QzRegFinalization();
}

// The unit's start counter (0 while stopped, negative while started).
ZAN_EXPORT int QzRegStartCounterExport() ZAN_EXPORT_AS("qzReg.StartCounter");
int QzRegStartCounterExport() {
  return zan::QzRegStartCounter();
}

} // extern "C"
