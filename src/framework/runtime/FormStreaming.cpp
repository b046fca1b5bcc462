/*
 * Writes a component's published properties as a text block from "object" to "end", and builds a
 * component back from such text. Writing walks the class's properties, leaves out those that are
 * not stored or hold their default or empty value, and formats the rest by kind. Reading keeps one
 * token of lookahead from the lexer, creates the component through the class registry and calls
 * each property's Set in the order of the text. Both directions translate event handlers through
 * the shared method tables, so the methods of the root object's class must be registered before a
 * form with handlers is written or read.
 */
#include "FormStreaming.h"

#include "../Strings.h"
#include "ClassRegistry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <optional>

namespace zan::inline ZAN_RT_NS {

namespace {

// The four-iterator std::equal also compares the lengths. The casts are needed because
// std::tolower is undefined for negative char values.
bool SameText(std::string_view A, std::string_view B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return std::tolower(static_cast<unsigned char>(X)) ==
           std::tolower(static_cast<unsigned char>(Y));
  });
}

// Orders map keys with the same case folding as SameText, so a class name finds its method table
// however its letters are written.
struct TCaseless {
  bool operator()(const std::string& A, const std::string& B) const {
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
      return std::tolower(static_cast<unsigned char>(X)) <
             std::tolower(static_cast<unsigned char>(Y));
    });
  }
};

std::map<std::string, std::vector<TPublishedMethod>, TCaseless>& MethodTables() {
  static std::map<std::string, std::vector<TPublishedMethod>, TCaseless> Tables;
  return Tables;
}

// ---- Writing ---------------------------------------------------------------------------

constexpr std::string_view StringsSuffix = ".Strings";

std::string IntegerText(std::int32_t V) {
  return std::to_string(V);
}

// A handler can be named only when it is bound to Root itself and its code is in the tables; one
// bound to another object throws, because the text has no way to say which object is meant.
std::string HandlerName(const TPropInfo& Prop, const TMethod& M, const TObject* Root) {
  if (Root == nullptr)
    throw EFormError(Prop.Name + " has a handler, but the form has no root object to name it by");
  if (M.Data == Root)
    for (const TPublishedMethod& P : PublishedMethodsOf(*Root))
      if (P.Code == M.Code) return P.Name;
  throw EFormError(Prop.Name + " has a handler that is no published method of the root object (" +
                   std::string(Root->ClassName()) + ")");
}

// True when the property goes into the form.
bool IsWritten(const TPropInfo& Prop, const TObject& Instance, const TPropValue& Value) {
  if (!Prop.IsStored(Instance)) return false;
  // A declared default decides alone. Without one, the switch treats an unassigned handler, a list
  // without lines, a null object and an empty string as nothing to write, while booleans and
  // integers are always written.
  if (Prop.Default) return Value != *Prop.Default;
  switch (Prop.Kind) {
  case TPropKind::Method: return std::get<TMethod>(Value).Assigned();
  case TPropKind::Class: {
    const auto* Lines = dynamic_cast<const TStrings*>(std::get<TObject*>(Value));
    // An object that is no string list still counts as written, so that WriteProperty throws for
    // it instead of the value being lost silently.
    return Lines != nullptr ? Lines->Count() > 0 : std::get<TObject*>(Value) != nullptr;
  }
  case TPropKind::String: return !std::get<std::string>(Value).empty();
  default: return true;
  }
}

void WriteProperty(std::string& Out, const TPropInfo& Prop, const TPropValue& Value,
                   const TObject* Root) {
  const std::string Indent = "  ";
  switch (Prop.Kind) {
  case TPropKind::Boolean:
    Out += Indent + Prop.Name + " = " + (std::get<bool>(Value) ? "True" : "False") + "\n";
    return;
  case TPropKind::Integer:
    Out += Indent + Prop.Name + " = " + IntegerText(std::get<std::int32_t>(Value)) + "\n";
    return;
  case TPropKind::String:
    Out += Indent + Prop.Name + " = " + FormStringLiteral(std::get<std::string>(Value)) + "\n";
    return;
  case TPropKind::Method:
    Out += Indent + Prop.Name + " = " + HandlerName(Prop, std::get<TMethod>(Value), Root) + "\n";
    return;
  case TPropKind::Class: {
    const auto* Lines = dynamic_cast<const TStrings*>(std::get<TObject*>(Value));
    if (Lines == nullptr)
      throw EFormError(Prop.Name + ": a form holds string lists only, not objects of type " +
                       Prop.TypeName);
    // A property Items with the lines a and b becomes "Items.Strings = (", then 'a' and 'b' each
    // on a line of its own, with the closing parenthesis right after the last one. SetLines reads
    // this form back.
    Out += Indent + Prop.Name + std::string(StringsSuffix) + " = (";
    for (int I = 0; I < Lines->Count(); ++I)
      Out += "\n" + Indent + "  " + FormStringLiteral(Lines->Get(I));
    Out += ")\n";
    return;
  }
  }
}

