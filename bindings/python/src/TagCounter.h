#pragma once

// Counts of tag names in lower case (ASCII letters only, as qzscan's stats fold them), for
// summary(): a document names few tags, again and again, so each is looked up in an
// open-addressed table by a hash made while it is folded, without a std::string per tag.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zanpy {

class TTagCounter {
public:
  void Add(std::string_view Name) {
    // Folded into FFolded, hashed on the way (FNV-1a).
    FFolded.resize(Name.size());
    std::uint32_t Hash = 2166136261u;
    for (std::size_t I = 0; I < Name.size(); ++I) {
      char C = Name[I];
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
      FFolded[I] = C;
      Hash = (Hash ^ static_cast<unsigned char>(C)) * 16777619u;
    }
    if (FSlots.empty()) FSlots.resize(256);
    for (std::size_t At = Hash & (FSlots.size() - 1);; At = (At + 1) & (FSlots.size() - 1)) {
      TSlot& Slot = FSlots[At];
      if (Slot.Count == 0) {
        Slot = {Hash, static_cast<std::uint32_t>(FNames.size()),
                static_cast<std::uint32_t>(FFolded.size()), 1};
        FNames.append(FFolded);
        if (++FUsed * 2 > FSlots.size()) Grow();
        return;
      }
      if (Slot.Hash == Hash && Slot.Length == FFolded.size() &&
          std::memcmp(FNames.data() + Slot.First, FFolded.data(), FFolded.size()) == 0) {
        ++Slot.Count;
        return;
      }
    }
  }

  // The names and their counts, in byte order of the names.
  [[nodiscard]] std::vector<std::pair<std::string_view, std::uint64_t>> Sorted() const {
    std::vector<std::pair<std::string_view, std::uint64_t>> Out;
    Out.reserve(FUsed);
    for (const TSlot& Slot : FSlots)
      if (Slot.Count != 0)
        Out.emplace_back(std::string_view(FNames).substr(Slot.First, Slot.Length), Slot.Count);
    std::sort(Out.begin(), Out.end());
    return Out;
  }

private:
  struct TSlot {
    std::uint32_t Hash, First, Length;
    std::uint64_t Count; // 0: a free slot
  };

  void Grow() {
    std::vector<TSlot> Old(FSlots.size() * 2);
    Old.swap(FSlots);
    for (const TSlot& Slot : Old) {
      if (Slot.Count == 0) continue;
      std::size_t At = Slot.Hash & (FSlots.size() - 1);
      while (FSlots[At].Count != 0) At = (At + 1) & (FSlots.size() - 1);
      FSlots[At] = Slot;
    }
  }

  std::vector<TSlot> FSlots; // a power of two, at most half used
  std::size_t FUsed = 0;
  std::string FNames; // every name once, folded
  std::string FFolded;
};

} // namespace zanpy
