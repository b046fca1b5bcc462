// qzpkg form write / form read: a TZanHtmlParser as a text form, with TFormHost as the root
// object whose published methods the form's handlers name.

#include "Commands.h"
#include "FileAccess.h"
#include "FormHost.h"

#include "framework/runtime/ClassRegistry.h"
#include "framework/runtime/FormStreaming.h"
#include "parser/ZanHtmlParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

// The size limit, the options and the handler names are typed out here, while the code takes them
// from MaxFormFileSize, RunWrite, RunRead and TFormHost::PublishMethods. A change in one of those
// places needs the same change in this text.
constexpr std::string_view Usage =
    "Usage: qzpkg form write [--name NAME] [--content FILE] [-o FORM] [PROPERTY=VALUE...]\n"
    "       qzpkg form read [--write | --parse] FORM\n"
    "\n"
    "form write makes a TZanHtmlParser, sets its published properties and writes it as a\n"
    "text form (to FORM, or to standard output): only properties that differ from their\n"
    "declared defaults, handlers by the name of their method, Content as its quoted lines.\n"
    "VALUE is True or False for a switch, a number for Tag, the name of a handler method for\n"
    "an event. --content FILE fills Content with the lines of FILE.\n"
    "\n"
    "form read creates the component the form names through the class registry and shows\n"
    "its published properties as an object inspector does; --write writes it as a form\n"
    "again, --parse runs Parse and prints the events that the handlers receive. FORM '-'\n"
    "reads standard input.\n"
    "\n"
    "FORM and the --content FILE must be regular files of at most 256 MiB.\n"
    "\n"
    "The root object, TFormHost, publishes the handlers BlockFound, TagFound, TextFound,\n"
    "CommentFound, ScriptFound and DeclarationFound (THtmlTokenEvent, THtmlTagEvent) and\n"
    "ErrorFound (THtmlErrorEvent).\n"
    "\n"
    "Exit status: 0 success, 1 a file cannot be read or written or the form is invalid,\n"
    "2 wrong usage.\n";

// Compares without regard to case. The four-iterator form of std::equal also compares lengths, so
// "Tru" does not match "True". The casts are needed because std::tolower is undefined for negative
// char values, which bytes above 127 can be.
bool SameText(std::string_view A, std::string_view B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return std::tolower(static_cast<unsigned char>(X)) ==
           std::tolower(static_cast<unsigned char>(Y));
  });
}

// Has to run before a form is read and before handlers are looked up in Root, since both go by
// registered names. RunWrite and RunRead therefore call it first.
void RegisterFormClasses() {
  RegisterClass(TComponent::StaticClassInfo());
  RegisterClass(TZanHtmlParser::StaticClassInfo());
  TFormHost::PublishMethods();
}

// A path of "-" means standard input for --content as well as for FORM. The bytes are passed on
// unchanged, with no conversion of line ends or encoding; What only words the message about the
// limit.
std::string ReadText(const std::string& Path, std::string_view What) {
  const std::vector<std::uint8_t> Bytes = Path == "-"
                                              ? ReadStandardInput(MaxFormFileSize, What)
                                              : ReadRegularFile(Path, MaxFormFileSize, What);
  return std::string(Bytes.begin(), Bytes.end());
}

// Returns the first published property whose name matches in any case, or null, which the caller
// has to check.
const TPropInfo* FindProp(const TObject& O, std::string_view Name) {
  for (const TPropInfo* P : O.ClassInfo().PublishedProperties())
    if (SameText(P->Name, Name)) return P;
  return nullptr;
}

