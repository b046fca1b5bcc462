#include "ScanSession.h"

#include "InputFile.h"
#include "Interrupt.h"
#include "OutputBuffer.h"
#include "TextEscape.h"
#include "Utf8.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>

namespace qzscan {

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

std::string Quoted(const std::string& Path) {
  std::string Text(1, '\'');
  Text += EscapedName(Path);
  Text += '\'';
  return Text;
}

// The length of the text the component scans: each line followed by CR LF, cut at a NUL.
std::uint64_t ScannedLength(zan::TStrings& Lines) {
  std::uint64_t Length = 0;
  for (int I = 0; I < Lines.Count(); ++I) {
    const std::string_view Line = Lines.Get(I);
    if (const void* Nul = std::memchr(Line.data(), '\0', Line.size()))
      return Length + static_cast<std::uint64_t>(static_cast<const char*>(Nul) - Line.data());
    Length += Line.size() + 2;
  }
  return Length;
}

} // namespace

void TScanSession::ThrowIfStopRequested() {
  ThrowIfStopped();
}

void TScanSession::LearnText(zan::TObject* Sender) {
  const auto* Parser = static_cast<const zan::TZanHtmlParser*>(Sender);
  FText = Parser->Source();
  FLines.Reset(FText);
  FTextKnown = true;
}

void TScanSession::BindHandlers(zan::TZanHtmlParser& P) {
  // Errors always count, for the exit status. The other events only when printed or counted;
  // blocks also for the positions of what follows them.
  P.OnError = zan::THtmlErrorEvent::Bind<&TScanSession::OnError>(this);
  if (FOptions.Quiet) return;
  const TEventSet Events = FOptions.Events;
  if ((Events & ~(1u << ekError)) != 0)
    P.OnBlock = zan::THtmlTokenEvent::Bind<&TScanSession::OnBlock>(this);
  if (Has(Events, ekTag)) P.OnTag = zan::THtmlTagEvent::Bind<&TScanSession::OnTag>(this);
  if (Has(Events, ekText)) P.OnText = zan::THtmlTokenEvent::Bind<&TScanSession::OnText>(this);
  if (Has(Events, ekComment))
    P.OnComment = zan::THtmlTokenEvent::Bind<&TScanSession::OnComment>(this);
  if (Has(Events, ekScript)) P.OnScript = zan::THtmlTokenEvent::Bind<&TScanSession::OnScript>(this);
  if (Has(Events, ekDTDTag)) P.OnDTDTag = zan::THtmlTokenEvent::Bind<&TScanSession::OnDTDTag>(this);
}

TFileStatus TScanSession::ScanFile(const TInput& Input, const TFileInfo& Info,
                                   std::vector<std::string>& Messages) {
  try {
    return Scan(Input, Info, Messages);
  } catch (const std::bad_alloc&) {
    FLines.Reset({});
    Messages.push_back("out of memory scanning " + Quoted(Input.Path));
    return TFileStatus::Failed;
  }
}

