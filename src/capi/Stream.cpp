// The C API's stream and one-call scan over the core's markup stream, and with ZANHTML_LINES
// over the line-end adapter in front of it, as qzscan composes them. Every entry point catches
// what the core may throw and answers with a status code.

#include "CallbackSink.h"
#include "zanhtml.h"

#include "core/DocumentLimit.h"
#include "core/LineEnds.h"
#include "core/MarkupScanner.h"
#include "core/MarkupStream.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using zan::capi::TCallbackSink;
using zan::capi::TStopScan;

constexpr unsigned KnownFlags =
    ZANHTML_TRANSLATE | ZANHTML_NORMALIZE | ZANHTML_LINES | ZANHTML_LOCATE;

// Runs Step and turns what it throws into a status code.
template <class TStep> int Guarded(TStep Step) noexcept {
  try {
    Step();
    return ZANHTML_OK;
  } catch (const TStopScan&) {
    return ZANHTML_STOPPED;
  } catch (const std::bad_alloc&) {
    return ZANHTML_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    // A block over the core's limit, or an attribute list over 4 GiB.
    return ZANHTML_BLOCK_TOO_LONG;
  } catch (...) {
    return ZANHTML_FAILED;
  }
}

// The two ways of scanning a stream's bytes, behind one face.
class TStreamBody {
public:
  virtual ~TStreamBody() = default;
  virtual void Feed(std::string_view Bytes) = 0;
  virtual void Finish() = 0;
  virtual zan::TMarkupStream<TCallbackSink>& Markup() noexcept = 0;
  [[nodiscard]] virtual std::int64_t NulOffset() const noexcept = 0;
};

class TBytesBody final : public TStreamBody {
public:
  TBytesBody(TCallbackSink& Sink, zan::TStreamOptions Options) : FStream(Sink, Options) {}
  void Feed(std::string_view Bytes) override { FStream.Feed(Bytes); }
  void Finish() override { FStream.Finish(); }
  zan::TMarkupStream<TCallbackSink>& Markup() noexcept override { return FStream; }
  [[nodiscard]] std::int64_t NulOffset() const noexcept override { return -1; }

private:
  zan::TMarkupStream<TCallbackSink> FStream;
};

class TLinesBody final : public TStreamBody {
public:
  TLinesBody(TCallbackSink& Sink, zan::TStreamOptions Options) : FStream(Sink, Options) {}
  void Feed(std::string_view Bytes) override { FStream.Feed(Bytes); }
  void Finish() override { FStream.Finish(); }
  zan::TMarkupStream<TCallbackSink>& Markup() noexcept override { return FStream.Markup(); }
  [[nodiscard]] std::int64_t NulOffset() const noexcept override { return FStream.NulOffset(); }

private:
  zan::TLineStream<TCallbackSink> FStream;
};

// The component's text for a whole buffer, as the line stream makes it piece by piece.
std::string LineText(std::string_view Bytes) {
  zan::TLineEndAdapter Adapter;
  std::string Text;
  Text.reserve(Bytes.size() + Bytes.size() / 16 + 16);
  Adapter.Convert(Bytes, Text);
  Adapter.Finish(Text);
  return Text;
}

} // namespace

struct zanhtml_stream {
  zanhtml_stream(unsigned Flags, const zanhtml_callbacks* Callbacks, void* User)
      : Sink(Flags, Callbacks, User), Locate((Flags & ZANHTML_LOCATE) != 0) {
    const zan::TStreamOptions Options{.TrackLines = Locate};
    if ((Flags & ZANHTML_LINES) != 0)
      Body = std::make_unique<TLinesBody>(Sink, Options);
    else
      Body = std::make_unique<TBytesBody>(Sink, Options);
  }

  // Runs a feed or a finish: refuses it when the stream cannot take it, keeps a failure, and
  // frees the stream afterwards when a callback asked for it.
  template <class TStep> int Run(TStep Step, bool Finishing) {
    if (InCallback || Finished) return ZANHTML_MISUSE;
    Finished = Finishing;
    if (Status != ZANHTML_OK) return Status;
    InCallback = true;
    Status = Guarded(Step);
    InCallback = false;
    if (Status == ZANHTML_OK && Sink.Stopped()) Status = ZANHTML_STOPPED;
    const int Result = Status;
    if (FreeLater) delete this;
    return Result;
  }

