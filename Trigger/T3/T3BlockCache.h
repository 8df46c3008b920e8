#pragma once
/// @file T3BlockCache.h
/// @brief Recycled memory for the selected-pixel records and lists, so that an event allocates nothing.

#include <cstddef>
#include <new>

/// A cache of freed memory blocks, one per thread, sorted by size class.
///
/// The records of a selected pixel, the list and the list's array are made and destroyed for every event;
/// their blocks go back to the cache of the thread that frees them and serve the next event. Only when a
/// thread's cache has no block of the size class does a block come from the heap (for a record through the
/// nothrow global operator new, so that a failing heap still shows as a null record). A cache keeps at most
/// about 256 KiB per size class; a block beyond that goes back to the heap. What a thread keeps is freed
/// when the thread ends.
class T3BlockCache {
 public:
  /// A block of at least `size` bytes, aligned as operator new aligns; null when the heap has none.
  static void* Take(std::size_t size) noexcept;
  /// The same, throwing std::bad_alloc when the heap has none.
  static void* Allocate(std::size_t size);
  /// Gives back a block that Take or Allocate handed out for the same `size`.
  static void Give(void* block, std::size_t size) noexcept;
  /// Returns every block that this thread's cache holds to the heap.
  static void Release() noexcept;
};

/// The allocator of the list's array: its blocks come from and go back to T3BlockCache.
template <class T>
struct T3BlockAllocator {
  using value_type = T;
  T3BlockAllocator() = default;
  template <class U>
  T3BlockAllocator(const T3BlockAllocator<U>&) noexcept {}
  // T is the element type, a pointer for the pixel list: sizeof(T) is meant.
  T* allocate(std::size_t n) {
    return static_cast<T*>(T3BlockCache::Allocate(n * sizeof(T)));  // NOLINT(bugprone-sizeof-expression)
  }
  void deallocate(T* p, std::size_t n) noexcept {
    T3BlockCache::Give(p, n * sizeof(T));  // NOLINT(bugprone-sizeof-expression)
  }
  template <class U>
  bool operator==(const T3BlockAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const T3BlockAllocator<U>&) const noexcept {
    return false;
  }
};
