#pragma once

// How qzpkg reads its input files and writes its output files: only regular files are read
// (a directory, FIFO or device would block or never end), no more than a stated limit, and
// every failure is an EPackageFormatError whose message names the path and the system's
// reason in words.

#include "PackageFileError.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

// Far above any real file: the packages of this build are under 200 KiB, and a form holds
// one document. They keep a wrong path (a disk image, a core file) from filling the memory.
inline constexpr std::uint64_t MaxPackageFileSize = std::uint64_t{256} << 20;
inline constexpr std::uint64_t MaxFormFileSize = std::uint64_t{256} << 20;

// "256 MiB", "12 bytes": sizes in messages.
[[nodiscard]] std::string SizeText(std::uint64_t Bytes);

// The contents of the regular file Path. Throws, naming the path, when it cannot be opened or
// read, is no regular file ("is a directory", "is a FIFO", ...) or holds more than Limit
// bytes; What ("package", "form") says in that message what the limit is for.
[[nodiscard]] std::vector<std::uint8_t> ReadRegularFile(const std::string& Path,
                                                        std::uint64_t Limit, std::string_view What);

// Standard input read to its end, for a command given "-"; throws when it holds more than
// Limit bytes or cannot be read.
[[nodiscard]] std::vector<std::uint8_t> ReadStandardInput(std::uint64_t Limit,
                                                          std::string_view What);

// Writes Bytes to Path, replacing it; throws with the system's reason (a full disk says
// "No space left on device").
void WriteWholeFile(const std::string& Path, std::string_view Bytes);
void WriteWholeFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes);

// The system's reason for an errno value, in words.
[[nodiscard]] std::string SystemReason(int Error);

} // namespace zan::inline ZAN_RT_NS::pkgfile