  TCallbackSink Sink;
  std::unique_ptr<TStreamBody> Body;
  int Status = ZANHTML_OK; // not OK: stopped or failed, for good
  bool Locate;
  bool InCallback = false;
  bool Finished = false;
  bool FreeLater = false;
  std::int64_t LastLocated = 0; // positions asked only rise, over the whole document
};

extern "C" {

int zanhtml_stream_new(zanhtml_stream** stream, unsigned flags, const zanhtml_callbacks* callbacks,
                       void* user) {
  if (stream == nullptr) return ZANHTML_MISUSE;
  *stream = nullptr;
  if ((flags & ~KnownFlags) != 0) return ZANHTML_MISUSE;
  return Guarded([&] { *stream = new zanhtml_stream(flags, callbacks, user); });
}

int zanhtml_feed(zanhtml_stream* stream, const void* data, std::size_t size) {
  if (stream == nullptr || (data == nullptr && size != 0)) return ZANHTML_MISUSE;
  if (size == 0) return stream->Finished || stream->InCallback ? ZANHTML_MISUSE : stream->Status;
  return stream->Run(
      [&] { stream->Body->Feed(std::string_view(static_cast<const char*>(data), size)); }, false);
}

int zanhtml_finish(zanhtml_stream* stream) {
  if (stream == nullptr) return ZANHTML_MISUSE;
  return stream->Run([&] { stream->Body->Finish(); }, true);
}

void zanhtml_free(zanhtml_stream* stream) {
  if (stream == nullptr) return;
  if (stream->InCallback)
    stream->FreeLater = true;
  else
    delete stream;
}

int zanhtml_locate(zanhtml_stream* stream, std::int64_t pos, std::int64_t* line,
                   std::int64_t* column) {
  if (stream == nullptr || line == nullptr || column == nullptr) return ZANHTML_MISUSE;
  if (!stream->Locate || !stream->InCallback) return ZANHTML_MISUSE;
  zan::TMarkupStream<TCallbackSink>& Markup = stream->Body->Markup();
  // The locator steps forward only, over text the stream still holds.
  if (pos < stream->LastLocated || pos < 1 || pos > Markup.BytesFed() + 1) return ZANHTML_MISUSE;
  const zan::TLineColumn At = Markup.Locate(pos);
  stream->LastLocated = pos;
  *line = At.Line;
  *column = At.Column;
  return ZANHTML_OK;
}

std::int64_t zanhtml_nul_offset(const zanhtml_stream* stream) {
  return stream == nullptr ? -1 : stream->Body->NulOffset();
}

int zanhtml_scan(const void* data, std::size_t size, unsigned flags,
                 const zanhtml_callbacks* callbacks, void* user) {
  if (data == nullptr && size != 0) return ZANHTML_MISUSE;
  if ((flags & ~KnownFlags) != 0 || (flags & ZANHTML_LOCATE) != 0) return ZANHTML_MISUSE;
  if (size == 0) data = "";
  const std::string_view Bytes(static_cast<const char*>(data), size);
  // The sink may be large (its attribute items): on the heap, a failure being a status.
  std::unique_ptr<TCallbackSink> Sink;
  const int Status = Guarded([&] {
    Sink = std::make_unique<TCallbackSink>(flags, callbacks, user);
    std::string Lines;
    const std::string_view Text = (flags & ZANHTML_LINES) != 0 ? (Lines = LineText(Bytes)) : Bytes;
    if (Text.size() <= zan::MaxDocumentLength) return zan::ScanMarkup(Text, *Sink);
    // Longer than a whole-text scan takes: the stream has no limit but the block's, and takes
    // the text in pieces that each stay below it.
    constexpr std::size_t Piece = std::size_t{1} << 24;
    zan::TMarkupStream<TCallbackSink> Stream(*Sink);
    for (std::size_t From = 0; From < Text.size() && !Stream.Stopped(); From += Piece)
      Stream.Feed(Text.substr(From, Piece));
    Stream.Finish();
  });
  if (Status == ZANHTML_OK && Sink->Stopped()) return ZANHTML_STOPPED;
  return Status;
}

} // extern "C"