// ---- Reading ---------------------------------------------------------------------------

enum class TTokenKind { Identifier, Integer, String, Symbol, End };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text; // identifier, symbol, or the decoded string
  std::int32_t Number = 0;
  int Line = 1;
};

// Cuts the text into tokens, one per call of Next. It keeps a view only, so the text must outlive
// the lexer. Once the text is used up, each further call returns an End token.
class TFormLexer {
public:
  explicit TFormLexer(std::string_view AText) : FText(AText) {}

  TToken Next() {
    SkipBlanks();
    TToken T;
    // The line is taken after the blanks are skipped, so that an error names the line the token
    // stands on and not the one before it.
    T.Line = FLine;
    if (FAt >= FText.size()) return T;
    const char C = FText[FAt];
    if (std::isalpha(static_cast<unsigned char>(C)) || C == '_') {
      const std::size_t Start = FAt;
      while (FAt < FText.size() &&
             (std::isalnum(static_cast<unsigned char>(FText[FAt])) || FText[FAt] == '_'))
        ++FAt;
      T.Kind = TTokenKind::Identifier;
      T.Text = std::string(FText.substr(Start, FAt - Start));
    } else if (std::isdigit(static_cast<unsigned char>(C)) || C == '-' || C == '+') {
      ReadInteger(T);
    } else if (C == '\'' || C == '#') {
      ReadString(T);
    } else if (C == '=' || C == ':' || C == '(' || C == ')' || C == '.') {
      T.Kind = TTokenKind::Symbol;
      T.Text = std::string(1, C);
      ++FAt;
    } else {
      Fail(FLine, "unexpected character " + Describe(C));
    }
    return T;
  }

  [[noreturn]] static void Fail(int Line, const std::string& Message) {
    throw EFormError("line " + std::to_string(Line) + ": " + Message);
  }

private:
  static std::string Describe(char C) {
    const auto B = static_cast<unsigned char>(C);
    // Visible ASCII is shown in quotes and any other byte by its code, so byte 200 appears as #200
    // and cannot garble the message.
    if (B >= 0x21 && B < 0x7f) return std::string("'") + C + "'";
    std::string Code = "#";
    Code += std::to_string(B);
    return Code;
  }

  void SkipBlanks() {
    while (FAt < FText.size()) {
      const char C = FText[FAt];
      // Only LF counts as a line end, so CR LF advances the line number once.
      if (C == '\n')
        ++FLine;
      else if (C != ' ' && C != '\t' && C != '\r')
        break;
      ++FAt;
    }
  }

  // Letters are taken along with the digits, so "12ab" is refused as a whole instead of being read
  // as 12 followed by a name. A lone sign and a value outside the 32-bit range are refused too.
  void ReadInteger(TToken& T) {
    const std::size_t Start = FAt;
    if (FText[FAt] == '-' || FText[FAt] == '+') ++FAt;
    while (FAt < FText.size() && std::isalnum(static_cast<unsigned char>(FText[FAt]))) ++FAt;
    std::string Digits(FText.substr(Start, FAt - Start));
    // std::from_chars accepts a leading minus but no plus, so a plus is stepped over.
    const char* First = Digits.data() + (Digits[0] == '+' ? 1 : 0);
    const char* Last = Digits.data() + Digits.size();
    auto [Ptr, Ec] = std::from_chars(First, Last, T.Number);
    if (Ec != std::errc() || Ptr != Last || First == Last)
      Fail(FLine, "'" + Digits + "' is no 32-bit integer");
    T.Kind = TTokenKind::Integer;
    T.Text = std::move(Digits);
  }

