// The public declarations of the unit qzReg, exported under unit-qualified names: the type
// descriptions, the class, its constructor, destructor and methods, and the unit's Register,
// initialization and finalization (see README.md for the naming scheme and the signatures).

#include "../parser/EntityNames.h"
#include "../parser/ZanHtmlParser.h"
#include "Export.h"
#include "ExportedTypes.h"

#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {
namespace {

constexpr const char* UnitName = "qzReg";

} // namespace
} // namespace zan::inline ZAN_RT_NS

using zan::TExportedTypeInfo;
using zan::TExportedTypeKind;

extern "C" {

// Type descriptions.
ZAN_EXPORT extern const TExportedTypeInfo
    TTokenKindTypeInfo ZAN_EXPORT_AS("qzReg.TTokenKind.TypeInfo");
const TExportedTypeInfo TTokenKindTypeInfo = {
    TExportedTypeKind::Enumeration,
    "TTokenKind",
    zan::UnitName,
    "(tkHTMLTag, tkText, tkComment, tkScript, tkDTDHTMLTag)",
    sizeof(zan::TTokenKind),
    nullptr};

ZAN_EXPORT extern const TExportedTypeInfo
    THtmlErrorEventTypeInfo ZAN_EXPORT_AS("qzReg.THtmlErrorEvent.TypeInfo");
const TExportedTypeInfo THtmlErrorEventTypeInfo = {
    TExportedTypeKind::Method,
    "THtmlErrorEvent",
    zan::UnitName,
    "void(TObject* Sender, std::int32_t Error, std::int32_t PosError, bool& abort)",
    sizeof(zan::THtmlErrorEvent),
    nullptr};

ZAN_EXPORT extern const TExportedTypeInfo
    THtmlTokenEventTypeInfo ZAN_EXPORT_AS("qzReg.THtmlTokenEvent.TypeInfo");
const TExportedTypeInfo THtmlTokenEventTypeInfo = {TExportedTypeKind::Method,
                                                   "THtmlTokenEvent",
                                                   zan::UnitName,
                                                   "void(TObject* Sender, std::string Token)",
                                                   sizeof(zan::THtmlTokenEvent),
                                                   nullptr};

ZAN_EXPORT extern const TExportedTypeInfo
    THtmlTagEventTypeInfo ZAN_EXPORT_AS("qzReg.THtmlTagEvent.TypeInfo");
const TExportedTypeInfo THtmlTagEventTypeInfo = {
    TExportedTypeKind::Method,
    "THtmlTagEvent",
    zan::UnitName,
    "void(TObject* Sender, std::string HtmlTag, TStringList* Attributes)",
    sizeof(zan::THtmlTagEvent),
    nullptr};

// The class and its description.
ZAN_EXPORT const zan::TClassInfo* TZanHtmlParserClass() ZAN_EXPORT_AS("qzReg.TZanHtmlParser");
const zan::TClassInfo* TZanHtmlParserClass() {
  return &zan::TZanHtmlParser::StaticClassInfo();
}

ZAN_EXPORT const TExportedTypeInfo* TZanHtmlParserTypeInfo()
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.TypeInfo");
const TExportedTypeInfo* TZanHtmlParserTypeInfo() {
  static const TExportedTypeInfo Info = {TExportedTypeKind::Class,
                                         "TZanHtmlParser",
                                         zan::UnitName,
                                         "class(TComponent)",
                                         sizeof(zan::TZanHtmlParser*),
                                         &zan::TZanHtmlParser::StaticClassInfo()};
  return &Info;
}

// Constructor, destructor and methods; Self comes first.
ZAN_EXPORT zan::TZanHtmlParser* TZanHtmlParserCreate(zan::TComponent* AOwner)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.Create");
zan::TZanHtmlParser* TZanHtmlParserCreate(zan::TComponent* AOwner) {
  return new zan::TZanHtmlParser(AOwner);
}

ZAN_EXPORT void TZanHtmlParserDestroy(zan::TZanHtmlParser* Self)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.Destroy");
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
void TZanHtmlParserPosProcess(const zan::TZanHtmlParser* Self, std::string_view Token,
                              std::string* Result) {
  *Result = Self->PosProcess(Token);
}

ZAN_EXPORT void TZanHtmlParserDoNormalize(const zan::TZanHtmlParser* Self, std::string_view Token,
                                          std::string* Result)
    ZAN_EXPORT_AS("qzReg.TZanHtmlParser.DoNormalize");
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
void QzRegUnitInitialization() {
  zan::QzRegInitialization();
}

ZAN_EXPORT void QzRegUnitFinalization() ZAN_EXPORT_AS("qzReg.Finalization");
void QzRegUnitFinalization() {
  zan::QzRegFinalization();
}

// The unit's start counter (0 while stopped, negative while started).
ZAN_EXPORT int QzRegStartCounterExport() ZAN_EXPORT_AS("qzReg.StartCounter");
int QzRegStartCounterExport() {
  return zan::QzRegStartCounter();
}

} // extern "C"
