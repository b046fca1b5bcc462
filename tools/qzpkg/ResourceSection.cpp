#include "ResourceSection.h"

#include <algorithm>
#include <cctype>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

constexpr std::uint32_t SectionFormat = 1;
constexpr std::uint64_t HeaderSize = 12;
constexpr std::uint64_t EntrySize = 20;

std::string_view ReadName(const TByteView& Section, std::uint32_t Offset, std::string_view Field) {
  const std::string_view Name = Section.CString(Offset, Field);
  for (const char C : Name)
    if (static_cast<unsigned char>(C) < 0x20 || static_cast<unsigned char>(C) > 0x7e)
      Section.Fail(std::string(Field) + " at offset " + HexNumber(Offset) +
                   " is not printable ASCII");
  if (Name.empty())
    Section.Fail(std::string(Field) + " at offset " + HexNumber(Offset) + " is empty");
  return Name;
}

bool SameName(std::string_view A, std::string_view B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return std::toupper(static_cast<unsigned char>(X)) ==
           std::toupper(static_cast<unsigned char>(Y));
  });
}

} // namespace

std::vector<TResourceEntry> DecodeResourceSection(const TByteView& Section) {
  Section.Require(0, HeaderSize, "resource section header");
  if (Section.U8(0, "magic") != 'Q' || Section.U8(1, "magic") != 'Z' ||
      Section.U8(2, "magic") != 'R' || Section.U8(3, "magic") != 'S')
    Section.Fail("no resource section magic \"QZRS\"");
  const std::uint32_t Format = Section.U32(4, "format");
  if (Format != SectionFormat)
    Section.Fail("unknown resource section format " + std::to_string(Format));
  const std::uint32_t Count = Section.U32(8, "count");
  Section.Require(HeaderSize, std::uint64_t{Count} * EntrySize,
                  "directory of " + std::to_string(Count) + " resources");

  std::vector<TResourceEntry> Result;
  Result.reserve(Count);
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::uint64_t At = HeaderSize + I * EntrySize;
    const std::string Field = "resource " + std::to_string(I);
    TResourceEntry E;
    E.Type = ReadName(Section, Section.U32(At, Field), Field + " type");
    E.Name = ReadName(Section, Section.U32(At + 4, Field), Field + " name");
    E.Language = Section.U16(At + 8, Field);
    if (const std::uint16_t Reserved = Section.U16(At + 10, Field); Reserved != 0)
      Section.Fail(Field + " (" + E.Type + " " + E.Name + "): reserved field is " +
                   std::to_string(Reserved) + ", not 0");
    const std::uint32_t DataOffset = Section.U32(At + 12, Field);
    const std::uint32_t DataSize = Section.U32(At + 16, Field);
    E.Data = Section.Sub(DataOffset, DataSize, "resource " + E.Type + " " + E.Name);
    Result.push_back(std::move(E));
  }
  return Result;
}

const TResourceEntry* FindResource(const std::vector<TResourceEntry>& Resources,
                                   std::string_view Type, std::string_view Name) {
  for (const auto& R : Resources)
    if (SameName(R.Type, Type) && SameName(R.Name, Name)) return &R;
  return nullptr;
}

std::string LanguageName(std::uint16_t Language) {
  switch (Language) {
  case LanguageNeutral: return "neutral";
  case LanguagePortugueseBrazil: return "Portuguese (Brazil)";
  default: return std::to_string(Language);
  }
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