  // A string: quoted pieces ('' for a quote) and #code characters, written next to each
  // other without blanks between them.
  void ReadString(TToken& T) {
    T.Kind = TTokenKind::String;
    // Each round takes one piece, and pieces that touch join into one string: 'It''s'#13#10 gives
    // It's followed by CR and LF. A blank ends the string, and a quote after it starts a new
    // token.
    while (FAt < FText.size() && (FText[FAt] == '\'' || FText[FAt] == '#')) {
      if (FText[FAt] == '#') {
        const std::size_t Start = ++FAt;
        while (FAt < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FAt]))) ++FAt;
        // The start value is out of range by itself, so a code that was not converted cannot pass
        // as a valid one. "#0" gives a NUL byte and "#256" fails.
        unsigned Code = 256;
        const auto [Ptr, Ec] = std::from_chars(FText.data() + Start, FText.data() + FAt, Code);
        if (Start == FAt || Ec != std::errc() || Code > 255)
          Fail(FLine, "'#' must be followed by a character code from 0 to 255");
        (void)Ptr;
        T.Text += static_cast<char>(Code);
        continue;
      }
      for (++FAt;; ++FAt) {
        // A quoted piece may not span lines. This also keeps the line number right, since only
        // SkipBlanks counts line ends.
        if (FAt >= FText.size() || FText[FAt] == '\n' || FText[FAt] == '\r')
          Fail(FLine, "string not closed before the end of the line");
        if (FText[FAt] == '\'') {
          // For a doubled quote the index moves to the second quote here and past it in the loop
          // step, so one quote is kept and the string goes on.
          if (FAt + 1 < FText.size() && FText[FAt + 1] == '\'') {
            T.Text += '\'';
            ++FAt;
            continue;
          }
          ++FAt;
          break;
        }
        T.Text += FText[FAt];
      }
    }
  }

  std::string_view FText;
  std::size_t FAt = 0;
  int FLine = 1;
};

// Parses one object by recursive descent. FToken is always the next token not yet used; the
// constructor loads the first, and each method leaves FToken on the token after the part it has
// read.
class TFormReader {
public:
  TFormReader(std::string_view Text, TComponent* AOwner, TObject* ARoot)
      : FLexer(Text), FOwner(AOwner), FRoot(ARoot) {
    Advance();
  }

  TComponent* ReadObject() {
    ExpectIdentifier("object", "a form starts with 'object'");
    const int HeaderLine = FToken.Line;
    // The first name is held as the class name until a colon shows that it was the component's
    // name: "object Box1: TBox" gives Name Box1 and ClassName TBox, while "object TBox" leaves
    // Name empty.
    std::string Name, ClassName = ExpectName("the class name (or Name: Class)");
    if (IsSymbol(":")) {
      Advance();
      Name = std::move(ClassName);
      ClassName = ExpectName("the class name after ':'");
    }
    // The class is checked here although CreateComponentByClassName checks it again, because only
    // the reader can add the line number to the error.
    const TClassInfo* Class = FindClass(ClassName);
    if (Class == nullptr)
      TFormLexer::Fail(HeaderLine, "unknown class '" + ClassName + "' (not registered)");
    if (Class->Factory() == nullptr)
      TFormLexer::Fail(HeaderLine, "class '" + ClassName + "' is no component class");
    std::unique_ptr<TComponent> Component(CreateComponentByClassName(ClassName, FOwner));
    try {
      if (!Name.empty()) Component->SetName(Name);
      // The property pointers point into the class descriptions and not into the returned vectors,
      // so they stay comparable from one ReadProperty call to the next.
      std::vector<const TPropInfo*> Seen;
      // The words "end" and "object" are tested before a property is read, so a property with
      // either name could not be read from a form.
      while (!(FToken.Kind == TTokenKind::Identifier && SameText(FToken.Text, "end"))) {
        if (FToken.Kind == TTokenKind::End)
          TFormLexer::Fail(FToken.Line, "'end' missing for object '" + ClassName + "'");
        if (FToken.Kind == TTokenKind::Identifier && SameText(FToken.Text, "object"))
          TFormLexer::Fail(FToken.Line, "nested objects are not supported");
        ReadProperty(*Component, *Class, Seen);
      }
      Advance();
      if (FToken.Kind != TTokenKind::End)
        TFormLexer::Fail(FToken.Line, "text after the end of the object");
    } catch (...) {
      // Component is declared outside the try block and is still alive here. It is taken off its
      // owner first, and the unique_ptr destroys it when the rethrown exception leaves the method.
      if (FOwner != nullptr) FOwner->RemoveComponent(Component.get());
      throw;
    }
    return Component.release();
  }

private:
  void Advance() { FToken = FLexer.Next(); }
  bool IsSymbol(std::string_view S) const {
    return FToken.Kind == TTokenKind::Symbol && FToken.Text == S;
  }
  void ExpectIdentifier(std::string_view Word, const std::string& Message) {
    if (FToken.Kind != TTokenKind::Identifier || !SameText(FToken.Text, Word))
      TFormLexer::Fail(FToken.Line, Message);
    Advance();
  }
  std::string ExpectName(const std::string& What) {
    if (FToken.Kind != TTokenKind::Identifier) TFormLexer::Fail(FToken.Line, What + " expected");
    // The text is copied before Advance, which overwrites FToken.
    std::string Name = FToken.Text;
    Advance();
    return Name;
  }

