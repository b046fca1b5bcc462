/*
 * Converts the UTF-16 little-endian text of resources to UTF-8. DecodeDescription finds the
 * terminating NUL and hands the part before it to Utf16LeToUtf8, which joins surrogate pairs and
 * encodes one code point at a time. Malformed surrogates are replaced, while a missing terminator
 * or an odd size is an error.
 */
#include "TextResource.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xc0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3f));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xe0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3f));
    Out += static_cast<char>(0x80 | (C & 0x3f));
  } else {
    Out += static_cast<char>(0xf0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3f));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3f));
    Out += static_cast<char>(0x80 | (C & 0x3f));
  }
}

} // namespace

std::string Utf16LeToUtf8(const TByteView& Units) {
  std::string Out;
  const std::size_t Count = Units.Size() / 2;
  for (std::size_t I = 0; I < Count; ++I) {
    const char32_t U = Units.U16(2 * I, "UTF-16 unit");
    if (U >= 0xd800 && U < 0xdc00 && I + 1 < Count) {
      const char32_t Low = Units.U16(2 * (I + 1), "UTF-16 unit");
      if (Low >= 0xdc00 && Low < 0xe000) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // written as F0 9F 98 80.
        AppendUtf8(Out, 0x10000 + ((U - 0xd800) << 10) + (Low - 0xdc00));
        ++I;
        continue;
      }
    }
    // A surrogate without its partner has no valid UTF-8 form and becomes U+FFFD; the unit after
    // it is still decoded by itself.
    AppendUtf8(Out, U >= 0xd800 && U < 0xe000 ? char32_t{0xfffd} : U);
  }
  return Out;
}

std::string DecodeDescription(const TByteView& Resource) {
  if (Resource.Size() % 2 != 0)
    Resource.Fail("odd size " + std::to_string(Resource.Size()) + " for UTF-16 text");
  // The text ends at the first NUL and whatever follows is ignored. An empty resource skips the
  // loop and fails below.
  for (std::size_t At = 0; At < Resource.Size(); At += 2)
    if (Resource.U16(At, "character") == 0)
      return Utf16LeToUtf8(Resource.Sub(0, At, Resource.What()));
  Resource.Fail("text has no terminating NUL character");
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
