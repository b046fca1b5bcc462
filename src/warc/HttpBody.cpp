#include "HttpBody.h"

#include <zlib.h>

#if ZAN_WARC_BROTLI
#include <brotli/decode.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace zan::warc {

namespace {

constexpr std::size_t StageInputSize = 64 * 1024;
// A chunk-size line or a trailer line longer than this is no framing.
constexpr std::size_t MaxFramingLine = 64 * 1024;

char Lower(char C) noexcept {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
}

std::string LowerTrimmed(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
  std::string Out(S);
  for (char& C : Out) C = Lower(C);
  return Out;
}

// The codings of a header value, in the order they were applied.
std::vector<std::string> Codings(std::string_view Value) {
  std::vector<std::string> List;
  for (;;) {
    const std::size_t Comma = Value.find(',');
    std::string Coding = LowerTrimmed(Value.substr(0, Comma));
    if (!Coding.empty() && Coding != "identity") List.push_back(std::move(Coding));
    if (Comma == std::string_view::npos) return List;
    Value.remove_prefix(Comma + 1);
  }
}

} // namespace

class THttpBodyDecoder::TStage {
public:
  virtual ~TStage() = default;
  virtual std::size_t Read(char* Out, std::size_t Size) = 0;
};

namespace {

using TStage = THttpBodyDecoder::TStage;

class TSourceStage final : public TStage {
public:
  explicit TSourceStage(TBodySource& Source) noexcept : FSource(Source) {}
  std::size_t Read(char* Out, std::size_t Size) override { return FSource.ReadBody(Out, Size); }

private:
  TBodySource& FSource;
};

// A stage that reads the stage before it into a buffer of its own.
class TBufferedStage : public TStage {
protected:
  explicit TBufferedStage(TStage& In) : FIn(In), FBuffer(StageInputSize) {}
  // Makes input available; false at its end.
  bool Fill() {
    if (FPos < FLength) return true;
    if (FEnd) return false;
    FPos = 0;
    FLength = FIn.Read(FBuffer.data(), FBuffer.size());
    if (FLength == 0) FEnd = true;
    FAny = FAny || FLength > 0;
    return FLength > 0;
  }

  TStage& FIn;
  std::vector<char> FBuffer;
  std::size_t FPos = 0, FLength = 0;
  bool FEnd = false;
  bool FAny = false; // any input at all: an empty body is empty whatever its coding
};

// Transfer-Encoding: chunked. Lines end in CR LF or a bare LF; chunk extensions and
// trailer fields are passed over.
class TChunkedStage final : public TBufferedStage {
public:
  explicit TChunkedStage(TStage& In) : TBufferedStage(In) {}

  std::size_t Read(char* Out, std::size_t Size) override {
    std::size_t Got = 0;
    while (Got < Size && FState != TState::Done) {
      if (!Fill()) {
        if (!FAny) return 0;
        throw THttpBodyError{"the chunked body is cut short"};
      }
      if (FState == TState::Data) {
        const std::size_t Step = static_cast<std::size_t>(
            std::min<std::uint64_t>({Size - Got, FLength - FPos, FChunkLeft}));
        std::memcpy(Out + Got, FBuffer.data() + FPos, Step);
        FPos += Step;
        Got += Step;
        FChunkLeft -= Step;
        if (FChunkLeft == 0) FState = TState::DataEnd;
        continue;
      }
      const char C = FBuffer[FPos++];
      switch (FState) {
      case TState::Size: // hexadecimal digits
        if (const int Digit = HexDigit(C); Digit >= 0) {
          if (FChunkSize >> 56 != 0) throw THttpBodyError{"a chunk size is too large"};
          FChunkSize = FChunkSize * 16 + static_cast<unsigned>(Digit);
          ++FDigits;
        } else if (FDigits > 0 && (C == ';' || C == ' ' || C == '\t' || C == '\r')) {
          FState = TState::Extension;
        } else if (FDigits > 0 && C == '\n') {
          EndSizeLine();
        } else {
          throw THttpBodyError{"a chunk size is not a hexadecimal number"};
        }
        break;
      case TState::Extension: // ";name=value" up to the line end
        if (C == '\n')
          EndSizeLine();
        else if (++FLineLength > MaxFramingLine)
          throw THttpBodyError{"a chunk-size line is too long"};
        break;
      case TState::DataEnd: // CR LF after the chunk's data
        if (C == '\n')
          FState = TState::Size;
        else if (C != '\r')
          throw THttpBodyError{"a chunk does not end where its size says"};
        break;
      case TState::Trailer: // the start of a trailer line; an empty one ends the body
        if (C == '\n')
          FState = TState::Done;
        else if (C != '\r')
          FState = TState::TrailerLine;
        break;
      case TState::TrailerLine:
        if (C == '\n') {
          FState = TState::Trailer;
          FLineLength = 0;
        } else if (++FLineLength > MaxFramingLine) {
          throw THttpBodyError{"a trailer line is too long"};
        }
        break;
      case TState::Data:
      case TState::Done: break;
      }
    }
    return Got;
  }

private:
  enum class TState { Size, Extension, Data, DataEnd, Trailer, TrailerLine, Done };

