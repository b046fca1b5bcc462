/*
 * Decodes a version resource in two passes. ReadBlock first turns the bytes into a tree of TBlock
 * nodes, checking each length against the enclosing block; DecodeVersionResource then walks that
 * tree and fills a TVersionInfo. The nodes hold offsets instead of value bytes, so the second pass
 * goes back to the same view for the fixed part, the strings and the translations. Malformed input
 * ends in the view's Fail. The functions at the end only turn decoded numbers into display text.
 */
#include "VersionResource.h"

#include "TextResource.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

constexpr std::uint32_t FixedInfoSignature = 0xfeef04bdu;
constexpr std::uint64_t FixedInfoSize = 52;
constexpr std::uint16_t BlockText = 1;
// Version resources nest three levels deep; deeper is corruption, and the bound keeps the
// recursion small on crafted input.
constexpr int MaxDepth = 8;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. Pass offsets from the resource start,
// since padding is not relative to a block.
std::uint64_t AlignUp(std::uint64_t Offset) {
  return (Offset + 3) & ~std::uint64_t{3};
}

struct TBlock {
  std::string Key;
  std::uint16_t Type = 0;
  std::uint64_t ValueOffset = 0; // from the resource start
  std::uint64_t ValueSize = 0;   // in bytes
  std::vector<TBlock> Children;
};

// Reads the block at Offset, which must end by Limit (both from the resource start).
TBlock ReadBlock(const TByteView& R, std::uint64_t Offset, std::uint64_t Limit, int Depth) {
  if (Depth > MaxDepth) R.Fail("version blocks nested deeper than " + std::to_string(MaxDepth));
  const std::uint16_t Length = R.U16(Offset, "version block length");
  const std::uint16_t ValueLength = R.U16(Offset + 2, "version block value length");
  TBlock B;
  B.Type = R.U16(Offset + 4, "version block type");
  const std::uint64_t End = Offset + Length;
  // Six bytes are the three header words read above. This minimum also guarantees that the loop
  // over children moves forward.
  if (Length < 6 || End > Limit)
    R.Fail("version block at offset " + HexNumber(Offset) + " has length " +
           std::to_string(Length) + ", beyond its parent's end " + HexNumber(Limit));
  // The end is checked before each read, so the key's NUL has to lie inside this block, not in a
  // sibling.
  std::uint64_t At = Offset + 6;
  for (;; At += 2) {
    if (At + 2 > End) R.Fail("key of version block at " + HexNumber(Offset) + " is not ended");
    if (R.U16(At, "version block key") == 0) break;
  }
  B.Key = Utf16LeToUtf8(R.Sub(Offset + 6, At - (Offset + 6), "version block key"));
  // For the root, a key of 15 characters starts at 6 and has its NUL at 36; 38 rounds up to 40,
  // where the value starts. A value of 52 bytes then puts the first child at 92.
  B.ValueOffset = AlignUp(At + 2);
  B.ValueSize = B.Type == BlockText ? std::uint64_t{ValueLength} * 2 : ValueLength;
  // The offset is compared first so that the subtraction cannot wrap. An empty value passes even
  // if padding carries its offset beyond the end; the child loop then does not run.
  if (B.ValueSize != 0 && (B.ValueOffset > End || B.ValueSize > End - B.ValueOffset))
    R.Fail("value of version block '" + B.Key + "' runs past its end");
  std::uint64_t Child = AlignUp(B.ValueOffset + B.ValueSize);
  while (Child < End) {
    B.Children.push_back(ReadBlock(R, Child, End, Depth + 1));
    // TBlock does not keep its length, so it is read again here; the recursive call has already
    // checked it.
    Child = AlignUp(Child + R.U16(Child, "version block length"));
  }
  return B;
}

// A text value: UTF-16 up to its NUL (or the whole value when none ends it).
std::string TextValue(const TByteView& R, const TBlock& B) {
  // Stepping by whole code units leaves out an odd last byte, which a value typed as binary can
  // have.
  std::uint64_t Size = 0;
  while (Size + 2 <= B.ValueSize && R.U16(B.ValueOffset + Size, "version text") != 0) Size += 2;
  return Utf16LeToUtf8(R.Sub(B.ValueOffset, Size, "version text"));
}

