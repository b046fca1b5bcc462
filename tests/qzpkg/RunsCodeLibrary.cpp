// A shared object that looks like a package to a reader of its file, and runs code when it is
// loaded: it carries the resource section of qz70 (the generated qz70_resources.cpp is
// compiled in), and its constructor leaves a marker file at $QZPKG_TEST_MARKER. The command
// tests use it to see which qzpkg commands run the code of the file they are given.

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMarker() {
  const char* Path = std::getenv("QZPKG_TEST_MARKER");
  if (Path == nullptr) return;
  if (std::FILE* F = std::fopen(Path, "w")) {
    std::fputs("the constructor ran\n", F);
    std::fclose(F);
  }
}

} // namespace

// Like a damaged package: the export is there, the table is not.
extern "C" __attribute__((visibility("default"))) const void* GetPackageInfoTable() {
  return nullptr;
}