  static int HexDigit(char C) noexcept {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  }
  void EndSizeLine() noexcept {
    FState = FChunkSize == 0 ? TState::Trailer : TState::Data;
    FChunkLeft = FChunkSize;
    FChunkSize = 0;
    FDigits = 0;
    FLineLength = 0;
  }

  TState FState = TState::Size;
  std::uint64_t FChunkSize = 0, FChunkLeft = 0;
  int FDigits = 0;
  std::size_t FLineLength = 0;
};

// gzip (one member or several one after another) and deflate (zlib data, or raw deflate data
// as some servers send it).
class TInflateStage final : public TBufferedStage {
public:
  TInflateStage(TStage& In, bool Gzip) : TBufferedStage(In), FGzip(Gzip) {}
  ~TInflateStage() override {
    if (FStarted) inflateEnd(&FZ);
  }

  std::size_t Read(char* Out, std::size_t Size) override {
    if (FDone || Size == 0) return 0;
    FZ.next_out = reinterpret_cast<Bytef*>(Out);
    FZ.avail_out = static_cast<uInt>(std::min<std::size_t>(Size, 1u << 30));
    const uInt Room = FZ.avail_out;
    for (;;) {
      // Inflate may hold output of input it has taken when the last call filled its room.
      if (FZ.avail_in == 0 && !FOutputFull && !TakeInput()) {
        if (!FAny) {
          FDone = true;
          return 0;
        }
        throw THttpBodyError{std::string("the ") + Name() + " body is cut short"};
      }
      if (!FStarted) Begin();
      const int Status = inflate(&FZ, Z_NO_FLUSH);
      const std::size_t Produced = Room - FZ.avail_out;
      FOutputFull = FZ.avail_out == 0;
      if (Status == Z_STREAM_END) {
        // Another gzip member may follow; anything else after the data is not the body.
        if (FGzip && (FZ.avail_in > 0 || TakeInput()) && FZ.next_in[0] == 0x1f) {
          inflateReset(&FZ);
        } else {
          FDone = true;
          return Produced;
        }
      } else if (Status != Z_OK && Status != Z_BUF_ERROR) {
        throw THttpBodyError{std::string("the ") + Name() + " body is damaged (" +
                             (FZ.msg != nullptr ? FZ.msg : "zlib error") + ")"};
      }
      if (Produced > 0) return Produced;
    }
  }

private:
  const char* Name() const noexcept { return FGzip ? "gzip" : "deflate"; }
  bool TakeInput() {
    if (!Fill()) return false;
    FZ.next_in = reinterpret_cast<Bytef*>(FBuffer.data() + FPos);
    FZ.avail_in = static_cast<uInt>(FLength - FPos);
    FPos = FLength;
    return true;
  }
  void Begin() {
    int WindowBits = 32 + MAX_WBITS; // gzip or zlib, by the header
    if (!FGzip) {
      // A zlib header: deflate with a window of at most 32 KiB, its check a multiple of 31.
      const unsigned B0 = FZ.next_in[0];
      const bool Zlib = (B0 & 0x0f) == 8 && (B0 >> 4) <= 7 &&
                        (FZ.avail_in < 2 || (B0 * 256 + FZ.next_in[1]) % 31 == 0);
      WindowBits = Zlib ? MAX_WBITS : -MAX_WBITS;
    }
    if (inflateInit2(&FZ, WindowBits) != Z_OK) throw std::bad_alloc();
    FStarted = true;
  }

