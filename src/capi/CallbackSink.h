#pragma once

// The core's sink behind the C API: each event goes to its C callback, and a callback's
// non-zero return ends the scan. An event whose callback is NULL is not wanted, so the core
// skips preparing it.

#include "zanhtml.h"

#include "core/ScanSink.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zan::capi {

// Thrown by the sink when a callback asks to stop outside OnError (which has its own way to
// end a scan): it unwinds the core's scan to the C API's entry point, which turns it into
// ZANHTML_STOPPED. Not an std::exception, so that nothing else catches it.
struct TStopScan {};

class TCallbackSink : public TScanSink {
public:
  TCallbackSink(unsigned Flags, const zanhtml_callbacks* Callbacks, void* User)
      : FUser(User), FItems(64) {
    if (Callbacks != nullptr) FCallbacks = *Callbacks;
    Options.Translate = (Flags & ZANHTML_TRANSLATE) != 0;
    Options.Normalize = (Flags & ZANHTML_NORMALIZE) != 0;
  }

  [[nodiscard]] bool WantsBlock() const { return FCallbacks.on_block != nullptr; }
  [[nodiscard]] bool WantsTag() const { return FCallbacks.on_tag != nullptr; }
  [[nodiscard]] bool WantsText() const { return FCallbacks.on_text != nullptr; }
  [[nodiscard]] bool WantsComment() const { return FCallbacks.on_comment != nullptr; }
  [[nodiscard]] bool WantsScript() const { return FCallbacks.on_script != nullptr; }
  [[nodiscard]] bool WantsDTDTag() const { return FCallbacks.on_dtd_tag != nullptr; }
  [[nodiscard]] bool WantsError() const { return FCallbacks.on_error != nullptr; }

  void OnBlock(std::string_view Raw, TSpan Span) { Token(FCallbacks.on_block, Raw, Span); }
  void OnTag(std::string_view Name, TSpan Span, const TAttributeList& Attributes) {
    const std::size_t Count = Attributes.Count();
    // The items are made in a list kept from tag to tag: no allocation once it has grown.
    if (FItems.size() < Count) FItems.resize(Count);
    zanhtml_attribute* const Items = FItems.data();
    for (std::size_t I = 0; I < Count; ++I) {
      zanhtml_attribute& A = Items[I];
      const std::string_view N = Attributes.Name(I), V = Attributes.Value(I);
      const TSpan NameAt = Attributes.NameSpan(I), ValueAt = Attributes.ValueSpan(I);
      A.name = N.data();
      A.name_size = N.size();
      A.value = V.data();
      A.value_size = V.size();
      A.name_pos = NameAt.Pos;
      A.name_end = NameAt.End;
      A.value_pos = ValueAt.Pos;
      A.value_end = ValueAt.End;
    }
    const zanhtml_tag Tag{Name.data(), Name.size(), Span.Pos, Span.End, Items, Count};
    if (FCallbacks.on_tag(FUser, &Tag) != 0) Stop();
  }
  void OnText(std::string_view Text, TSpan Span) { Token(FCallbacks.on_text, Text, Span); }
  void OnComment(std::string_view Text, TSpan Span) { Token(FCallbacks.on_comment, Text, Span); }
  void OnScript(std::string_view Body, TSpan Span) { Token(FCallbacks.on_script, Body, Span); }
  void OnDTDTag(std::string_view Content, TSpan Span) {
    Token(FCallbacks.on_dtd_tag, Content, Span);
  }
  // The core's own stop: the scan ends once the handler returns.
  void OnError(std::int32_t Error, std::int64_t Pos, bool& Abort) {
    if (FCallbacks.on_error(FUser, Error, Pos) != 0) {
      Abort = true;
      FStopped = true;
    }
  }

  // Whether a callback asked to stop.
  [[nodiscard]] bool Stopped() const noexcept { return FStopped; }

private:
  using TTokenCallback = int (*)(void*, const zanhtml_token*);

  void Token(TTokenCallback Callback, std::string_view Data, TSpan Span) {
    const zanhtml_token T{Data.data(), Data.size(), Span.Pos, Span.End};
    if (Callback(FUser, &T) != 0) Stop();
  }
  [[noreturn, gnu::cold, gnu::noinline]] void Stop() {
    FStopped = true;
    throw TStopScan{};
  }

  zanhtml_callbacks FCallbacks{};
  void* FUser;
  std::vector<zanhtml_attribute> FItems;
  bool FStopped = false;
};

} // namespace zan::capi
