// Room for up to N facts of one kind, each made when the one gathering
// them comes to it: facts are made afresh for every image or disk, and
// writing all the room each time would cost more than most of them. Only
// the facts made, those a count beside the shelf names, are ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace kalmido {

template <typename T, int32_t N>
class Shelf {
 public:
  // Fact index, made afresh as its type's defaults make it.
  T& Make(int32_t index) { return *new (slots_[index]) T; }
  T& operator[](int32_t index) { return Begin()[index]; }
  const T& operator[](int32_t index) const { return Begin()[index]; }
  T* Begin() { return std::launder(reinterpret_cast<T*>(slots_)); }
  const T* Begin() const { return std::launder(reinterpret_cast<const T*>(slots_)); }

 private:
  // Copied as bytes with what holds the shelf; made again without ending
  // the old.
  static_assert(std::is_trivially_copyable_v<T>);
  alignas(T) unsigned char slots_[static_cast<size_t>(N)][sizeof(T)];
};

}  // namespace kalmido
