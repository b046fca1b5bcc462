/*
 * Turns the resource section of a package file into a list of entries and looks entries up by type
 * and name. The runtime's reader parses and checks the section; each resource it returns is then
 * mapped back to a named view of the same bytes. Lookups return pointers into the caller's list,
 * so that list must outlive them and stay unchanged.
 */
#include "ResourceSection.h"

#include <algorithm>
#include <cctype>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

bool SameName(std::string_view A, std::string_view B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return std::toupper(static_cast<unsigned char>(X)) ==
           std::toupper(static_cast<unsigned char>(Y));
  });
}

} // namespace

std::vector<TResourceEntry> DecodeResourceSection(const TByteView& Section) {
  const auto Bytes = std::as_bytes(Section.Bytes());
  std::vector<TResource> Read;
  try {
    Read = ReadResourceSection(Bytes, TResourceCheck::Strict);
  } catch (const EResourceError& E) {
    Section.Fail(E.what());
  }
  std::vector<TResourceEntry> Result;
  Result.reserve(Read.size());
  for (TResource& R : Read) {
    TResourceEntry E;
    // The reader's data lies inside Bytes, so the pointer difference is the offset in the section:
    // data starting 64 bytes in gives 64.
    const auto Offset = static_cast<std::uint64_t>(R.Data.data() - Bytes.data());
    // The label is built from Type and Name, so this has to come before the two moves that empty
    // them.
    E.Data = Section.Sub(Offset, R.Data.size(), "resource " + R.Type + " " + R.Name);
    E.Type = std::move(R.Type);
    E.Name = std::move(R.Name);
    E.Language = R.Language;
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