// Assignment must contain '=', which RunWrite checks before the call; without one, Eq + 1 would
// wrap to 0 and the whole text would become both name and value. The split is at the first '=', so
// "Name=a=b" gives the value "a=b".
void SetFromArgument(TZanHtmlParser& Parser, TFormHost& Root, const std::string& Assignment) {
  const std::size_t Eq = Assignment.find('=');
  const std::string Name = Assignment.substr(0, Eq), Value = Assignment.substr(Eq + 1);
  const TPropInfo* Prop = FindProp(Parser, Name);
  // A property without a setter is refused with the same message as a misspelt one.
  if (Prop == nullptr || !Prop->Set)
    throw EUsageError("form write: unknown property '" + Name + "' of TZanHtmlParser");
  switch (Prop->Kind) {
  case TPropKind::Boolean:
    if (!SameText(Value, "True") && !SameText(Value, "False"))
      throw EUsageError("form write: " + Prop->Name + " takes True or False, not '" + Value + "'");
    Prop->Set(Parser, TPropValue(SameText(Value, "True")));
    return;
  case TPropKind::Integer: {
    std::int32_t N = 0;
    // from_chars stops at the first character that does not fit, so Ptr must have reached the end:
    // "12x" is refused although 12 was parsed. 2147483648 fails through Ec, and a leading '+' or
    // blank is not accepted either.
    const auto [Ptr, Ec] = std::from_chars(Value.data(), Value.data() + Value.size(), N);
    if (Ec != std::errc() || Ptr != Value.data() + Value.size() || Value.empty())
      throw EUsageError("form write: " + Prop->Name + " takes a 32-bit integer, not '" + Value +
                        "'");
    Prop->Set(Parser, TPropValue(N));
    return;
  }
  case TPropKind::String: Prop->Set(Parser, TPropValue(Value)); return;
  case TPropKind::Method:
    for (const TPublishedMethod& M : PublishedMethodsOf(Root))
      if (SameText(M.Name, Value)) {
        // TMethod carries no event type, so the type names are compared before the handler is
        // attached. Without this, an event could call a handler that expects other arguments, such
        // as BlockFound where a tag and its attributes are passed.
        if (M.TypeName != Prop->TypeName)
          throw EUsageError("form write: " + M.Name + " is a " + M.TypeName + ", but " +
                            Prop->Name + " needs a " + Prop->TypeName);
        // The code pointer and the object belong together: HandlerName finds the name again only
        // if Data is this same Root.
        TMethod Method;
        Method.Code = M.Code;
        Method.Data = &Root;
        Prop->Set(Parser, TPropValue(Method));
        return;
      }
    throw EUsageError("form write: no handler method '" + Value + "' (see 'qzpkg form --help')");
  case TPropKind::Class:
    throw EUsageError("form write: " + Prop->Name + " is set with --content FILE");
  }
}

// Arguments take effect from left to right, so a later one replaces an earlier setting of the same
// property. The output file is opened only after all of them were accepted, so a usage error
// leaves an existing file untouched.
int RunWrite(const TArgs& Args, std::ostream& Out) {
  RegisterFormClasses();
  TFormHost Root(Out);
  auto* Parser = new TZanHtmlParser(&Root); // owned by Root
  // Set before the loop, so that --name can replace it.
  Parser->SetName("ZanHtmlParser1");
  std::string Output;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    auto Value = [&]() -> const std::string& {
      if (I + 1 == Args.size()) throw EUsageError("form write: " + A + " needs a value");
      return Args[++I];
    };
    if (A == "--name")
      Parser->SetName(Value());
    else if (A == "--content")
      Parser->Content()->SetText(ReadText(Value(), "document"));
    else if (A == "-o")
      Output = Value();
    else if (A.size() > 1 && A[0] == '-')
      throw EUsageError("form write: unknown option '" + A + "'");
    else if (A.find('=') != std::string::npos)
      SetFromArgument(*Parser, Root, A);
    else
      throw EUsageError("form write: '" + A + "' is no PROPERTY=VALUE");
  }
  const std::string Text = WriteComponentText(*Parser, &Root);
  if (Output.empty()) {
    Out << Text;
    return 0;
  }
  WriteWholeFile(Output, Text);
  return 0;
}

// The reverse of the lookup in SetFromArgument. Both the code and the object must match, so an
// assigned method of another object shows as unnamed rather than under a wrong name.
std::string HandlerName(const TMethod& M, const TFormHost& Root) {
  if (!M.Assigned()) return "(none)";
  for (const TPublishedMethod& P : PublishedMethodsOf(Root))
    if (P.Code == M.Code && M.Data == &Root) return P.Name;
  return "(unnamed handler)";
}