  bool FGzip;
  z_stream FZ{};
  bool FStarted = false;
  bool FOutputFull = false;
  bool FDone = false;
};

#if ZAN_WARC_BROTLI
class TBrotliStage final : public TBufferedStage {
public:
  explicit TBrotliStage(TStage& In)
      : TBufferedStage(In), FState(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
    if (FState == nullptr) throw std::bad_alloc();
  }
  ~TBrotliStage() override { BrotliDecoderDestroyInstance(FState); }

  std::size_t Read(char* Out, std::size_t Size) override {
    if (FDone || Size == 0) return 0;
    std::uint8_t* Next = reinterpret_cast<std::uint8_t*>(Out);
    std::size_t Room = Size;
    for (;;) {
      // The decoder may hold output of input it has taken: input only when it asks.
      if (FAvailable == 0 && FNeedInput) {
        if (!Fill()) {
          if (!FAny) {
            FDone = true;
            return 0;
          }
          throw THttpBodyError{"the br body is cut short"};
        }
        FNext = reinterpret_cast<const std::uint8_t*>(FBuffer.data() + FPos);
        FAvailable = FLength - FPos;
        FPos = FLength;
      }
      const BrotliDecoderResult Result =
          BrotliDecoderDecompressStream(FState, &FAvailable, &FNext, &Room, &Next, nullptr);
      const std::size_t Produced = Size - Room;
      FNeedInput = Result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
      switch (Result) {
      case BROTLI_DECODER_RESULT_SUCCESS: FDone = true; return Produced;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: return Produced;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (Produced > 0) return Produced;
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        throw THttpBodyError{std::string("the br body is damaged (") +
                             BrotliDecoderErrorString(BrotliDecoderGetErrorCode(FState)) + ")"};
      }
    }
  }

private:
  BrotliDecoderState* FState;
  const std::uint8_t* FNext = nullptr;
  std::size_t FAvailable = 0;
  bool FNeedInput = true;
  bool FDone = false;
};
#endif

} // namespace

THttpBodyDecoder::THttpBodyDecoder() = default;
THttpBodyDecoder::~THttpBodyDecoder() = default;

bool THttpBodyDecoder::DecodesBrotli() noexcept {
  return ZAN_WARC_BROTLI != 0;
}

void THttpBodyDecoder::Start(TBodySource& Source, std::string_view TransferEncoding,
                             std::string_view ContentEncoding) {
  FStages.clear();
  FFailed = false;
  FSource = &Source;
  FStages.push_back(std::make_unique<TSourceStage>(Source));
  // The codings were applied in the order listed, the transfer codings last: they are
  // undone from the end of that list.
  std::vector<std::pair<std::string, const char*>> Applied;
  for (std::string& C : Codings(ContentEncoding)) Applied.emplace_back(std::move(C), "Content");
  for (std::string& C : Codings(TransferEncoding)) Applied.emplace_back(std::move(C), "Transfer");
  if (Applied.size() > 8) {
    FFailed = true;
    throw THttpBodyError{"more than 8 codings"};
  }
  for (auto It = Applied.rbegin(); It != Applied.rend(); ++It) {
    TStage& In = *FStages.back();
    const std::string& Coding = It->first;
    if (Coding == "chunked" && It->second[0] == 'T') {
      FStages.push_back(std::make_unique<TChunkedStage>(In));
    } else if (Coding == "gzip" || Coding == "x-gzip") {
      FStages.push_back(std::make_unique<TInflateStage>(In, true));
    } else if (Coding == "deflate") {
      FStages.push_back(std::make_unique<TInflateStage>(In, false));
#if ZAN_WARC_BROTLI
    } else if (Coding == "br") {
      FStages.push_back(std::make_unique<TBrotliStage>(In));
#endif
    } else {
      FFailed = true;
      FStages.resize(1);
      throw THttpBodyError{"cannot undo the " + std::string(It->second) + "-Encoding '" + Coding +
                           "'" + (Coding == "br" ? " (built without brotli)" : "")};
    }
  }
}

std::size_t THttpBodyDecoder::Read(char* Buffer, std::size_t Size) {
  if (FFailed || FStages.empty()) return 0;
  try {
    return FStages.back()->Read(Buffer, Size);
  } catch (const THttpBodyError&) {
    FFailed = true;
    throw;
  }
}

} // namespace zan::warc
