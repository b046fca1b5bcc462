#include "ScanSession.h"

#include "InputFile.h"
#include "Interrupt.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace qzscan {

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

void Complain(const std::string& Message) {
  std::fprintf(stderr, "qzscan: %s\n", Message.c_str());
}

} // namespace

void TScanSession::ThrowIfStopRequested() {
  ThrowIfInterrupted();
}

void TScanSession::LearnText(zan::TObject* Sender) {
  const auto* Parser = static_cast<const zan::TZanHtmlParser*>(Sender);
  FText = Parser->Source();
  FLines.Reset(FText);
  FTextKnown = true;
}

void TScanSession::BindHandlers(zan::TZanHtmlParser& P) {
  P.OnBlock = zan::THtmlTokenEvent::Bind<&TScanSession::OnBlock>(this);
  P.OnError = zan::THtmlErrorEvent::Bind<&TScanSession::OnError>(this);
  P.OnTag = zan::THtmlTagEvent::Bind<&TScanSession::OnTag>(this);
  P.OnText = zan::THtmlTokenEvent::Bind<&TScanSession::OnText>(this);
  P.OnComment = zan::THtmlTokenEvent::Bind<&TScanSession::OnComment>(this);
  P.OnScript = zan::THtmlTokenEvent::Bind<&TScanSession::OnScript>(this);
  P.OnDTDTag = zan::THtmlTokenEvent::Bind<&TScanSession::OnDTDTag>(this);
}

TFileStatus TScanSession::ScanFile(const std::string& Path, bool ManyFiles) {
  ThrowIfInterrupted();
  auto Parser = std::make_unique<zan::TZanHtmlParser>();
  const TClock::time_point ReadStart = TClock::now();
  const TLoadResult Load = LoadInput(Path, *Parser->Content(), zan::MaxDocumentLength);
  const double ReadSeconds = SecondsSince(ReadStart);
  FBytesRead += Load.Bytes;
  switch (Load.Status) {
  case TLoadResult::Loaded: break;
  case TLoadResult::CannotRead:
    Complain("cannot read '" + Path + "': " + Load.Reason);
    return TFileStatus::Failed;
  case TLoadResult::TooLarge:
    Complain("cannot scan '" + Path + "': " +
             (Load.Bytes > zan::MaxDocumentLength ? std::to_string(Load.Bytes) + " bytes, more"
                                                  : std::string("more")) +
             " than the " + std::to_string(zan::MaxDocumentLength) + " bytes the scanner takes");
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
  FFormat.BeginFile({Path, ManyFiles}, FLines);
  const TClock::time_point ScanStart = TClock::now();
  try {
    Parser->Parse();
  } catch (const zan::EDocumentTooLarge& E) {
    Complain("cannot scan '" + Path + "': " + E.what());
    return TFileStatus::Failed;
  }
  const double ScanSeconds = SecondsSince(ScanStart);
  FFormat.EndFile({Load.Bytes, ReadSeconds, ScanSeconds, FAborted});
  FLines.Reset({});
  return FErrors > 0 ? TFileStatus::MarkupErrors : TFileStatus::Clean;
}

void TScanSession::OnBlock(zan::TObject* Sender, std::string Token) {
  Enter(Sender);
  FLastBlockPos = static_cast<const zan::TZanHtmlParser*>(Sender)->BlockPosition();
  FFormat.Block(Token, FLastBlockPos);
}

void TScanSession::OnError(zan::TObject* Sender, std::int32_t Error, std::int32_t PosError,
                           bool& Abort) {
  Enter(Sender);
  ++FErrors;
  FFormat.Error(Error, PosError);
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