  void ReadProperty(TComponent& Component, const TClassInfo& Class,
                    std::vector<const TPropInfo*>& Seen) {
    // The line of the name is kept, because FToken may already stand on a later line when an error
    // about the property is found.
    const int Line = FToken.Line;
    std::string Path = ExpectName("a property name or 'end'");
    while (IsSymbol(".")) {
      Advance();
      Path += '.';
      Path += ExpectName("a name after '.'");
    }
    if (!IsSymbol("=")) TFormLexer::Fail(FToken.Line, "'=' expected after " + Path);
    Advance();

    std::string PropName = Path;
    bool IsStrings = false;
    // The length test keeps the subtraction from wrapping around for short names. "Items.Strings"
    // has 13 characters and the suffix 8, so the first 5, "Items", are the property name.
    if (Path.size() > StringsSuffix.size() &&
        SameText(std::string_view(Path).substr(Path.size() - StringsSuffix.size()),
                 StringsSuffix)) {
      PropName = Path.substr(0, Path.size() - StringsSuffix.size());
      IsStrings = true;
    }
    // Inherited properties come first in the list, so letting the last match win picks a
    // redeclared property over the inherited one. FindProperty has the same preference but
    // compares letter case exactly.
    const TPropInfo* Prop = nullptr;
    for (const TPropInfo* P : Class.PublishedProperties())
      if (SameText(P->Name, PropName)) Prop = P;
    // The suffix and the kind must agree: an object property is accepted only with ".Strings" and
    // any other kind only without it.
    if (Prop == nullptr || (IsStrings != (Prop->Kind == TPropKind::Class)))
      TFormLexer::Fail(Line, "unknown property '" + Path + "' of " + Class.Name());
    if (std::find(Seen.begin(), Seen.end(), Prop) != Seen.end())
      TFormLexer::Fail(Line, "property '" + Prop->Name + "' is given twice");
    Seen.push_back(Prop);
    if (!Prop->Set) TFormLexer::Fail(Line, "property '" + Prop->Name + "' is read-only");

    const std::string Wants = "property " + Prop->Name + " (" + Prop->TypeName + ") takes ";
    switch (Prop->Kind) {
    case TPropKind::Boolean: {
      if (FToken.Kind != TTokenKind::Identifier ||
          !(SameText(FToken.Text, "True") || SameText(FToken.Text, "False")))
        TFormLexer::Fail(FToken.Line, Wants + "True or False");
      // Set comes before Advance here and in the next two cases, because the value is still in
      // FToken.
      Prop->Set(Component, TPropValue(SameText(FToken.Text, "True")));
      Advance();
      return;
    }
    case TPropKind::Integer:
      if (FToken.Kind != TTokenKind::Integer) TFormLexer::Fail(FToken.Line, Wants + "an integer");
      Prop->Set(Component, TPropValue(FToken.Number));
      Advance();
      return;
    case TPropKind::String:
      if (FToken.Kind != TTokenKind::String) TFormLexer::Fail(FToken.Line, Wants + "a string");
      Prop->Set(Component, TPropValue(FToken.Text));
      Advance();
      return;
    case TPropKind::Method: SetHandler(Component, *Prop, Wants); return;
    case TPropKind::Class: SetLines(Component, *Prop, Wants); return;
    }
  }

  void SetHandler(TComponent& Component, const TPropInfo& Prop, const std::string& Wants) {
    if (FToken.Kind != TTokenKind::Identifier)
      TFormLexer::Fail(FToken.Line, Wants + "the name of a handler method");
    const int Line = FToken.Line;
    const std::string Name = FToken.Text;
    Advance();
    // This test precedes the root check, so a handler can be cleared even when the form is read
    // without a root object.
    if (SameText(Name, "nil")) {
      Prop.Set(Component, TPropValue(TMethod{}));
      return;
    }
    if (FRoot == nullptr)
      TFormLexer::Fail(Line, "handler '" + Name + "' for " + Prop.Name +
                                 ": the form is read without a root object");
    // The first method with the name decides. Derived classes come first, so a derived method of
    // the wrong type is an error and an inherited one of the same name is not tried.
    for (const TPublishedMethod& M : PublishedMethodsOf(*FRoot)) {
      if (!SameText(M.Name, Name)) continue;
      if (M.TypeName != Prop.TypeName)
        TFormLexer::Fail(Line, "handler '" + Name + "' is a " + M.TypeName + ", but " + Prop.Name +
                                   " needs a " + Prop.TypeName);
      TMethod Method;
      Method.Code = M.Code;
      // The handler holds a plain pointer to the root object, which must therefore live as long as
      // the handler may be called.
      Method.Data = FRoot;
      Prop.Set(Component, TPropValue(Method));
      return;
    }
    TFormLexer::Fail(Line, "unknown handler '" + Name + "' (no published method of " +
                               std::string(FRoot->ClassName()) + ")");
  }

