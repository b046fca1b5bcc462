#pragma once

// The resource section of a package library, the ELF section "qzres": its layout, its writer
// (the package build's resource compiler) and its reader (the runtime's resource look-up and
// the package tool). Little-endian, offsets counted from the section start:
//
//   u8[4]  magic "QZRS"
//   u32    format, 1
//   u32    count
//   count entries of 20 bytes:
//     u32 type name offset, u32 name offset, u16 language, u16 reserved (0),
//     u32 data offset, u32 data size
//   then the names (NUL-terminated) and the data, which the writer aligns to 4 bytes.
//
// Header only, so that both runtime versions and the tools compile the same definition in.

#include "../../text/Namespace.h"
#include "../Exceptions.h"
#include "LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

inline constexpr std::string_view ResourceSectionName = "qzres";
inline constexpr std::string_view ResourceSectionMagic = "QZRS";
inline constexpr std::uint32_t ResourceSectionFormat = 1;
inline constexpr std::size_t ResourceSectionHeaderSize = 12;
inline constexpr std::size_t ResourceSectionEntrySize = 20;

inline constexpr std::uint16_t LangNeutral = 0;
inline constexpr std::uint16_t LangPortugueseBrazil = 1046;

// A resource section that is truncated, points outside itself or (read strictly) holds what
// the writer never writes.
class EResourceError : public Exception {
public:
  using Exception::Exception;
};

struct TResource {
  std::string Type; // "RCDATA", "BITMAP", "GROUP_ICON", "ICON", "VERSION"
  std::string Name;
  std::uint16_t Language = 0;
  std::span<const std::byte> Data; // read: a view into the section; written: the bytes to copy
};

// How much a reader accepts. Lenient takes every section whose offsets and sizes hold, as the
// runtime does for the packages it loads. Strict, for inspecting a file, takes only what the
// writer produces as well: names that are not empty and are printable ASCII, and a reserved
// field of 0.
enum class TResourceCheck : std::uint8_t { Lenient, Strict };

namespace resource_section_detail {

[[noreturn]] inline void Corrupt(const std::string& Message) {
  throw EResourceError("resource section corrupt: " + Message);
}

// "resource 3 type name": the field of a directory entry, in messages.
inline std::string FieldLabel(std::uint32_t Index, const char* What) {
  return "resource " + std::to_string(Index) + " " + What;
}

// The NUL-terminated name at Offset; the NUL must lie inside the section.
inline std::string ReadName(std::span<const std::byte> S, std::uint32_t Offset, std::uint32_t Index,
                            const char* What, TResourceCheck Check) {
  const std::string Field = FieldLabel(Index, What);
  if (Offset >= S.size())
    Corrupt(Field + " at offset " + std::to_string(Offset) + " lies outside the section's " +
            std::to_string(S.size()) + " bytes");
  const auto* Begin = reinterpret_cast<const char*>(S.data()) + Offset;
  const auto* End = static_cast<const char*>(std::memchr(Begin, 0, S.size() - Offset));
  if (End == nullptr)
    Corrupt(Field + " at offset " + std::to_string(Offset) +
            " has no terminating NUL inside the section");
  std::string Name(Begin, End);
  if (Check == TResourceCheck::Strict) {
    if (Name.empty()) Corrupt(Field + " at offset " + std::to_string(Offset) + " is empty");
    for (const char C : Name)
      if (static_cast<unsigned char>(C) < 0x20 || static_cast<unsigned char>(C) > 0x7e)
        Corrupt(Field + " at offset " + std::to_string(Offset) + " is not printable ASCII");
  }
  return Name;
}

} // namespace resource_section_detail

