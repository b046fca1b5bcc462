/*
 * Reads the section table and exported dynamic symbols of a little-endian ELF file, 32-bit or
 * 64-bit. The constructor runs ReadHeader, which settles the class in F64 and the place of the
 * table, then ReadSections, which fills FSections. FindSection, SectionData and Exports work from
 * that list. File contents are read through TByteView, so a range outside the file raises an error
 * that names the field.
 */
#include "ElfImage.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

constexpr std::uint8_t ElfClass32 = 1;
constexpr std::uint8_t ElfClass64 = 2;
constexpr std::uint8_t ElfDataLittle = 1;
constexpr std::uint16_t SectionIndexExtended = 0xffff; // SHN_XINDEX
constexpr std::uint16_t SectionIndexUndefined = 0;     // SHN_UNDEF
constexpr std::uint8_t BindingGlobal = 1;
constexpr std::uint8_t BindingWeak = 2;
constexpr std::uint8_t VisibilityHidden = 2;
constexpr std::uint8_t VisibilityInternal = 1;

// A section table larger than this is corruption, whatever the file size says: it keeps a
// crafted count from making the reader allocate without bound.
constexpr std::uint64_t MaxSections = 1u << 20;

} // namespace

TElfImage::TElfImage(std::span<const std::uint8_t> Bytes, std::string FileName)
    : FFile(Bytes, std::move(FileName)) {
  ReadHeader();
}

void TElfImage::ReadHeader() {
  // The size test comes first, so a very short file is reported as not being ELF rather than as a
  // failed read of some field.
  if (FFile.Size() < 16 || FFile.U8(0, "magic") != 0x7f || FFile.U8(1, "magic") != 'E' ||
      FFile.U8(2, "magic") != 'L' || FFile.U8(3, "magic") != 'F')
    FFile.Fail("not an ELF file (no ELF magic number)");
  const std::uint8_t Class = FFile.U8(4, "ELF class");
  if (Class != ElfClass32 && Class != ElfClass64)
    FFile.Fail("unknown ELF class " + std::to_string(Class));
  if (FFile.U8(5, "ELF data encoding") != ElfDataLittle) FFile.Fail("not a little-endian ELF file");
  // Must be set before the reads below, since field offsets and widths depend on it.
  F64 = Class == ElfClass64;

  const std::uint64_t HeaderSize = F64 ? 64 : 52;
  FFile.Require(0, HeaderSize, "ELF header");
  FFileType = FFile.U16(16, "e_type");
  FMachine = FFile.U16(18, "e_machine");
  const std::uint64_t TableOffset = F64 ? FFile.U64(40, "e_shoff") : FFile.U32(32, "e_shoff");
  const std::uint64_t Base = F64 ? 58 : 46; // e_shentsize, e_shnum, e_shstrndx follow
  const std::uint16_t EntrySize = FFile.U16(Base, "e_shentsize");
  std::uint64_t Count = FFile.U16(Base + 2, "e_shnum");
  std::uint32_t NamesIndex = FFile.U16(Base + 4, "e_shstrndx");
  // FSections stays empty, so FindSection returns null and Exports returns an empty list.
  if (TableOffset == 0) return; // no section table: nothing the tools can find

  // Entries may be larger than the known layout: the table is walked in steps of EntrySize and the
  // extra bytes are ignored. Smaller ones could not hold the fields.
  const std::uint16_t MinEntrySize = F64 ? 64 : 40;
  if (EntrySize < MinEntrySize)
    FFile.Fail("section header size " + std::to_string(EntrySize) + " is too small");
  // Counts too large for the header fields live in section 0 (sh_size, sh_link).
  if (Count == 0 || NamesIndex == SectionIndexExtended) {
    const TByteView First = FFile.Sub(TableOffset, EntrySize, "section header 0");
    if (Count == 0) Count = F64 ? First.U64(32, "sh_size") : First.U32(20, "sh_size");
    if (NamesIndex == SectionIndexExtended) NamesIndex = First.U32(F64 ? 40 : 24, "sh_link");
  }
  // The limit also keeps Count * EntrySize below 2^36, so the product in ReadSections cannot
  // overflow.
  if (Count > MaxSections) FFile.Fail("implausible section count " + std::to_string(Count));
  ReadSections(TableOffset, EntrySize, Count, NamesIndex);
}