  // The list passed to Set is a local that is destroyed on return, so a setter must copy the lines
  // and must not keep the pointer.
  void SetLines(TComponent& Component, const TPropInfo& Prop, const std::string& Wants) {
    if (!IsSymbol("(")) TFormLexer::Fail(FToken.Line, Wants + "lines in ( )");
    Advance();
    TStringList Lines;
    while (FToken.Kind == TTokenKind::String) {
      Lines.Add(FToken.Text);
      Advance();
    }
    if (!IsSymbol(")")) TFormLexer::Fail(FToken.Line, "a quoted line or ')' expected");
    Advance();
    Prop.Set(Component, TPropValue(static_cast<TObject*>(&Lines)));
  }

  TFormLexer FLexer;
  TToken FToken;
  TComponent* FOwner;
  TObject* FRoot;
};

} // namespace

// A second registration under the same class name, in any letter case, replaces the earlier table
// and does not add to it.
void RegisterPublishedMethods(std::string_view ClassName, std::vector<TPublishedMethod> Methods) {
  MethodTables()[std::string(ClassName)] = std::move(Methods);
}

void UnregisterPublishedMethods(std::string_view ClassName) {
  MethodTables().erase(std::string(ClassName));
}

// Walks from the dynamic class up to the root class and returns copies, so a search from the front
// finds a derived class's method before an inherited one of the same name.
std::vector<TPublishedMethod> PublishedMethodsOf(const TObject& Root) {
  std::vector<TPublishedMethod> Result;
  for (const TClassInfo* C = &Root.ClassInfo(); C != nullptr; C = C->Parent()) {
    const auto Found = MethodTables().find(C->Name());
    if (Found != MethodTables().end())
      Result.insert(Result.end(), Found->second.begin(), Found->second.end());
  }
  return Result;
}

// Opens and closes quotes as the bytes change between printable ASCII and the rest, so the result
// is plain ASCII on one line that ReadString can decode. The bytes a, quote, b, LF become
// 'a''b'#10. A digit after a code stays separate, because it opens a new quoted piece.
std::string FormStringLiteral(std::string_view Value) {
  std::string Out;
  bool Quoted = false;
  for (const char C : Value) {
    const auto B = static_cast<unsigned char>(C);
    if (B >= 0x20 && B < 0x7f) {
      if (!Quoted) Out += '\'';
      Quoted = true;
      Out += C;
      if (C == '\'') Out += '\'';
    } else {
      if (Quoted) Out += '\'';
      Quoted = false;
      Out += '#';
      Out += std::to_string(B);
    }
  }
  if (Quoted) Out += '\'';
  // An empty value still needs a token, as the reader expects a string after the equals sign.
  return Out.empty() ? "''" : Out;
}

std::string WriteComponentText(const TComponent& Component, const TObject* Root) {
  std::string Out = "object ";
  if (!Component.Name().empty()) Out += Component.Name() + ": ";
  Out += std::string(Component.ClassName()) + "\n";
  for (const TPropInfo* Prop : Component.ClassInfo().PublishedProperties()) {
    if (Prop->Name == "Name" || !Prop->Get) continue; // the name is in the header
    const TPropValue Value = Prop->Get(Component);
    if (IsWritten(*Prop, Component, Value)) WriteProperty(Out, *Prop, Value, Root);
  }
  Out += "end\n";
  return Out;
}

// The caller receives a plain pointer; on failure the exception leaves no component behind. Root
// may be null as long as the text names no handler other than nil.
TComponent* ReadComponentText(std::string_view Text, TComponent* Owner, TObject* Root) {
  TFormReader Reader(Text, Owner, Root);
  return Reader.ReadObject();
}

} // namespace zan::inline ZAN_RT_NS
