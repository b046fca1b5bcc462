/*
 * Holds the process's single corpus in a function-local static, which LoadCorpus fills and Corpus
 * hands out read-only; before a load it is empty.
 */
#include "Corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zanbench {

namespace {

TCorpus& MutableCorpus() {
  static TCorpus Instance;
  return Instance;
}

std::string ReadWholeFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("cannot open " + Path.string());
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (In.bad()) throw std::runtime_error("cannot read " + Path.string());
  return Bytes;
}

} // namespace

void LoadCorpus(const std::string& Folder) {
  namespace fs = std::filesystem;
  // With an error code, a failed lookup yields false instead of its own exception, so it ends in
  // the message below.
  std::error_code Ec;
  if (!fs::is_directory(Folder, Ec))
    throw std::runtime_error("corpus folder " + Folder +
                             " does not exist; run bench/corpus.sh to install it");
  std::vector<fs::path> Files;
  // Subfolders are not entered, and the extension match is case-sensitive: a.HTML is skipped.
  for (const fs::directory_entry& E : fs::directory_iterator(Folder))
    if (E.is_regular_file() && E.path().extension() == ".html") Files.push_back(E.path());
  if (Files.empty()) throw std::runtime_error("corpus folder " + Folder + " holds no .html page");
  // Directory order is unspecified; sorting gives every run the same page order.
  std::sort(Files.begin(), Files.end());

  TCorpus& C = MutableCorpus();
  // A second load replaces the first; if a read then throws, the pages read so far remain.
  C = TCorpus{};
  C.Folder = Folder;
  for (const fs::path& P : Files) {
    C.Names.push_back(P.filename().string());
    C.Pages.push_back(ReadWholeFile(P));
    C.TotalBytes += C.Pages.back().size();
  }
}

const TCorpus& Corpus() {
  return MutableCorpus();
}

} // namespace zanbench
