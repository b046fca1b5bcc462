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
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace qzscan {

namespace {

using TClock = std::chrono::steady_clock;

// The piece read at a time: large enough that a read costs little per byte, small enough
// that the memory of a scan stays small.
constexpr std::size_t PieceSize = std::size_t{128} << 10;
// Messages of one input held before they are passed on to be written.
constexpr std::size_t MessageBatch = 256;

double SecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

std::string Quoted(const std::string& Path) {
  std::string Text(1, '\'');
  Text += EscapedName(Path);
  Text += '\'';
  return Text;
}

// The longest block a document may hold: the scanner's limit, or a lower one that the
// environment variable QZSCAN_MAX_BLOCK sets so that tests can reach it with small files.
std::size_t MaxBlock() {
  static const std::size_t Limit = [] {
    const char* Value = std::getenv("QZSCAN_MAX_BLOCK");
    if (Value == nullptr || *Value == '\0') return zan::MaxDocumentLength;
    char* End = nullptr;
    const unsigned long long N = std::strtoull(Value, &End, 10);
    return *End == '\0' && N < zan::MaxDocumentLength ? static_cast<std::size_t>(N)
                                                      : zan::MaxDocumentLength;
  }();
  return Limit;
}

std::string BlockTooLong() {
  return "it holds a block (a tag, comment, script body or text run) longer than the " +
         std::to_string(MaxBlock()) + " bytes the scanner takes";
}

} // namespace

// One document: its bytes, fed in pieces, to the core's line stream, which tracks the lines
// in the session's table when the format asks places.
class TDocumentScan final : public TTextPlaces {
public:
  TDocumentScan(const TOptions& Options, TEventFormat& Format, zan::TLineTextRoom& Room,
                TLineTable& Lines)
      : FSink(Options, Format), FStream(FSink, {}, &Room, Format.WantsPlaces() ? &Lines : nullptr),
        FLines(Lines), FSource(Format.WantsSource() ? &Format : nullptr),
        FCountUtf8(Options.Strings == TStringReading::Utf8 &&
                   Options.Format == TOutputFormat::Stats && !Options.Quiet) {
    FLines.Reset(); // also when the stream does not track lines: the format may look at it
  }

  TLineColumn Locate(std::int64_t Pos) override { return FStream.Locate(Pos); }
  TLineTable* Lines() noexcept override { return &FLines; }
  std::int64_t TextLength() const override { return FStream.TextBytes(); }

  void Feed(std::string_view Bytes) {
    const TClock::time_point Start = TClock::now();
    const std::int64_t Before = FStream.BytesRead();
    FStream.Feed(Bytes, [this](std::string_view Piece) {
      // The stream refuses a block over the scanner's limit itself; a lower limit is checked
      // the same way here.
      if (FMaxBlock < zan::MaxDocumentLength &&
          FStream.Markup().BytesHeld() + Piece.size() > FMaxBlock)
        throw std::length_error("a block longer than the limit");
      if (FSource != nullptr) FSource->Source(Piece);
    });
    if (FCountUtf8 && (FStream.NulOffset() < 0 || FStream.NulOffset() > Before)) {
      // Only the bytes before a NUL are text; line breaks are ASCII and change no sequence.
      const std::int64_t Nul = FStream.NulOffset();
      FUtf8.Feed(Nul < 0 ? Bytes : Bytes.substr(0, static_cast<std::size_t>(Nul - Before)));
    }
    FScanSeconds += SecondsSince(Start);
  }
  void Finish() {
    const TClock::time_point Start = TClock::now();
    FStream.Finish([this](std::string_view Last) {
      if (FSource != nullptr) FSource->Source(Last);
    });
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
  TEventFormat* FSource; // the format, when it takes the text itself
  bool FCountUtf8;
  TUtf8Counter FUtf8;
  double FScanSeconds = 0;
  std::size_t FMaxBlock = MaxBlock();
};

TFileStatus EndScan(TDocumentScan& Document, TEventFormat& Format, const std::string& Name,
                    std::uint64_t Size, double ReadSeconds, std::vector<std::string>& Messages);

TScanSession::TScanSession(const TOptions& Options, TEventFormat& Format,
                           std::atomic<std::uint64_t>& BytesRead)
    : FOptions(Options), FFormat(Format), FBytesRead(BytesRead) {}

TScanSession::~TScanSession() = default;

void TScanSession::SetCrawlThreads(
    unsigned Threads, TOutputBuffer* Out,
    std::function<std::unique_ptr<TEventFormat>(TOutputBuffer&)> MakeFormat) {
  FCrawlThreads = Threads;
  FOut = Out;
  FMakeFormat = std::move(MakeFormat);
}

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
    Messages.push_back("cannot scan " + Quoted(Input.Path) + ": " + BlockTooLong());
    return TFileStatus::Failed;
  }
}

