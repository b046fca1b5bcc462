#pragma once

// --quiet: nothing is printed; the scan only counts markup errors, for the exit status.

#include "EventFormat.h"

namespace qzscan {

class TQuietFormat : public TEventFormat {
public:
  void BeginFile(const TFileInfo&, TTextPlaces&) override {}
  void Block(std::string_view, TSpan) override {}
  void Tag(std::string_view, const TAttributeList&, TSpan, std::int64_t) override {}
  void Token(TEventKind, std::string_view, TSpan, std::int64_t) override {}
  void Error(std::int32_t, std::int64_t) override {}
  void EndFile(const TFileOutcome&) override {}
  void Finish(int) override {}
};

} // namespace qzscan
