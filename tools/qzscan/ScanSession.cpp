#include "ScanSession.h"

#include "EventSink.h"
#include "InputFile.h"
#include "Interrupt.h"
#include "OutputBuffer.h"
#include "TextEscape.h"
#include "Utf8.h"
#include "core/DocumentLimit.h"
#include "core/LineEnds.h"

#if QZSCAN_WARC
#include "warc/WarcHtmlReader.h"
#endif

#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>

namespace qzscan {

namespace {

using TClock = std::chrono::steady_clock;

// The piece read at a time: large enough that a read costs little per byte, small enough
// that the memory of a scan stays small.
constexpr std::size_t PieceSize = std::size_t{128} << 10;

double SecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

std::string Quoted(const std::string& Path) {
  std::string Text(1, '\'');
  Text += EscapedName(Path);
  Text += '\'';
  return Text;
}

} // namespace

// One document: its bytes, fed in pieces, to the core's line stream, which tracks the lines
// in the session's table when the format asks places.
class TDocumentScan final : public TTextPlaces {
public:
  TDocumentScan(const TOptions& Options, TEventFormat& Format, zan::TLineTextRoom& Room,
                TLineTable& Lines)
      : FSink(Options, Format), FStream(FSink, {}, &Room, Format.WantsPlaces() ? &Lines : nullptr),
        FLines(Lines), FCountUtf8(Options.Strings == TStringReading::Utf8 &&
                                  Options.Format == TOutputFormat::Stats && !Options.Quiet) {
    FLines.Reset(); // also when the stream does not track lines: the format may look at it
  }

  TLineColumn Locate(std::int64_t Pos) override { return FStream.Locate(Pos); }
  TLineTable* Lines() noexcept override { return &FLines; }
  std::int64_t TextLength() const override { return FStream.TextBytes(); }

  void Feed(std::string_view Bytes) {
    const TClock::time_point Start = TClock::now();
    const std::int64_t Before = FStream.BytesRead();
    FStream.Feed(Bytes);
    if (FCountUtf8 && (FStream.NulOffset() < 0 || FStream.NulOffset() > Before)) {
      // Only the bytes before a NUL are text; line breaks are ASCII and change no sequence.
      const std::int64_t Nul = FStream.NulOffset();
      FUtf8.Feed(Nul < 0 ? Bytes : Bytes.substr(0, static_cast<std::size_t>(Nul - Before)));
    }
    FScanSeconds += SecondsSince(Start);
  }
  void Finish() {
    const TClock::time_point Start = TClock::now();
    FStream.Finish();
    FUtf8.Finish();
    FScanSeconds += SecondsSince(Start);
  }