TFileStatus TScanSession::Scan(const TInput& Input, const TFileInfo& Info,
                               std::vector<std::string>& Messages) {
  ThrowIfStopped();
  const std::string& Path = Input.Path;
  if (!Input.Problem.empty()) {
    Messages.push_back("cannot read " + Quoted(Path) + ": " + Input.Problem);
    return TFileStatus::Failed;
  }
  auto Parser = std::make_unique<zan::TZanHtmlParser>();
  const TClock::time_point ReadStart = TClock::now();
  const TLoadResult Load = LoadInput(Path, *Parser->Content(), zan::MaxDocumentLength);
  const double ReadSeconds = SecondsSince(ReadStart);
  FBytesRead.fetch_add(Load.Bytes, std::memory_order_relaxed);
  switch (Load.Status) {
  case TLoadResult::Loaded: break;
  case TLoadResult::CannotRead:
    Messages.push_back("cannot read " + Quoted(Path) + ": " + Load.Reason);
    return TFileStatus::Failed;
  case TLoadResult::TooLarge:
    Messages.push_back(
        "cannot scan " + Quoted(Path) + ": " +
        (Load.Bytes > zan::MaxDocumentLength ? "it holds " + std::to_string(Load.Bytes) + " bytes,"
                                             : std::string("it holds")) +
        " more than the " + std::to_string(zan::MaxDocumentLength) + " bytes the scanner takes");
    return TFileStatus::Failed;
  }
  Parser->SetTranslate(FOptions.Translate);
  Parser->SetNormalize(FOptions.Normalize);
  BindHandlers(*Parser);

  FTextKnown = false;
  FText = {};
  FLastBlockPos = 0;
  FErrors = 0;
  FAborted = false;
  FLines.Reset({});
  FFormat.BeginFile(Info, FLines);
  const TClock::time_point ScanStart = TClock::now();
  try {
    Parser->Parse();
  } catch (const zan::EDocumentTooLarge&) {
    // The component ends each line with CR LF, which can take a file that fits past the
    // limit.
    Messages.push_back("cannot scan " + Quoted(Path) + ": with CR LF after each of its lines " +
                       "its text is " + std::to_string(ScannedLength(*Parser->Content())) +
                       " bytes, more than the " + std::to_string(zan::MaxDocumentLength) +
                       " bytes the scanner takes");
    return TFileStatus::Failed;
  }
  const double ScanSeconds = SecondsSince(ScanStart);
  TFileOutcome Outcome{Load.Bytes, 0, ReadSeconds, ScanSeconds, FAborted};
  if (FOptions.Strings == TStringReading::Utf8 && FOptions.Format == TOutputFormat::Stats)
    Outcome.NonUtf8Bytes = CountNonUtf8Bytes(Parser->Source());
  FFormat.EndFile(Outcome);
  FLines.Reset({});
  return FErrors > 0 ? TFileStatus::MarkupErrors : TFileStatus::Clean;
}

void TScanSession::OnBlock(zan::TObject* Sender, std::string Token) {
  Enter(Sender);
  FLastBlockPos = static_cast<const zan::TZanHtmlParser*>(Sender)->BlockPosition();
  if (Has(FOptions.Events, ekBlock)) FFormat.Block(Token, FLastBlockPos);
}

void TScanSession::OnError(zan::TObject* Sender, std::int32_t Error, std::int32_t PosError,
                           bool& Abort) {
  Enter(Sender);
  ++FErrors;
  if (Wanted(ekError)) FFormat.Error(Error, PosError);
  if (FOptions.AbortOnError) {
    Abort = true;
    FAborted = true;
  }
}

void TScanSession::OnTag(zan::TObject* Sender, std::string HtmlTag, zan::TStringList* Attributes) {
  Enter(Sender);
  static const zan::TLineStore NoAttributes;
  FFormat.Tag(HtmlTag, Attributes != nullptr ? Attributes->Lines() : NoAttributes, FLastBlockPos);
}

void TScanSession::OnText(zan::TObject* Sender, std::string Token) {
  Enter(Sender);
  // The text is trimmed: it begins at the block's first character that is not blank.
  std::int64_t Pos = FLastBlockPos;
  if (Pos > 0) {
    auto Offset = static_cast<std::size_t>(Pos - 1);
    while (Offset < FText.size() && static_cast<unsigned char>(FText[Offset]) <= 32) ++Offset;
    Pos = static_cast<std::int64_t>(Offset) + 1;
  }
  FFormat.Token(ekText, Token, Pos);
}

void TScanSession::OnComment(zan::TObject* Sender, std::string Token) {
  Enter(Sender);
  FFormat.Token(ekComment, Token, FLastBlockPos);
}

void TScanSession::OnScript(zan::TObject* Sender, std::string Token) {
  Enter(Sender);
  FFormat.Token(ekScript, Token, FLastBlockPos);
}

void TScanSession::OnDTDTag(zan::TObject* Sender, std::string Token) {
  Enter(Sender);
  FFormat.Token(ekDTDTag, Token, FLastBlockPos);
}

} // namespace qzscan
