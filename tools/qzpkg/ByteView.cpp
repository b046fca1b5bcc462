/*
 * Carries out the checked reads of TByteView: Require tests a range before CString or Sub touches
 * it, and failures pass through Fail, which puts the view's name in front.
 */
#include "ByteView.h"

#include <cstring>

namespace zan::inline ZAN_RT_NS::pkgfile {

// Digits come out lowest first and are put in front: 420 gives 4, a, 1 and so "0x1a4". The do loop
// makes 0 print as "0x0".
std::string HexNumber(std::uint64_t Value) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text;
  do {
    Text.insert(Text.begin(), Digits[Value & 15]);
    Value >>= 4;
  } while (Value != 0);
  return "0x" + Text;
}

void TByteView::Require(std::uint64_t Offset, std::uint64_t Count, std::string_view Field) const {
  if (Contains(Offset, Count)) return;
  Fail(std::string(Field) + " at offset " + HexNumber(Offset) + " (" + std::to_string(Count) +
       " bytes) lies outside its " + std::to_string(FBytes.size()) + " bytes");
}

std::string_view TByteView::CString(std::uint64_t Offset, std::string_view Field) const {
  // Keeps the subtraction below from wrapping when Offset is past the end.
  Require(Offset, 0, Field);
  const auto* Start = FBytes.data() + Offset;
  const std::size_t Left = FBytes.size() - Offset;
  const void* Nul = Left == 0 ? nullptr : std::memchr(Start, 0, Left);
  if (Nul == nullptr)
    Fail(std::string(Field) + " at offset " + HexNumber(Offset) + " has no terminating NUL");
  // Points into the view's bytes without copying them.
  return {reinterpret_cast<const char*>(Start),
          static_cast<std::size_t>(static_cast<const std::uint8_t*>(Nul) - Start)};
}

TByteView TByteView::Sub(std::uint64_t Offset, std::uint64_t Count, std::string AWhat) const {
  // Must run before AWhat is moved from.
  Require(Offset, Count, AWhat);
  return TByteView(FBytes.subspan(Offset, Count), std::move(AWhat));
}

void TByteView::Fail(std::string_view Message) const {
  throw EPackageFormatError(FWhat + ": " + std::string(Message));
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