  // Nothing more is scanned: the text ended at a NUL byte, or the error handler ended the
  // scan.
  [[nodiscard]] bool Done() const noexcept { return FStream.Done(); }
  [[nodiscard]] std::int64_t NulOffset() const noexcept { return FStream.NulOffset(); }
  [[nodiscard]] std::uint64_t BytesRead() const noexcept {
    return static_cast<std::uint64_t>(FStream.BytesRead());
  }
  [[nodiscard]] std::uint64_t NonUtf8Bytes() const noexcept { return FUtf8.Count(); }
  [[nodiscard]] double ScanSeconds() const noexcept { return FScanSeconds; }
  [[nodiscard]] const TEventSink& Sink() const noexcept { return FSink; }

private:
  TEventSink FSink;
  zan::TLineStream<TEventSink> FStream;
  TLineTable& FLines;
  bool FCountUtf8;
  TUtf8Counter FUtf8;
  double FScanSeconds = 0;
};

TScanSession::TScanSession(const TOptions& Options, TEventFormat& Format,
                           std::atomic<std::uint64_t>& BytesRead)
    : FOptions(Options), FFormat(Format), FBytesRead(BytesRead) {}

TScanSession::~TScanSession() = default;

bool TScanSession::IsWarcPath(const std::string& Path) noexcept {
  const auto EndsWith = [&Path](std::string_view Suffix) {
    if (Path.size() <= Suffix.size()) return false;
    for (std::size_t I = 0; I < Suffix.size(); ++I) {
      char C = Path[Path.size() - Suffix.size() + I];
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
      if (C != Suffix[I]) return false;
    }
    return true;
  };
  return EndsWith(".warc") || EndsWith(".warc.gz");
}

TFileStatus TScanSession::ScanFile(const TInput& Input, const TFileInfo& Info,
                                   std::vector<std::string>& Messages) {
  ThrowIfStopped();
  if (!Input.Problem.empty()) {
    Messages.push_back("cannot read " + Quoted(Input.Path) + ": " + Input.Problem);
    return TFileStatus::Failed;
  }
  try {
    if (!FBuffer) FBuffer = std::make_unique<char[]>(PieceSize);
    if (IsWarcPath(Input.Path)) return ScanWarc(Input.Path, Info, Messages);
    return ScanPlain(Input.Path, Info, Messages);
  } catch (const std::bad_alloc&) {
    Messages.push_back("out of memory scanning " + Quoted(Input.Path));
    return TFileStatus::Failed;
  } catch (const std::length_error&) {
    // The stream holds one block whole, and a block has the component's limit.
    Messages.push_back("cannot scan " + Quoted(Input.Path) + ": it holds a block (a tag, " +
                       "comment, script body or text run) longer than the " +
                       std::to_string(zan::MaxDocumentLength) + " bytes the scanner takes");
    return TFileStatus::Failed;
  }
}

TFileStatus TScanSession::EndDocument(TDocumentScan& Document, const std::string& Name,
                                      std::uint64_t Size, double ReadSeconds,
                                      std::vector<std::string>& Messages) {
  Document.Finish();
  const std::int64_t Nul = Document.NulOffset();
  if (Nul >= 0)
    Messages.push_back(EscapedName(Name) + ": NUL byte at offset " + std::to_string(Nul) +
                       ": the rest is not scanned");
  TFileOutcome Outcome;
  Outcome.Bytes = Size;
  Outcome.ReadBytes = Document.BytesRead();
  Outcome.ScannedBytes = Nul >= 0 ? static_cast<std::uint64_t>(Nul) : Outcome.Bytes;
  Outcome.NonUtf8Bytes = Document.NonUtf8Bytes();
  Outcome.ReadSeconds = ReadSeconds;
  Outcome.ScanSeconds = Document.ScanSeconds();
  Outcome.Aborted = Document.Sink().Aborted();
  FFormat.EndFile(Outcome);
  return Document.Sink().Errors() > 0 ? TFileStatus::MarkupErrors : TFileStatus::Clean;
}

TFileStatus TScanSession::ScanPlain(const std::string& Path, const TFileInfo& Info,
                                    std::vector<std::string>& Messages) {
  TInputFile File;
  std::string Reason;
  if (!File.Open(Path, Reason)) {
    Messages.push_back("cannot read " + Quoted(Path) + ": " + Reason);
    return TFileStatus::Failed;
  }
  TDocumentScan Document(FOptions, FFormat, FTextRoom, FLineTable);
  FFormat.BeginFile(Info, Document);
  double ReadSeconds = 0;
  for (;;) {
    const TClock::time_point Start = TClock::now();
    const std::ptrdiff_t N = File.Read(FBuffer.get(), PieceSize, Reason);
    ReadSeconds += SecondsSince(Start);
    if (N < 0) {
      Messages.push_back("cannot read " + Quoted(Path) + ": " + Reason);
      return TFileStatus::Failed;
    }
    if (N == 0) break;
    FBytesRead.fetch_add(static_cast<std::uint64_t>(N), std::memory_order_relaxed);
    Document.Feed(std::string_view(FBuffer.get(), static_cast<std::size_t>(N)));
    // What would not be scanned is not read: a pipe or a device may never end.
    if (Document.Done()) break;
  }
  return EndDocument(Document, Path, File.Size(), ReadSeconds, Messages);
}

#if QZSCAN_WARC

TFileStatus TScanSession::ScanWarc(const std::string& Path, const TFileInfo& Info,
                                   std::vector<std::string>& Messages) {
  using zan::warc::EWarcDamage;
  using zan::warc::EWarcIoError;
  bool Damaged = false, MarkupErrors = false;
  const auto Damage = [&](const EWarcDamage& E) {
    Messages.push_back(EscapedName(Path) + ": damaged record at offset " +
                       std::to_string(E.Offset()) + ": " + E.Reason());
    Damaged = true;
  };
  try {
    zan::warc::TWarcHtmlReader Reader(Path);
    zan::warc::TWarcDocument Record;
    bool First = Info.First;
    for (;;) {
      ThrowIfStopped();
      try {
        if (!Reader.Next(Record)) break;
      } catch (const EWarcDamage& E) {
        Damage(E); // the next call goes on after the damaged record
        continue;
      }
      // Each document is named by its URI, as a file of its own.
      TDocumentScan Document(FOptions, FFormat, FTextRoom, FLineTable);
      FFormat.BeginFile({Record.Uri, true, First}, Document);
      First = false;
      double ReadSeconds = 0;
      try {
        for (;;) {
          ThrowIfStopped();
          const TClock::time_point Start = TClock::now();
          const std::size_t N = Reader.Read(FBuffer.get(), PieceSize);
          ReadSeconds += SecondsSince(Start);
          if (N == 0) break;
          FBytesRead.fetch_add(N, std::memory_order_relaxed);
          Document.Feed(std::string_view(FBuffer.get(), N));
        }
      } catch (const EWarcDamage& E) {
        // The body is not what its record says: its events so far stand, but it has no end
        // to report. The reader goes on after the record.
        Damage(E);
        continue;
      }
      // The rest of a body after a NUL is read all the same, on to the next record.
      const std::uint64_t Size = Document.BytesRead();
      if (EndDocument(Document, Record.Uri, Size, ReadSeconds, Messages) ==
          TFileStatus::MarkupErrors)
        MarkupErrors = true;
    }
  } catch (const EWarcIoError& E) {
    Messages.push_back("cannot read " + Quoted(Path) + ": " + std::strerror(E.Error()));
    return TFileStatus::Failed;
  }
  if (Damaged) return TFileStatus::Failed;
  return MarkupErrors ? TFileStatus::MarkupErrors : TFileStatus::Clean;
}

#else

TFileStatus TScanSession::ScanWarc(const std::string& Path, const TFileInfo&,
                                   std::vector<std::string>& Messages) {
  Messages.push_back("cannot read " + Quoted(Path) +
                     ": this qzscan was built without WARC input (zlib was not found)");
  return TFileStatus::Failed;
}

#endif

} // namespace qzscan