// Lists each published property, also those at their defaults, which a written form leaves out.
// Each std::get has to name the type that belongs to the property's Kind; a mismatch throws
// std::bad_variant_access.
void PrintInspector(const TComponent& C, const TFormHost& Root, std::ostream& Out) {
  Out << "object " << (C.Name().empty() ? std::string() : C.Name() + ": ") << C.ClassName() << "\n";
  for (const TPropInfo* P : C.ClassInfo().PublishedProperties()) {
    Out << "  " << P->Name << ": " << P->TypeName << " = ";
    const TPropValue V = P->Get(C);
    switch (P->Kind) {
    case TPropKind::Boolean: Out << (std::get<bool>(V) ? "True" : "False"); break;
    case TPropKind::Integer: Out << std::get<std::int32_t>(V); break;
    case TPropKind::String: Out << FormStringLiteral(std::get<std::string>(V)); break;
    case TPropKind::Method: Out << HandlerName(std::get<TMethod>(V), Root); break;
    case TPropKind::Class: {
      // dynamic_cast gives null both for a null pointer and for an object that is no TStrings, so
      // the else branch looks at the pointer again to tell "nil" from "(object)".
      const auto* Lines = dynamic_cast<const TStrings*>(std::get<TObject*>(V));
      if (Lines != nullptr)
        Out << "(" << Lines->Count() << " lines)";
      else
        Out << (std::get<TObject*>(V) ? "(object)" : "nil");
      break;
    }
    }
    Out << "\n";
  }
}

// Options and the path may come in any order. A lone "-" has length 1, so it passes the option
// test and is kept as the path. The argument checks come before ReadText, so wrong usage is
// reported without touching the file or waiting on standard input.
int RunRead(const TArgs& Args, std::ostream& Out) {
  RegisterFormClasses();
  bool Write = false, Parse = false;
  std::vector<std::string> Paths;
  for (const auto& A : Args) {
    if (A == "--write")
      Write = true;
    else if (A == "--parse")
      Parse = true;
    else if (A.size() > 1 && A[0] == '-')
      throw EUsageError("form read: unknown option '" + A + "'");
    else
      Paths.push_back(A);
  }
  if (Paths.size() != 1) throw EUsageError("form read: expects one FORM");
  if (Write && Parse) throw EUsageError("form read: --write and --parse exclude each other");
  const std::string Text = ReadText(Paths[0], "form");
  TFormHost Root(Out);
  TComponent* Component = nullptr;
  // ReadComponentText gets only the text and cannot name its source, so the path is put in front
  // here. The type stays EFormError for callers that catch it.
  try {
    Component = ReadComponentText(Text, &Root, &Root);
  } catch (const EFormError& E) {
    throw EFormError(Paths[0] + ": " + E.what());
  }
  if (Write) {
    Out << WriteComponentText(*Component, &Root);
  } else if (Parse) {
    // The form chooses the class, and a plain TComponent is registered too, so a valid form need
    // not hold a parser.
    auto* Parser = dynamic_cast<TZanHtmlParser*>(Component);
    if (Parser == nullptr)
      throw Exception(Paths[0] + ": a " + std::string(Component->ClassName()) + " has no Parse");
    // The output comes from the handlers of Root, which write to Out during the call; an event to
    // which the form assigns no handler prints nothing.
    Parser->Parse();
  } else {
    PrintInspector(*Component, Root, Out);
  }
  return 0;
}

} // namespace

// The empty check comes first because Args[0] and Args.begin() + 1 need an element. Help is
// handled before the subcommand is examined, so asking for it does not require a valid one.
int RunForm(const TArgs& Args, std::ostream& Out) {
  if (Args.empty()) throw EUsageError("form: expects 'write' or 'read'");
  if (WantsHelp(Args, Usage, Out)) return 0;
  const TArgs Rest(Args.begin() + 1, Args.end());
  if (Args[0] == "write") return RunWrite(Rest, Out);
  if (Args[0] == "read") return RunRead(Rest, Out);
  throw EUsageError("form: unknown subcommand '" + Args[0] + "' (write or read)");
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
