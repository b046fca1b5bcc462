#pragma once

// A growable array of trivially copyable values.

#include "../text/Namespace.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace zan::inline ZAN_RT_NS {

/// A growable array of trivially copyable values on malloc and realloc. Large blocks grow by
/// remapping their pages instead of copying them, and room that is reserved but never written
/// costs no memory, so a block sized for a whole file costs what the file holds.
template <class T> class TPodArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  TPodArray() noexcept = default;
  ~TPodArray() { std::free(FData); }
  TPodArray(const TPodArray&) = delete;
  TPodArray& operator=(const TPodArray&) = delete;
  /// Takes Other's block; Other is left empty.
  TPodArray(TPodArray&& Other) noexcept
      : FData(std::exchange(Other.FData, nullptr)), FSize(std::exchange(Other.FSize, 0)),
        FCapacity(std::exchange(Other.FCapacity, 0)) {}
  /// Takes Other's block and frees this one's.
  TPodArray& operator=(TPodArray&& Other) noexcept {
    TPodArray(std::move(Other)).Swap(*this);
    return *this;
  }
  /// Exchanges the blocks of the two arrays.
  void Swap(TPodArray& Other) noexcept {
    std::swap(FData, Other.FData);
    std::swap(FSize, Other.FSize);
    std::swap(FCapacity, Other.FCapacity);
  }

  /// The first value, or null when there is no room.
  [[nodiscard]] T* Data() noexcept { return FData; }
  /// The first value, or null when there is no room.
  [[nodiscard]] const T* Data() const noexcept { return FData; }
  /// The number of values.
  [[nodiscard]] std::size_t Size() const noexcept { return FSize; }
  /// The number of values there is room for.
  [[nodiscard]] std::size_t Capacity() const noexcept { return FCapacity; }
  /// Value I; I < Size(), unchecked.
  [[nodiscard]] T& operator[](std::size_t I) noexcept { return FData[I]; }
  /// Value I; I < Size(), unchecked.
  [[nodiscard]] const T& operator[](std::size_t I) const noexcept { return FData[I]; }

  /// Sets the room to exactly N values (never below Size); throws std::bad_alloc.
  void Reallocate(std::size_t N) {
    if (N < FSize) N = FSize;
    if (N == FCapacity) return;
    if (N == 0) {
      std::free(FData);
      FData = nullptr;
      FCapacity = 0;
      return;
    }
    if (N > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    void* P = std::realloc(FData, N * sizeof(T));
    if (P == nullptr) throw std::bad_alloc();
    FData = static_cast<T*>(P);
    FCapacity = N;
  }
  /// Room for at least N values.
  void Reserve(std::size_t N) {
    if (N > FCapacity) Reallocate(N);
  }
  /// Room for Extra more values, growing geometrically so that appending is amortised O(1).
  void GrowFor(std::size_t Extra) {
    if (Extra <= FCapacity - FSize) return;
    if (Extra > std::numeric_limits<std::size_t>::max() / 2 - FSize) throw std::bad_alloc();
    const std::size_t Needed = FSize + Extra;
    const std::size_t Doubled = FCapacity < 8 ? 8 : FCapacity * 2;
    Reallocate(Needed > Doubled ? Needed : Doubled);
  }

  /// N <= Capacity; values past the old size are left as they were.
  void SetSize(std::size_t N) noexcept { FSize = N; }
  /// Removes every value and keeps the room.
  void Clear() noexcept { FSize = 0; }

  /// Appends Value.
  void PushBack(T Value) {
    GrowFor(1);
    FData[FSize++] = Value;
  }
  /// Appends the N values at From.
  void Append(const T* From, std::size_t N) {
    if (N == 0) return;
    GrowFor(N);
    std::memcpy(FData + FSize, From, N * sizeof(T));
    FSize += N;
  }
  /// Inserts Value before value I.
  void InsertAt(std::size_t I, T Value) {
    GrowFor(1);
    std::memmove(FData + I + 1, FData + I, (FSize - I) * sizeof(T));
    FData[I] = Value;
    ++FSize;
  }
  /// Removes value I.
  void EraseAt(std::size_t I) noexcept {
    std::memmove(FData + I, FData + I + 1, (FSize - I - 1) * sizeof(T));
    --FSize;
  }

private:
  T* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

} // namespace zan::inline ZAN_RT_NS
