/*
 * Turns bitmap and icon resources, which are stored without their file headers, back into complete
 * .bmp and .ico files. DecodeDib checks an image and works out where its pixels start and how many
 * bytes they take; the bitmap path needs that offset for the file header, and the icon path uses
 * the decoded size to compare each image with its group entry. Pixel data is copied as it stands,
 * never converted. Bad input is reported through Fail and Require of the view concerned, and the
 * code after a Fail relies on it not returning.
 */
#include "ImageResources.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

constexpr std::uint32_t InfoHeaderSize = 40; // BITMAPINFOHEADER
constexpr std::uint32_t CompressionNone = 0;
constexpr std::uint32_t CompressionBitFields = 3;
constexpr std::uint64_t FileHeaderSize = 14;
constexpr std::uint16_t IconDirType = 1;
// The two entry layouts agree up to the image size. After it a group entry ends in a 16-bit
// resource id, a file entry in a 32-bit file offset, hence 14 and 16 bytes.
constexpr std::uint64_t GroupEntrySize = 14;
constexpr std::uint64_t FileEntrySize = 16;

void PutU16(std::vector<std::uint8_t>& Out, std::uint16_t V) {
  AppendLittle(Out, V);
}
void PutU32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  AppendLittle(Out, V);
}

// Prefers the image in the group's own language and otherwise takes the first one with that id in
// another language; null if there is none. Names are compared as decimal text, so id 7 finds the
// resource named "7".
const TResourceEntry* FindIconImage(const std::vector<TResourceEntry>& Resources, std::uint16_t Id,
                                    std::uint16_t Language) {
  const TResourceEntry* Any = nullptr;
  const std::string Name = std::to_string(Id);
  for (const auto& R : Resources) {
    if (R.Type != "ICON" || R.Name != Name) continue;
    if (R.Language == Language) return &R;
    if (Any == nullptr) Any = &R;
  }
  return Any;
}

} // namespace

TDibInfo DecodeDib(const TByteView& Dib, bool IsIconImage) {
  TDibInfo I;
  I.HeaderSize = Dib.U32(0, "bitmap header size");
  if (I.HeaderSize < InfoHeaderSize)
    Dib.Fail("bitmap header of " + std::to_string(I.HeaderSize) +
             " bytes; a BITMAPINFOHEADER of at least 40 bytes is expected");
  Dib.Require(0, I.HeaderSize, "bitmap header");
  I.Width = static_cast<std::int32_t>(Dib.U32(4, "width"));
  I.Height = static_cast<std::int32_t>(Dib.U32(8, "height"));
  I.Planes = Dib.U16(12, "planes");
  I.BitCount = Dib.U16(14, "bits per pixel");
  I.Compression = Dib.U32(16, "compression");
  const std::uint32_t ColoursUsed = Dib.U32(32, "colours used");
  // A negative height means rows stored from top to bottom, so only zero is refused there. The
  // bounds also keep the size arithmetic far from overflow: 65536 pixels of 32 bits make a row of
  // 2^18 bytes, and 65536 such rows 2^34.
  if (I.Width <= 0 || I.Height == 0 || I.Width > 65536 || I.Height > 65536 || I.Height < -65536)
    Dib.Fail("implausible size " + std::to_string(I.Width) + "x" + std::to_string(I.Height));
  if (I.Planes != 1) Dib.Fail(std::to_string(I.Planes) + " planes; 1 is expected");
  switch (I.BitCount) {
  case 1:
  case 4:
  case 8:
  case 16:
  case 24:
  case 32: break;
  default: Dib.Fail("unsupported bit count " + std::to_string(I.BitCount));
  }
  // Up to 8 bits, pixels are indices into the colour table, and a count of 0 stands for a full
  // table: 16 colours at 4 bits. Above that a table is optional, so 0 means none.
  if (I.BitCount <= 8) {
    const std::uint32_t Full = 1u << I.BitCount;
    if (ColoursUsed > Full)
      Dib.Fail(std::to_string(ColoursUsed) + " colours for " + std::to_string(I.BitCount) +
               " bits per pixel");
    I.Colours = ColoursUsed == 0 ? Full : ColoursUsed;
  } else {
    I.Colours = ColoursUsed;
  }
  std::uint64_t Masks = 0;
  // With a plain 40-byte header the three 4-byte colour masks follow it; longer headers hold them
  // inside, where HeaderSize already counts them.
  if (I.Compression == CompressionBitFields && I.HeaderSize == InfoHeaderSize) Masks = 12;
  I.PixelOffset = std::uint64_t{I.HeaderSize} + Masks + std::uint64_t{I.Colours} * 4;
  Dib.Require(I.HeaderSize, I.PixelOffset - I.HeaderSize, "colour table");
  // Only these two kinds have rows of a fixed length, so only here does the pixel size follow from
  // width and height.
  if (I.Compression == CompressionNone || I.Compression == CompressionBitFields) {
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which round up to 4
    // units, or 16 bytes.
    const std::uint64_t Row = ((std::uint64_t(I.Width) * I.BitCount + 31) / 32) * 4;
    std::uint64_t Rows =
        static_cast<std::uint64_t>(I.Height < 0 ? -std::int64_t{I.Height} : I.Height);
    // The height of an icon image counts the colour rows and the 1-bit mask rows together. A 32x32
    // icon of 32 bits has height 64, so Rows becomes 32 and the size 128 * 32 + 4 * 32 = 4224
    // bytes.
    if (IsIconImage) {
      if (Rows % 2 != 0) Dib.Fail("icon image with odd height " + std::to_string(Rows));
      Rows /= 2;
      const std::uint64_t MaskRow = ((std::uint64_t(I.Width) + 31) / 32) * 4;
      I.PixelBytes = Row * Rows + MaskRow * Rows;
    } else {
      I.PixelBytes = Row * Rows;
    }
    Dib.Require(I.PixelOffset, I.PixelBytes, "pixels");
  }
  return I;
}

