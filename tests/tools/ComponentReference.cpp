// The reference run for qzscan's tests: the files given, each loaded into a TZanHtmlParser
// by its string list and parsed whole, the component's events written by qzscan's own output
// formats. What qzscan writes from its stream has to be this, byte for byte, where the
// component tells the same: the events, their strings, the positions of blocks, of texts and
// of errors, and the lines and columns of those.
//
//   qzscan_component_reference --format=text|jsonl|stats [--no-translate] [--no-normalize]
//                              FILE...

#include "JsonlFormat.h"
#include "LineIndex.h"
#include "OutputBuffer.h"
#include "StatsFormat.h"
#include "TextFormat.h"
#include "Utf8.h"
#include "parser/ZanHtmlParser.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace qzscan;

class TComponentPlaces : public TTextPlaces {
public:
  void Reset(std::string_view Text) {
    FText = Text;
    FLines.Reset(Text);
  }
  TLineColumn Locate(std::int64_t Pos) override {
    const qzref::TRefLineColumn At = FLines.Locate(Pos);
    return {At.Line, At.Column};
  }
  std::int64_t TextLength() const override { return static_cast<std::int64_t>(FText.size()); }

private:
  std::string_view FText;
  qzref::TLineIndex FLines;
};

// The component's events, with the positions it tells: the block's, and a text's found by
// trimming the block again. The other spans are not the component's to tell; they are
// given as the block's position.
class TReferenceRun {
public:
  TReferenceRun(TEventFormat& Format, const TOptions& Options)
      : FFormat(Format), FOptions(Options) {}

  void Scan(const std::string& Path, const TFileInfo& Info) {
    auto Parser = std::make_unique<zan::TZanHtmlParser>();
    Parser->Content()->LoadFromFile(Path);
    Parser->SetTranslate(FOptions.Translate);
    Parser->SetNormalize(FOptions.Normalize);
    Parser->OnBlock = zan::THtmlTokenEvent::Bind<&TReferenceRun::OnBlock>(this);
    Parser->OnError = zan::THtmlErrorEvent::Bind<&TReferenceRun::OnError>(this);
    Parser->OnTag = zan::THtmlTagEvent::Bind<&TReferenceRun::OnTag>(this);
    Parser->OnText = zan::THtmlTokenEvent::Bind<&TReferenceRun::OnText>(this);
    Parser->OnComment = zan::THtmlTokenEvent::Bind<&TReferenceRun::OnComment>(this);
    Parser->OnScript = zan::THtmlTokenEvent::Bind<&TReferenceRun::OnScript>(this);
    Parser->OnDTDTag = zan::THtmlTokenEvent::Bind<&TReferenceRun::OnDTDTag>(this);
    FParser = Parser.get();
    FKnown = false;
    FPlaces.Reset({});
    FFormat.BeginFile(Info, FPlaces);
    Parser->Parse();
    std::ifstream In(Path, std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const std::size_t Nul = Bytes.find('\0');
    TFileOutcome Outcome;
    Outcome.Bytes = Bytes.size();
    Outcome.ReadBytes = Bytes.size();
    Outcome.ScannedBytes = Nul == std::string::npos ? Bytes.size() : Nul;
    Outcome.NonUtf8Bytes = CountNonUtf8Bytes(Parser->Source());
    FFormat.EndFile(Outcome);
  }

private:
  void Enter() {
    if (FKnown) return;
    FText = FParser->Source();
    FPlaces.Reset(FText);
    FKnown = true;
  }
  std::int64_t BlockPos() const { return FParser->BlockPosition(); }

  void OnBlock(zan::TObject*, std::string Token) {
    Enter();
    const std::int64_t Pos = BlockPos();
    FFormat.Block(Token, {Pos, Pos + static_cast<std::int64_t>(Token.size())});
  }
  void OnError(zan::TObject*, std::int32_t Error, std::int32_t Pos, bool&) {
    Enter();
    FFormat.Error(Error, Pos);
  }
  void OnTag(zan::TObject*, std::string Name, zan::TStringList* Items) {
    Enter();
    FAttributes.Clear();
    if (Items != nullptr)
      for (const std::string_view Item : Items->Lines()) {
        // The format joins name and value with '=' again.
        const std::size_t Eq = Item.find('=');
        FAttributes.Add(Item.substr(0, Eq),
                        Eq == std::string_view::npos ? std::string_view() : Item.substr(Eq + 1));
      }
    FFormat.Tag(Name, FAttributes, {BlockPos(), BlockPos()}, BlockPos());
  }
  void OnText(zan::TObject*, std::string Token) {
    Enter();
    auto Offset = static_cast<std::size_t>(BlockPos() - 1);
    while (Offset < FText.size() && static_cast<unsigned char>(FText[Offset]) <= 32) ++Offset;
    const auto Pos = static_cast<std::int64_t>(Offset) + 1;
    FFormat.Token(ekText, Token, {Pos, Pos}, BlockPos());
  }
  void OnComment(zan::TObject*, std::string Token) { Token3(ekComment, Token); }
  void OnScript(zan::TObject*, std::string Token) { Token3(ekScript, Token); }
  void OnDTDTag(zan::TObject*, std::string Token) { Token3(ekDTDTag, Token); }
  void Token3(TEventKind Kind, const std::string& Token) {
    Enter();
    FFormat.Token(Kind, Token, {BlockPos(), BlockPos()}, BlockPos());
  }

  TEventFormat& FFormat;
  const TOptions& FOptions;
  zan::TZanHtmlParser* FParser = nullptr;
  std::string_view FText;
  bool FKnown = false;
  TComponentPlaces FPlaces;
  TAttributeList FAttributes;
};

} // namespace

int main(int Argc, char** Argv) {
  TOptions Options;
  std::vector<std::string> Paths;
  for (int I = 1; I < Argc; ++I) {
    const std::string_view Arg = Argv[I];
    if (Arg == "--format=text")
      Options.Format = TOutputFormat::Text;
    else if (Arg == "--format=jsonl")
      Options.Format = TOutputFormat::Jsonl;
    else if (Arg == "--format=stats")
      Options.Format = TOutputFormat::Stats;
    else if (Arg == "--no-translate")
      Options.Translate = false;
    else if (Arg == "--no-normalize")
      Options.Normalize = false;
    else
      Paths.emplace_back(Arg);
  }
  Options.Strings =
      Options.Format == TOutputFormat::Jsonl ? TStringReading::Latin1 : TStringReading::Utf8;
  TFdTarget Target(STDOUT_FILENO);
  TOutputBuffer Out(&Target);
  std::unique_ptr<TEventFormat> Format;
  switch (Options.Format) {
  case TOutputFormat::Jsonl: Format = std::make_unique<TJsonlFormat>(Out, Options.Strings); break;
  case TOutputFormat::Stats: Format = std::make_unique<TStatsFormat>(Out, Options); break;
  case TOutputFormat::Text: Format = std::make_unique<TTextFormat>(Out, Options.Strings); break;
  case TOutputFormat::Html: return 2; // never asked: the report is drawn from the text itself
  }
  TReferenceRun Run(*Format, Options);
  try {
    for (std::size_t I = 0; I < Paths.size(); ++I)
      Run.Scan(Paths[I], {Paths[I], Paths.size() > 1, I == 0});
    Format->Finish(0);
    Out.Flush();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "qzscan_component_reference: %s\n", E.what());
    return 2;
  }
  return 0;
}
