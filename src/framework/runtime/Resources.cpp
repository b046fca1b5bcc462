#include "Resources.h"

#include "ModuleList.h"

#include <algorithm>
#include <cstring>

namespace zan::inline ZAN_RT_NS {

namespace {

constexpr std::size_t HeaderSize = 12;
constexpr std::size_t EntrySize = 20;

std::uint32_t ReadU32(std::span<const std::byte> S, std::size_t At) {
  return static_cast<std::uint32_t>(S[At]) | (static_cast<std::uint32_t>(S[At + 1]) << 8) |
         (static_cast<std::uint32_t>(S[At + 2]) << 16) |
         (static_cast<std::uint32_t>(S[At + 3]) << 24);
}

std::uint16_t ReadU16(std::span<const std::byte> S, std::size_t At) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(S[At]) |
                                    (static_cast<unsigned>(S[At + 1]) << 8));
}

// The NUL-terminated text at Offset; the NUL must lie inside the section.
std::string ReadName(std::span<const std::byte> S, std::uint32_t Offset, std::uint32_t Index,
                     const char* What) {
  if (Offset >= S.size())
    throw EResourceError("resource section corrupt: the " + std::string(What) + " of entry " +
                         std::to_string(Index) + " lies outside the section");
  const auto* Begin = reinterpret_cast<const char*>(S.data()) + Offset;
  const auto* End = static_cast<const char*>(std::memchr(Begin, 0, S.size() - Offset));
  if (End == nullptr)
    throw EResourceError("resource section corrupt: the " + std::string(What) + " of entry " +
                         std::to_string(Index) + " has no end inside the section");
  return std::string(Begin, End);
}

bool SameTextAscii(std::string_view A, std::string_view B) {
  auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return Upper(X) == Upper(Y); });
}

} // namespace

std::vector<TResource> ReadResourceSection(std::span<const std::byte> Section) {
  if (Section.size() < HeaderSize)
    throw EResourceError("resource section corrupt: " + std::to_string(Section.size()) +
                         " bytes are too few for its header");
  if (std::memcmp(Section.data(), "QZRS", 4) != 0)
    throw EResourceError("resource section corrupt: no QZRS signature");
  if (const auto Format = ReadU32(Section, 4); Format != 1)
    throw EResourceError("resource section has format " + std::to_string(Format) +
                         ", only format 1 is known");
  const std::uint64_t Count = ReadU32(Section, 8);
  if (HeaderSize + Count * EntrySize > Section.size())
    throw EResourceError("resource section corrupt: " + std::to_string(Count) +
                         " entries do not fit in " + std::to_string(Section.size()) + " bytes");
  std::vector<TResource> Result;
  Result.reserve(static_cast<std::size_t>(Count));
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::size_t At = HeaderSize + std::size_t{I} * EntrySize;
    TResource R;
    R.Type = ReadName(Section, ReadU32(Section, At), I, "type name");
    R.Name = ReadName(Section, ReadU32(Section, At + 4), I, "name");
    R.Language = ReadU16(Section, At + 8);
    const std::uint64_t DataOffset = ReadU32(Section, At + 12);
    const std::uint64_t DataSize = ReadU32(Section, At + 16);
    if (DataOffset > Section.size() || DataSize > Section.size() - DataOffset)
      throw EResourceError("resource section corrupt: the data of " + R.Type + " " + R.Name +
                           " lies outside the section");
    R.Data =
        Section.subspan(static_cast<std::size_t>(DataOffset), static_cast<std::size_t>(DataSize));
    Result.push_back(std::move(R));
  }
  return Result;
}

const TResource* FindResource(const std::vector<TResource>& Resources, std::string_view Type,
                              std::string_view Name, int Language) {
  for (const TResource& R : Resources)
    if (SameTextAscii(R.Type, Type) && SameTextAscii(R.Name, Name) &&
        (Language < 0 || R.Language == Language))
      return &R;
  return nullptr;
}

bool FindModuleResource(const TLibModule& Module, std::string_view Type, std::string_view Name,
                        TResource& Found, int Language) {
  if (Module.Resources.empty()) return false;
  const auto All = ReadResourceSection(Module.Resources);
  const TResource* R = FindResource(All, Type, Name, Language);
  if (R == nullptr) return false;
  Found = *R;
  return true;
}

} // namespace zan::inline ZAN_RT_NS
