#pragma once

// The image resources and the files made from them. A BITMAP resource is a DIB (a
// BITMAPINFOHEADER, its colour table, the pixels) without the 14-byte file header that a .bmp
// file starts with. A GROUP_ICON resource is an icon directory whose entries name ICON
// resources by number instead of giving file offsets; an .ico file holds the directory and
// the images themselves.

#include "ByteView.h"
#include "ResourceSection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

struct TDibInfo {
  std::uint32_t HeaderSize = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0; // negative: top-down rows
  std::uint16_t Planes = 0;
  std::uint16_t BitCount = 0;
  std::uint32_t Compression = 0; // 0: uncompressed (BI_RGB)
  std::uint32_t Colours = 0;     // entries of the colour table
  std::uint64_t PixelOffset = 0; // from the start of the DIB
  std::uint64_t PixelBytes = 0;  // what the pixels need, for uncompressed images
};

// Checks the header, the colour table and (uncompressed) the pixel rows against the size of
// the DIB. An icon image holds XOR and AND masks: its header gives twice the icon's height,
// which IsIconImage accounts for.
[[nodiscard]] TDibInfo DecodeDib(const TByteView& Dib, bool IsIconImage = false);

// The bitmap resource as a .bmp file: the 14-byte file header, then the DIB unchanged.
[[nodiscard]] std::vector<std::uint8_t> BitmapFileFromResource(const TByteView& Dib);

struct TIconGroupEntry {
  std::uint8_t Width = 0; // 0 stands for 256
  std::uint8_t Height = 0;
  std::uint8_t ColourCount = 0;
  std::uint16_t Planes = 0;
  std::uint16_t BitCount = 0;
  std::uint32_t BytesInRes = 0;
  std::uint16_t Id = 0; // the name of the ICON resource, as a number
};

[[nodiscard]] std::vector<TIconGroupEntry> DecodeIconGroup(const TByteView& Group);

// The icon group as an .ico file with every image it names, taken from the ICON resources
// (the one of the group's language when there are several). Throws when an image is missing
// or is no valid icon image.
[[nodiscard]] std::vector<std::uint8_t>
IconFileFromResources(const std::vector<TResourceEntry>& Resources, const TResourceEntry& Group);

} // namespace zan::inline ZAN_RT_NS::pkgfile
