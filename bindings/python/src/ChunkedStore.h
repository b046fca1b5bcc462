#pragma once

// Storage for the events of a scan that grows in chunks, so that nothing added moves: a large
// document's millions of events are written once, never copied again as a vector would copy
// them on each growth, and a string kept here stays where it is.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace zanpy {

// A list of T in chunks of 2^Shift elements, small enough that the allocator reuses them
// rather than mapping fresh pages for each scan.
template <class T, unsigned Shift = 10> class TChunkedList {
public:
  void PushBack(const T& Value) {
    if ((FSize & Mask) == 0 && (FSize >> Shift) == FChunks.size())
      FChunks.push_back(std::make_unique_for_overwrite<T[]>(ChunkSize));
    FChunks[FSize >> Shift][FSize & Mask] = Value;
    ++FSize;
  }
  [[nodiscard]] const T& operator[](std::size_t I) const noexcept {
    return FChunks[I >> Shift][I & Mask];
  }
  [[nodiscard]] std::size_t Size() const noexcept { return FSize; }
  // Keeps the chunks for the next use.
  void Clear() noexcept { FSize = 0; }

private:
  static constexpr std::size_t ChunkSize = std::size_t{1} << Shift;
  static constexpr std::size_t Mask = ChunkSize - 1;
  std::vector<std::unique_ptr<T[]>> FChunks;
  std::size_t FSize = 0;
};

// Copies of strings, each in one piece of a chunk, that stay until Clear.
class TStringArena {
public:
  [[nodiscard]] std::string_view Keep(std::string_view S) {
    if (S.size() > FLeft) Grow(S.size());
    char* const At = FNext;
    if (!S.empty()) std::memcpy(At, S.data(), S.size());
    FNext += S.size();
    FLeft -= S.size();
    return {At, S.size()};
  }
  void Clear() noexcept {
    // The last chunk stays for the next use, unless it is large.
    if (!FChunks.empty() && FChunks.back().Size > KeptSize) FChunks.clear();
    if (FChunks.size() > 1) FChunks.erase(FChunks.begin(), FChunks.end() - 1);
    FNext = FChunks.empty() ? nullptr : FChunks.back().Data.get();
    FLeft = FChunks.empty() ? 0 : FChunks.back().Size;
  }

private:
  struct TChunk {
    std::unique_ptr<char[]> Data;
    std::size_t Size;
  };
  static constexpr std::size_t FirstSize = 64 * 1024, KeptSize = 1024 * 1024,
                               MostSize = 16 * 1024 * 1024;
  void Grow(std::size_t AtLeast) {
    std::size_t Size = FChunks.empty() ? FirstSize : FChunks.back().Size * 2;
    if (Size > MostSize) Size = MostSize;
    if (Size < AtLeast) Size = AtLeast;
    FChunks.push_back({std::make_unique_for_overwrite<char[]>(Size), Size});
    FNext = FChunks.back().Data.get();
    FLeft = Size;
  }

  std::vector<TChunk> FChunks;
  char* FNext = nullptr;
  std::size_t FLeft = 0;
};

} // namespace zanpy
