// The fuzz targets' entry point when they are not built with libFuzzer: runs the target once
// over every file named on the command line, or every file of a named directory, so that an
// ordinary build replays the seed corpus and the regression inputs as a test.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> Files;
  for (int I = 1; I < argc; ++I) {
    const std::filesystem::path Arg(argv[I]);
    if (std::filesystem::is_directory(Arg)) {
      for (const auto& Entry : std::filesystem::recursive_directory_iterator(Arg))
        if (Entry.is_regular_file()) Files.push_back(Entry.path());
    } else if (std::filesystem::is_regular_file(Arg)) {
      Files.push_back(Arg);
    } else {
      std::fprintf(stderr, "replay: %s: no such file or directory\n", argv[I]);
      return 2;
    }
  }
  if (Files.empty()) {
    std::fprintf(stderr, "replay: no input files\n");
    return 2;
  }
  std::sort(Files.begin(), Files.end());
  for (const auto& File : Files) {
    const std::vector<std::uint8_t> Bytes = ReadFile(File);
    // A copy of exactly the file's size, so that AddressSanitizer sees reads past its end.
    auto* Data = new std::uint8_t[Bytes.size() + (Bytes.empty() ? 1 : 0)];
    std::copy(Bytes.begin(), Bytes.end(), Data);
    LLVMFuzzerTestOneInput(Data, Bytes.size());
    delete[] Data;
  }
  std::printf("replay: %zu inputs, no failure\n", Files.size());
  return 0;
}