TFileStatus TScanSession::EndDocument(TDocumentScan& Document, const std::string& Name,
                                      std::uint64_t Size, double ReadSeconds,
                                      std::vector<std::string>& Messages) {
  return EndScan(Document, FFormat, Name, Size, ReadSeconds, Messages);
}

// Ends Document's scan and tells Format.
TFileStatus EndScan(TDocumentScan& Document, TEventFormat& Format, const std::string& Name,
                    std::uint64_t Size, double ReadSeconds, std::vector<std::string>& Messages) {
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
  Format.EndFile(Outcome);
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

namespace {

// A body longer than this is scanned by the reading thread as it is read, its output going
// straight on: what documents scanned ahead hold stays bounded.
constexpr std::size_t AheadLimit = std::size_t{1} << 20;

// Output kept in memory: that of a document scanned ahead of its turn.
class TStringTarget final : public TOutputTarget {
public:
  std::string* Into = nullptr;
  void Write(std::string_view Bytes) override { Into->append(Bytes); }
};

// One document of a crawl to scan ahead, or only messages (damage between documents), in
// record order.
struct TCrawlJob {
  bool Scan = false;
  TFileInfo Info;
  std::string Body;
  bool Cut = false;               // the body ends at damage: no end to report
  double ReadSeconds = 0;         // what reading the body took the reading thread
  std::vector<std::string> After; // messages after the document's own
  std::string Output;             // what the document's scan wrote
  std::vector<std::string> Messages;
  TFileStatus Status = TFileStatus::Clean;
  bool Failed = false;
  bool Done = false;
};

} // namespace

// Threads that scan whole documents of one crawl, each with a format of its own writing into
// the document's memory; the reading thread writes the documents' output in record order.
class TCrawlHelpers {
public:
  TCrawlHelpers(const TOptions& Options, const std::string& Path, unsigned Threads,
                const std::function<std::unique_ptr<TEventFormat>(TOutputBuffer&)>& MakeFormat)
      : FOptions(Options), FPath(Path), FMaxInFlight(2 * std::size_t{Threads} + 2) {
    for (unsigned I = 0; I < Threads; ++I) {
      auto H = std::make_unique<THelper>();
      H->Buffer = std::make_unique<TOutputBuffer>(&H->Target, std::size_t{64} << 10);
      H->Format = MakeFormat(*H->Buffer);
      FHelpers.push_back(std::move(H));
    }
    try {
      for (auto& H : FHelpers) FThreads.emplace_back([this, Helper = H.get()] { Work(*Helper); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~TCrawlHelpers() { Stop(); }
  TCrawlHelpers(const TCrawlHelpers&) = delete;
  TCrawlHelpers& operator=(const TCrawlHelpers&) = delete;

  [[nodiscard]] std::size_t InFlight() {
    std::lock_guard Lock(FMutex);
    return FOrder.size();
  }
  [[nodiscard]] bool Full() { return InFlight() >= FMaxInFlight; }
  void Submit(std::unique_ptr<TCrawlJob> Job) {
    {
      std::lock_guard Lock(FMutex);
      if (Job->Scan)
        FQueue.push_back(Job.get());
      else
        Job->Done = true;
      FOrder.push_back(std::move(Job));
    }
    FWork.notify_one();
  }
  // The first job in record order once it is done; null when there is none, or when it is
  // not done and Wait is false.
  std::unique_ptr<TCrawlJob> TakeHead(bool Wait) {
    std::unique_lock Lock(FMutex);
    for (;;) {
      if (FOrder.empty()) return nullptr;
      if (FOrder.front()->Done) {
        std::unique_ptr<TCrawlJob> Job = std::move(FOrder.front());
        FOrder.pop_front();
        return Job;
      }
      if (!Wait) return nullptr;
      FFinished.wait_for(Lock, std::chrono::milliseconds(50));
      Lock.unlock();
      ThrowIfStopped();
      Lock.lock();
    }
  }
  // What the helpers' formats keep for the totals; once every job is taken.
  void AbsorbInto(TEventFormat& Format) {
    for (auto& H : FHelpers) Format.Absorb(*H->Format);
  }

private:
  struct THelper {
    TStringTarget Target;
    std::unique_ptr<TOutputBuffer> Buffer;
    std::unique_ptr<TEventFormat> Format;
    zan::TLineTextRoom Room;
    TLineTable Lines;
  };

  void Stop() {
    {
      std::lock_guard Lock(FMutex);
      FStop = true;
    }
    FWork.notify_all();
    for (std::thread& T : FThreads) T.join();
    FThreads.clear();
  }

  void Work(THelper& H) {
    BlockInterruptInThisThread();
    for (;;) {
      TCrawlJob* Job;
      {
        std::unique_lock Lock(FMutex);
        FWork.wait(Lock, [&] { return FStop || !FQueue.empty(); });
        if (FStop) return;
        Job = FQueue.front();
        FQueue.pop_front();
      }
      Scan(H, *Job);
      {
        std::lock_guard Lock(FMutex);
        Job->Done = true;
      }
      FFinished.notify_all();
    }
  }

  // As the reading thread scans a document, byte for byte.
  void Scan(THelper& H, TCrawlJob& Job) {
    H.Target.Into = &Job.Output;
    try {
      TDocumentScan Document(FOptions, *H.Format, H.Room, H.Lines);
      H.Format->BeginFile(Job.Info, Document);
      try {
        for (std::size_t At = 0; At < Job.Body.size(); At += PieceSize)
          Document.Feed(std::string_view(Job.Body).substr(At, PieceSize));
        if (Job.Cut)
          Job.Failed = true;
        else
          Job.Status = EndScan(Document, *H.Format, Job.Info.Path, Document.BytesRead(),
                               Job.ReadSeconds, Job.Messages);
      } catch (const std::length_error&) {
        Job.Messages.push_back(EscapedName(FPath) + ": " + EscapedName(Job.Info.Path) + ": " +
                               BlockTooLong());
        Job.Failed = true;
      }
      H.Buffer->Flush();
    } catch (const TInterrupted&) {
      // The reading thread ends the run; nothing of this document is written.
      H.Buffer->Discard();
      Job.Failed = true;
    } catch (const TStopped&) {
      H.Buffer->Discard();
      Job.Failed = true;
    } catch (const std::exception&) {
      H.Buffer->Discard();
      Job.Messages.push_back("out of memory scanning " + Quoted(FPath));
      Job.Failed = true;
    }
    Job.Body = std::string();
  }

  const TOptions& FOptions;
  const std::string& FPath;
  std::size_t FMaxInFlight;
  std::vector<std::unique_ptr<THelper>> FHelpers;
  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FWork, FFinished;
  std::deque<TCrawlJob*> FQueue;                 // not started yet
  std::deque<std::unique_ptr<TCrawlJob>> FOrder; // every job not yet written, in record order
  bool FStop = false;
};

TFileStatus TScanSession::ScanWarc(const std::string& Path, const TFileInfo& Info,
                                   std::vector<std::string>& Messages) {
  using zan::warc::EWarcBodyError;
  using zan::warc::EWarcDamage;
  using zan::warc::EWarcIoError;
  bool Damaged = false, MarkupErrors = false;
  // Documents scanned on other threads while this one reads, when the run gives it threads.
  std::unique_ptr<TCrawlHelpers> Helpers;
  if (FCrawlThreads > 1 && FOut != nullptr && FMakeFormat)
    Helpers = std::make_unique<TCrawlHelpers>(FOptions, Path, FCrawlThreads - 1, FMakeFormat);
  const auto Pass = [&] {
    if (FMessageOutlet && Messages.size() >= MessageBatch) FMessageOutlet(Messages);
  };
  const auto Write = [&](TCrawlJob& Job) {
    FOut->Append(Job.Output);
    for (std::string& M : Job.Messages) Messages.push_back(std::move(M));
    for (std::string& M : Job.After) Messages.push_back(std::move(M));
    if (Job.Failed) Damaged = true;
    if (Job.Status == TFileStatus::MarkupErrors) MarkupErrors = true;
    Pass();
  };
  const auto WriteAll = [&] {
    while (std::unique_ptr<TCrawlJob> Job = Helpers->TakeHead(true)) Write(*Job);
  };
  // Each message names the file and either the damaged record or the document.
  const auto DamageText = [&](const EWarcDamage& E) {
    if (const auto* Body = dynamic_cast<const EWarcBodyError*>(&E))
      return EscapedName(Path) + ": " + EscapedName(Body->Uri()) + ": " + Body->Reason();
    return EscapedName(Path) + ": damaged record at offset " + std::to_string(E.Offset()) + ": " +
           E.Reason();
  };
  const auto Damage = [&](const EWarcDamage& E) {
    Damaged = true;
    if (Helpers && Helpers->InFlight() > 0) {
      // After the documents before it.
      auto Job = std::make_unique<TCrawlJob>();
      Job->After.push_back(DamageText(E));
      Job->Failed = true;
      Helpers->Submit(std::move(Job));
      return;
    }
    Messages.push_back(DamageText(E));
    Pass();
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
      const TFileInfo DocumentInfo{Record.Uri, true, First, Info.Number};
      First = false;
      double ReadSeconds = 0;
      std::string Ahead;
      if (Helpers) {
        // The body whole, for a scanning thread; a long one is scanned here instead.
        auto Job = std::make_unique<TCrawlJob>();
        try {
          while (Job->Body.size() <= AheadLimit) {
            ThrowIfStopped();
            const TClock::time_point Start = TClock::now();
            const std::size_t N = Reader.Read(FBuffer.get(), PieceSize);
            Job->ReadSeconds += SecondsSince(Start);
            if (N == 0) break;
            FBytesRead.fetch_add(N, std::memory_order_relaxed);
            Job->Body.append(FBuffer.get(), N);
          }
        } catch (const EWarcDamage& E) {
          Job->Cut = true;
          Job->After.push_back(DamageText(E));
        }
        if (Job->Cut || Job->Body.size() <= AheadLimit) {
          Job->Scan = true;
          Job->Info = DocumentInfo;
          while (Helpers->Full())
            if (std::unique_ptr<TCrawlJob> Done = Helpers->TakeHead(true)) Write(*Done);
          Helpers->Submit(std::move(Job));
          while (std::unique_ptr<TCrawlJob> Done = Helpers->TakeHead(false)) Write(*Done);
          continue;
        }
        WriteAll();
        Ahead = std::move(Job->Body);
        ReadSeconds = Job->ReadSeconds;
      }
      // Each document is named by its URI, as a file of its own.
      TDocumentScan Document(FOptions, FFormat, FTextRoom, FLineTable);
      FFormat.BeginFile(DocumentInfo, Document);
      try {
        for (std::size_t At = 0; At < Ahead.size(); At += PieceSize)
          Document.Feed(std::string_view(Ahead).substr(At, PieceSize));
        Ahead = std::string();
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
        // The body is not what its record says, or cannot be decoded: its events so far
        // stand, but it has no end to report. The reader goes on after the record.
        Damage(E);
        continue;
      } catch (const std::length_error&) {
        // One document that cannot be scanned: the records after it still are.
        Messages.push_back(EscapedName(Path) + ": " + EscapedName(Record.Uri) + ": " +
                           BlockTooLong());
        Damaged = true;
        continue;
      }
      // The rest of a body after a NUL is read all the same, on to the next record.
      const std::uint64_t Size = Document.BytesRead();
      if (EndDocument(Document, Record.Uri, Size, ReadSeconds, Messages) ==
          TFileStatus::MarkupErrors)
        MarkupErrors = true;
    }
    if (Helpers) {
      WriteAll();
      Helpers->AbsorbInto(FFormat);
    }
  } catch (const EWarcIoError& E) {
    if (Helpers) WriteAll();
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