// Every resource of a section image, in directory order; throws EResourceError naming the
// entry and the field on any corruption.
[[nodiscard]] inline std::vector<TResource>
ReadResourceSection(std::span<const std::byte> Section,
                    TResourceCheck Check = TResourceCheck::Lenient) {
  using namespace resource_section_detail;
  if (Section.size() < ResourceSectionHeaderSize)
    Corrupt(std::to_string(Section.size()) + " bytes are too few for its " +
            std::to_string(ResourceSectionHeaderSize) + "-byte header");
  if (std::memcmp(Section.data(), ResourceSectionMagic.data(), ResourceSectionMagic.size()) != 0)
    throw EResourceError("no resource section magic \"QZRS\" at the start of the section");
  if (const auto Format = LoadLittle<std::uint32_t>(Section, 4); Format != ResourceSectionFormat)
    throw EResourceError("unknown resource section format " + std::to_string(Format) +
                         " (only format 1 is known)");
  const std::uint64_t Count = LoadLittle<std::uint32_t>(Section, 8);
  if (!BytesInside(Section.size(), ResourceSectionHeaderSize, Count * ResourceSectionEntrySize))
    Corrupt("a directory of " + std::to_string(Count) + " entries does not fit in " +
            std::to_string(Section.size()) + " bytes");
  std::vector<TResource> Result;
  Result.reserve(static_cast<std::size_t>(Count));
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::size_t At = ResourceSectionHeaderSize + std::size_t{I} * ResourceSectionEntrySize;
    TResource R;
    R.Type = ReadName(Section, LoadLittle<std::uint32_t>(Section, At), I, "type name", Check);
    R.Name = ReadName(Section, LoadLittle<std::uint32_t>(Section, At + 4), I, "name", Check);
    R.Language = LoadLittle<std::uint16_t>(Section, At + 8);
    const auto Reserved = LoadLittle<std::uint16_t>(Section, At + 10);
    if (Check == TResourceCheck::Strict && Reserved != 0)
      Corrupt("the reserved field of resource " + std::to_string(I) + " (" + R.Type + " " + R.Name +
              ") is " + std::to_string(Reserved) + ", not 0");
    const std::uint32_t DataOffset = LoadLittle<std::uint32_t>(Section, At + 12);
    const std::uint32_t DataSize = LoadLittle<std::uint32_t>(Section, At + 16);
    if (!BytesInside(Section.size(), DataOffset, DataSize))
      Corrupt("the data of resource " + R.Type + " " + R.Name + " (offset " +
              std::to_string(DataOffset) + ", " + std::to_string(DataSize) +
              " bytes) lies outside the section's " + std::to_string(Section.size()) + " bytes");
    R.Data = Section.subspan(DataOffset, DataSize);
    Result.push_back(std::move(R));
  }
  return Result;
}

// The section image of Resources in directory order: header, directory, the names (each
// distinct name once), then the data of each resource at a multiple of 4. Throws
// EResourceError when a name holds a NUL or the section would pass 4 GiB.
[[nodiscard]] inline std::vector<std::byte>
WriteResourceSection(std::span<const TResource> Resources) {
  using namespace resource_section_detail;
  const std::uint64_t TableEnd =
      ResourceSectionHeaderSize + std::uint64_t{Resources.size()} * ResourceSectionEntrySize;
  std::vector<std::byte> Tail;
  auto Position = [&] {
    const std::uint64_t At = TableEnd + Tail.size();
    if (At > UINT32_MAX) throw EResourceError("resource section larger than 4 GiB");
    return static_cast<std::uint32_t>(At);
  };
  std::map<std::string, std::uint32_t, std::less<>> Names;
  auto Name = [&](const std::string& S) {
    if (S.find('\0') != std::string::npos)
      throw EResourceError("resource name holds a NUL byte: " + S);
    if (auto It = Names.find(S); It != Names.end()) return It->second;
    const std::uint32_t At = Position();
    for (const char C : S) Tail.push_back(static_cast<std::byte>(C));
    Tail.push_back(std::byte{0});
    return Names[S] = At;
  };
  std::vector<std::uint32_t> TypeAt, NameAt, DataAt;
  for (const TResource& R : Resources) {
    TypeAt.push_back(Name(R.Type));
    NameAt.push_back(Name(R.Name));
  }
  for (const TResource& R : Resources) {
    while ((TableEnd + Tail.size()) % 4 != 0) Tail.push_back(std::byte{0});
    DataAt.push_back(Position());
    Tail.insert(Tail.end(), R.Data.begin(), R.Data.end());
    (void)Position();
  }
  std::vector<std::byte> Out;
  Out.reserve(static_cast<std::size_t>(TableEnd) + Tail.size());
  for (const char C : ResourceSectionMagic) Out.push_back(static_cast<std::byte>(C));
  AppendLittle(Out, ResourceSectionFormat);
  AppendLittle(Out, static_cast<std::uint32_t>(Resources.size()));
  for (std::size_t I = 0; I < Resources.size(); ++I) {
    AppendLittle(Out, TypeAt[I]);
    AppendLittle(Out, NameAt[I]);
    AppendLittle(Out, Resources[I].Language);
    AppendLittle(Out, std::uint16_t{0}); // reserved
    AppendLittle(Out, DataAt[I]);
    AppendLittle(Out, static_cast<std::uint32_t>(Resources[I].Data.size()));
  }
  Out.insert(Out.end(), Tail.begin(), Tail.end());
  return Out;
}

} // namespace zan::inline ZAN_RT_NS