// Expects the caller to have checked that the value has 52 bytes: the last read, at 48, ends
// exactly there.
TVersionFixedInfo ReadFixedInfo(const TByteView& R, std::uint64_t At) {
  if (R.U32(At, "fixed version signature") != FixedInfoSignature)
    R.Fail("fixed version part has the wrong signature " + HexNumber(R.U32(At, "signature")));
  TVersionFixedInfo F;
  F.StructVersion = R.U32(At + 4, "structure version");
  // A version is two 32-bit words, the more significant first, each split high half first:
  // 0x00010002 and 0x00030004 give 1.2.3.4.
  auto Split = [&](std::uint64_t Off, std::array<std::uint16_t, 4>& V) {
    const std::uint32_t Ms = R.U32(Off, "version"), Ls = R.U32(Off + 4, "version");
    V = {static_cast<std::uint16_t>(Ms >> 16), static_cast<std::uint16_t>(Ms),
         static_cast<std::uint16_t>(Ls >> 16), static_cast<std::uint16_t>(Ls)};
  };
  Split(At + 8, F.FileVersion);
  Split(At + 16, F.ProductVersion);
  F.FileFlagsMask = R.U32(At + 24, "file flags mask");
  F.FileFlags = R.U32(At + 28, "file flags");
  F.FileOS = R.U32(At + 32, "file OS");
  F.FileType = R.U32(At + 36, "file type");
  F.FileSubtype = R.U32(At + 40, "file subtype");
  // The high word comes first and is widened before the shift, as shifting a 32-bit value by 32 is
  // undefined.
  F.FileDate = (std::uint64_t{R.U32(At + 44, "file date")} << 32) | R.U32(At + 48, "file date");
  return F;
}

} // namespace

TVersionInfo DecodeVersionResource(const TByteView& Resource) {
  const TBlock Root = ReadBlock(Resource, 0, Resource.Size(), 0);
  if (Root.Key != "VS_VERSION_INFO")
    Resource.Fail("root block is '" + Root.Key + "', not VS_VERSION_INFO");
  TVersionInfo Info;
  // A root without a value is accepted: HasFixedInfo stays false and Fixed keeps its zeros.
  if (Root.ValueSize != 0) {
    if (Root.ValueSize != FixedInfoSize)
      Resource.Fail("fixed version part has " + std::to_string(Root.ValueSize) + " bytes, not 52");
    Info.HasFixedInfo = true;
    Info.Fixed = ReadFixedInfo(Resource, Root.ValueOffset);
  }
  for (const TBlock& Child : Root.Children) {
    if (Child.Key == "StringFileInfo") {
      for (const TBlock& Table : Child.Children) {
        TVersionStringTable T;
        T.Key = Table.Key;
        for (const TBlock& S : Table.Children)
          T.Strings.emplace_back(S.Key, TextValue(Resource, S));
        Info.StringTables.push_back(std::move(T));
      }
    } else if (Child.Key == "VarFileInfo") {
      for (const TBlock& Var : Child.Children) {
        if (Var.Key != "Translation") continue;
        // Each entry takes four bytes, so a value of 10 bytes gives two pairs and its last two
        // bytes are ignored.
        for (std::uint64_t At = 0; At + 4 <= Var.ValueSize; At += 4)
          Info.Translations.emplace_back(Resource.U16(Var.ValueOffset + At, "translation"),
                                         Resource.U16(Var.ValueOffset + At + 2, "translation"));
      }
    }
  }
  return Info;
}

std::string VersionText(const std::array<std::uint16_t, 4>& V) {
  return std::to_string(V[0]) + "." + std::to_string(V[1]) + "." + std::to_string(V[2]) + "." +
         std::to_string(V[3]);
}

// Matches the whole value, not single bits, so a combination without its own case is shown in hex.
std::string FileOSName(std::uint32_t OS) {
  switch (OS) {
  case 0x00000000: return "unknown";
  case 0x00000004: return "32-bit Windows";
  case 0x00040000: return "Windows NT";
  case 0x00040004: return "Windows NT, 32-bit Windows";
  default: return HexNumber(OS);
  }
}

std::string FileTypeName(std::uint32_t Type) {
  switch (Type) {
  case 0: return "unknown";
  case 1: return "application";
  case 2: return "dynamic library";
  case 3: return "driver";
  case 4: return "font";
  case 7: return "static library";
  default: return std::to_string(Type);
  }
}

std::string FileFlagsText(std::uint32_t Flags) {
  static constexpr std::pair<std::uint32_t, const char*> Names[] = {
      {0x01, "debug"},         {0x02, "prerelease"},    {0x04, "patched"},
      {0x08, "private build"}, {0x10, "info inferred"}, {0x20, "special build"}};
  std::string Text;
  for (const auto& [Bit, Name] : Names) {
    if (!(Flags & Bit)) continue;
    if (!Text.empty()) Text += ", ";
    Text += Name;
    // Clearing each named bit leaves only the unknown ones for the hex number at the end: 0x43
    // becomes "debug, prerelease" followed by 0x40 as HexNumber writes it.
    Flags &= ~Bit;
  }
  if (Flags != 0) Text += (Text.empty() ? "" : ", ") + HexNumber(Flags);
  return Text.empty() ? "none" : Text;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
