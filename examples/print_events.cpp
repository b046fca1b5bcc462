// print_events: scans an HTML file with TZanHtmlParser and prints one line per event, in the
// order the component fires them. Shows how an application object takes the seven events
// through member functions.
//
//   print_events FILE

#include "core/MarkupScanner.h"
#include "parser/ZanHtmlParser.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

// Writes a token in quotes, control bytes escaped so that every event stays on one line,
// in UTF-8.
void PutEscaped(std::string_view Token) {
  std::string Out;
  Out.reserve(Token.size() + 2);
  Out += '"';
  for (const char C : Token) {
    const auto B = static_cast<unsigned char>(C);
    switch (C) {
    case '\r': Out += "\\r"; break;
    case '\n': Out += "\\n"; break;
    case '\t': Out += "\\t"; break;
    case '"': Out += "\\\""; break;
    case '\\': Out += "\\\\"; break;
    default:
      if (B < 0x20 || B == 0x7f) {
        char Hex[5];
        std::snprintf(Hex, sizeof Hex, "\\x%02x", B);
        Out += Hex;
      } else if (B >= 0x80) {
        // The component's bytes are ISO 8859-1: each one is the character of that code.
        Out += static_cast<char>(0xc0 | (B >> 6));
        Out += static_cast<char>(0x80 | (B & 0x3f));
      } else {
        Out += C;
      }
    }
  }
  Out += '"';
  std::fputs(Out.c_str(), stdout);
}

class TPrinter {
public:
  void OnBlock(zan::TObject*, std::string Token) { PrintToken("OnBlock", Token); }
  void OnText(zan::TObject*, std::string Token) { PrintToken("OnText", Token); }
  void OnComment(zan::TObject*, std::string Token) { PrintToken("OnComment", Token); }
  void OnScript(zan::TObject*, std::string Token) { PrintToken("OnScript", Token); }
  void OnDTDTag(zan::TObject*, std::string Token) { PrintToken("OnDTDTag", Token); }

  void OnTag(zan::TObject*, std::string HtmlTag, zan::TStringList* Attributes) {
    std::printf("%-10s", "OnTag");
    PutEscaped(HtmlTag);
    for (int I = 0; I < Attributes->Count(); ++I) {
      std::fputc(' ', stdout);
      PutEscaped(Attributes->Get(I));
    }
    std::fputc('\n', stdout);
  }

  void OnError(zan::TObject*, std::int32_t Error, std::int32_t PosError, bool& /*abort*/) {
    std::printf("%-10s%d at %d: %.*s\n", "OnError", static_cast<int>(Error),
                static_cast<int>(PosError), static_cast<int>(zan::ScanErrorText(Error).size()),
                zan::ScanErrorText(Error).data());
  }

private:
  static void PrintToken(const char* Kind, std::string_view Token) {
    std::printf("%-10s", Kind);
    PutEscaped(Token);
    std::fputc('\n', stdout);
  }
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: print_events FILE\n");
    return 2;
  }
  try {
    TPrinter Printer;
    zan::TZanHtmlParser Parser;
    Parser.Content()->LoadFromFile(argv[1]);

    Parser.OnBlock = zan::THtmlTokenEvent::Bind<&TPrinter::OnBlock>(&Printer);
    Parser.OnError = zan::THtmlErrorEvent::Bind<&TPrinter::OnError>(&Printer);
    Parser.OnTag = zan::THtmlTagEvent::Bind<&TPrinter::OnTag>(&Printer);
    Parser.OnText = zan::THtmlTokenEvent::Bind<&TPrinter::OnText>(&Printer);
    Parser.OnComment = zan::THtmlTokenEvent::Bind<&TPrinter::OnComment>(&Printer);
    Parser.OnScript = zan::THtmlTokenEvent::Bind<&TPrinter::OnScript>(&Printer);
    Parser.OnDTDTag = zan::THtmlTokenEvent::Bind<&TPrinter::OnDTDTag>(&Printer);

    Parser.Parse();
    std::fflush(stdout);
    return 0;
  } catch (const std::exception& E) {
    std::fflush(stdout);
    std::fprintf(stderr, "print_events: %s\n", E.what());
    return 2;
  }
}