std::vector<std::uint8_t> BitmapFileFromResource(const TByteView& Dib) {
  const TDibInfo Info = DecodeDib(Dib);
  std::vector<std::uint8_t> File;
  File.reserve(FileHeaderSize + Dib.Size());
  File.push_back('B');
  File.push_back('M');
  PutU32(File, static_cast<std::uint32_t>(FileHeaderSize + Dib.Size()));
  PutU16(File, 0);
  PutU16(File, 0);
  // PixelOffset counts from the start of the resource, the file's field from the start of the
  // file. With 8 bits and 256 colours that is 14 + 40 + 1024 = 1078.
  PutU32(File, static_cast<std::uint32_t>(FileHeaderSize + Info.PixelOffset));
  File.insert(File.end(), Dib.Bytes().begin(), Dib.Bytes().end());
  return File;
}

std::vector<TIconGroupEntry> DecodeIconGroup(const TByteView& Group) {
  if (Group.U16(0, "icon directory reserved field") != 0)
    Group.Fail("icon directory's reserved field is not 0");
  if (const std::uint16_t Type = Group.U16(2, "icon directory type"); Type != IconDirType)
    Group.Fail("icon directory type " + std::to_string(Type) + "; 1 (icon) is expected");
  const std::uint16_t Count = Group.U16(4, "icon count");
  // Checks the whole table against the data before any entry is read. A count of 0 passes and
  // gives an empty list.
  Group.Require(6, Count * GroupEntrySize, std::to_string(Count) + " icon directory entries");
  std::vector<TIconGroupEntry> Entries;
  for (std::uint16_t I = 0; I < Count; ++I) {
    const std::uint64_t At = 6 + I * GroupEntrySize;
    TIconGroupEntry E;
    E.Width = Group.U8(At, "icon width");
    E.Height = Group.U8(At + 1, "icon height");
    E.ColourCount = Group.U8(At + 2, "icon colour count");
    E.Planes = Group.U16(At + 4, "icon planes");
    E.BitCount = Group.U16(At + 6, "icon bit count");
    E.BytesInRes = Group.U32(At + 8, "icon size");
    E.Id = Group.U16(At + 12, "icon id");
    Entries.push_back(E);
  }
  return Entries;
}

// The first loop checks all images before any output is built and fills Images in the order of
// Entries; the later loops rely on equal indexes.
std::vector<std::uint8_t> IconFileFromResources(const std::vector<TResourceEntry>& Resources,
                                                const TResourceEntry& Group) {
  const std::vector<TIconGroupEntry> Entries = DecodeIconGroup(Group.Data);
  std::vector<const TResourceEntry*> Images;
  for (const auto& E : Entries) {
    const TResourceEntry* Image = FindIconImage(Resources, E.Id, Group.Language);
    if (Image == nullptr)
      Group.Data.Fail("names icon image " + std::to_string(E.Id) + ", which is not in the package");
    const TDibInfo Dib = DecodeDib(Image->Data, true);
    // The size fields are single bytes and cannot hold 256, so 0 stands for it.
    const std::int32_t Width = E.Width == 0 ? 256 : E.Width;
    const std::int32_t Height = E.Height == 0 ? 256 : E.Height;
    // The image's height includes the mask, so a 32x32 entry needs 64 or -64 here.
    if (Dib.Width != Width || std::abs(Dib.Height) != 2 * Height)
      Image->Data.Fail("image is " + std::to_string(Dib.Width) + "x" +
                       std::to_string(std::abs(Dib.Height) / 2) + " but the icon group says " +
                       std::to_string(Width) + "x" + std::to_string(Height));
    Images.push_back(Image);
  }
  std::vector<std::uint8_t> File;
  PutU16(File, 0);
  PutU16(File, IconDirType);
  PutU16(File, static_cast<std::uint16_t>(Entries.size()));
  // Image data begins after the 6-byte header and all entries: at 38 for two icons. Each image
  // then moves Offset on by its size, so the images must be appended below in this same order
  // without gaps.
  std::uint64_t Offset = 6 + FileEntrySize * Entries.size();
  for (std::size_t I = 0; I < Entries.size(); ++I) {
    const auto& E = Entries[I];
    File.push_back(E.Width);
    File.push_back(E.Height);
    File.push_back(E.ColourCount);
    File.push_back(0);
    PutU16(File, E.Planes);
    PutU16(File, E.BitCount);
    // The file gives the size of the image it holds, whatever the group claimed.
    PutU32(File, static_cast<std::uint32_t>(Images[I]->Data.Size()));
    PutU32(File, static_cast<std::uint32_t>(Offset));
    Offset += Images[I]->Data.Size();
  }
  for (const TResourceEntry* Image : Images)
    File.insert(File.end(), Image->Data.Bytes().begin(), Image->Data.Bytes().end());
  return File;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