void TElfImage::ReadSections(std::uint64_t TableOffset, std::uint16_t EntrySize,
                             std::uint64_t Count, std::uint32_t NamesIndex) {
  // Checks the whole table before reserving, so a count the file has no room for fails without a
  // large allocation.
  FFile.Require(TableOffset, Count * EntrySize, "section header table");
  std::vector<std::uint32_t> NameOffsets;
  FSections.reserve(Count);
  for (std::uint64_t I = 0; I < Count; ++I) {
    const TByteView H =
        FFile.Sub(TableOffset + I * EntrySize, EntrySize, "section header " + std::to_string(I));
    TElfSection S;
    // Names are kept as offsets for now, because the section that holds their text may come later
    // in the table.
    NameOffsets.push_back(H.U32(0, "sh_name"));
    S.Type = H.U32(4, "sh_type");
    if (F64) {
      S.Flags = H.U64(8, "sh_flags");
      S.Offset = H.U64(24, "sh_offset");
      S.Size = H.U64(32, "sh_size");
      S.Link = H.U32(40, "sh_link");
      S.EntrySize = H.U64(56, "sh_entsize");
    } else {
      S.Flags = H.U32(8, "sh_flags");
      S.Offset = H.U32(16, "sh_offset");
      S.Size = H.U32(20, "sh_size");
      S.Link = H.U32(24, "sh_link");
      S.EntrySize = H.U32(36, "sh_entsize");
    }
    FSections.push_back(std::move(S));
  }
  if (NamesIndex == SectionIndexUndefined) return; // unnamed sections
  if (NamesIndex >= FSections.size())
    FFile.Fail("section name table index " + std::to_string(NamesIndex) + " is out of range");
  const TByteView Names = SectionData(FSections[NamesIndex]);
  for (std::size_t I = 0; I < FSections.size(); ++I)
    FSections[I].Name =
        std::string(Names.CString(NameOffsets[I], "name of section " + std::to_string(I)));
}

// Returns the first match when names repeat, or null. The pointer refers into FSections and does
// not outlive the image.
const TElfSection* TElfImage::FindSection(std::string_view Name) const noexcept {
  for (const auto& S : FSections)
    if (S.Name == Name) return &S;
  return nullptr;
}

// The section's range is checked here and not while the table is read, so a section with a bad
// offset causes an error only when its data is asked for.
TByteView TElfImage::SectionData(const TElfSection& Section) const {
  if (Section.Type == ElfSectionNoBits)
    FFile.Fail("section '" + Section.Name + "' has no contents in the file");
  return FFile.Sub(Section.Offset, Section.Size, FFile.What() + ": section '" + Section.Name + "'");
}

// Collects symbols defined in this file that others can link to, from all dynamic symbol tables.
// The fields of each symbol are read first and the filters follow.
std::vector<TElfExport> TElfImage::Exports() const {
  std::vector<TElfExport> Result;
  for (const auto& S : FSections) {
    if (S.Type != ElfSectionDynSym) continue;
    // For a symbol table the link is the index of the string table with its names.
    if (S.Link >= FSections.size())
      FFile.Fail("dynamic symbol table links to missing section " + std::to_string(S.Link));
    const TByteView Symbols = SectionData(S);
    const TByteView Strings = SectionData(FSections[S.Link]);
    const std::uint64_t EntrySize = F64 ? 24 : 16;
    // Rules out a partial last entry, so the loop always sees whole symbols.
    if (Symbols.Size() % EntrySize != 0)
      Symbols.Fail("size " + std::to_string(Symbols.Size()) +
                   " is no multiple of the symbol size " + std::to_string(EntrySize));
    for (std::uint64_t Off = 0; Off < Symbols.Size(); Off += EntrySize) {
      const std::string Field = "symbol " + std::to_string(Off / EntrySize);
      const std::uint32_t NameOffset = Symbols.U32(Off, Field);
      TElfExport E;
      std::uint8_t Info = 0, Other = 0;
      std::uint16_t SectionIndex = 0;
      // The two classes order the fields differently: 64-bit entries have info, visibility and
      // section index before the value, 32-bit entries have them after the size.
      if (F64) {
        Info = Symbols.U8(Off + 4, Field);
        Other = Symbols.U8(Off + 5, Field);
        SectionIndex = Symbols.U16(Off + 6, Field);
        E.Value = Symbols.U64(Off + 8, Field);
        E.Size = Symbols.U64(Off + 16, Field);
      } else {
        E.Value = Symbols.U32(Off + 4, Field);
        E.Size = Symbols.U32(Off + 8, Field);
        Info = Symbols.U8(Off + 12, Field);
        Other = Symbols.U8(Off + 13, Field);
        SectionIndex = Symbols.U16(Off + 14, Field);
      }
      // One byte holds both: 0x12 gives binding 1, global, and type 2, a function.
      E.Binding = static_cast<std::uint8_t>(Info >> 4);
      E.Type = static_cast<std::uint8_t>(Info & 15);
      const std::uint8_t Visibility = Other & 3;
      // Also drops the null symbol that starts an ELF symbol table. The filters run before the
      // name is read, so a bad name offset in a skipped symbol does no harm.
      if (SectionIndex == SectionIndexUndefined) continue; // an import
      if (E.Binding != BindingGlobal && E.Binding != BindingWeak) continue;
      if (Visibility == VisibilityHidden || Visibility == VisibilityInternal) continue;
      E.Name = std::string(Strings.CString(NameOffset, "name of " + Field));
      if (E.Name.empty()) continue;
      Result.push_back(std::move(E));
    }
  }
  return Result;
}

// Gives words for the type numbers that Exports stores; a number without its own case becomes
// "other" and is not an error.
std::string_view ElfSymbolTypeName(std::uint8_t Type) noexcept {
  switch (Type) {
  case 0: return "untyped";
  case 1: return "object";
  case 2: return "function";
  case 3: return "section";
  case 4: return "file";
  case 5: return "common";
  case 6: return "tls";
  case 10: return "ifunc";
  default: return "other";
  }
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
