#include "T3/T3BlockCache.h"

#include <cstdint>

namespace {

// Size classes: multiples of 16 bytes up to 256, then powers of two up to 1 MiB; larger blocks are not kept.
constexpr std::size_t kSmallStep = 16;
constexpr std::size_t kSmallMax = 256;
constexpr int kSmallClasses = static_cast<int>(kSmallMax / kSmallStep);  // classes 1..16
constexpr int kLargeClasses = 12;                                        // 512 B .. 1 MiB
constexpr int kClasses = kSmallClasses + kLargeClasses + 1;
constexpr std::size_t kBytesPerClass = 256 * 1024;

int ClassOf(std::size_t size) {
  if (size == 0) size = 1;
  if (size <= kSmallMax) return static_cast<int>((size + kSmallStep - 1) / kSmallStep);
  std::size_t bytes = 2 * kSmallMax;
  for (int c = kSmallClasses + 1; c < kClasses; ++c, bytes *= 2)
    if (size <= bytes) return c;
  return -1;
}

std::size_t ClassBytes(int c) {
  if (c <= kSmallClasses) return static_cast<std::size_t>(c) * kSmallStep;
  return (2 * kSmallMax) << (c - kSmallClasses - 1);
}

struct FreeBlock {
  FreeBlock* next;
};

/// One thread's free blocks. Trivially destructible, so that it stays usable while the thread's (and, on
/// the main thread, the program's) other objects are destroyed: a record freed then goes to the heap.
struct ThreadCache {
  FreeBlock* head[kClasses];
  std::size_t count[kClasses];
  bool registered;  // the closer below will empty this cache when the thread ends
  bool closed;      // the thread is ending: blocks go straight to the heap

  void Release() {
    for (int c = 0; c < kClasses; ++c) {
      while (FreeBlock* b = head[c]) {
        head[c] = b->next;
        ::operator delete(b);
      }
      count[c] = 0;
    }
  }
};

thread_local ThreadCache tCache{};

/// Empties the thread's cache when the thread ends and turns it off for what is destroyed after.
struct CacheCloser {
  ~CacheCloser() {
    tCache.Release();
    tCache.closed = true;
  }
};

thread_local CacheCloser tCloser;

}  // namespace

namespace {
FreeBlock* Pop(int c) {
  ThreadCache& cache = tCache;
  FreeBlock* b = cache.head[c];
  if (b) {
    cache.head[c] = b->next;
    --cache.count[c];
    // Ask for the next block of the class now: the next Pop reads its link and a record is built in it.
    __builtin_prefetch(b->next, 1);
  }
  return b;
}
}  // namespace

void* T3BlockCache::Take(std::size_t size) noexcept {
  const int c = ClassOf(size);
  if (c < 0) return ::operator new(size, std::nothrow);
  if (FreeBlock* b = Pop(c)) return b;
  return ::operator new(ClassBytes(c), std::nothrow);
}

void* T3BlockCache::Allocate(std::size_t size) {
  const int c = ClassOf(size);
  if (c < 0) return ::operator new(size);
  if (FreeBlock* b = Pop(c)) return b;
  return ::operator new(ClassBytes(c));
}

void T3BlockCache::Give(void* block, std::size_t size) noexcept {
  if (!block) return;
  const int c = ClassOf(size);
  if (c < 0) {
    ::operator delete(block);
    return;
  }
  ThreadCache& cache = tCache;
  if (cache.closed || cache.count[c] * ClassBytes(c) >= kBytesPerClass) {
    ::operator delete(block);
    return;
  }
  if (!cache.registered) {
    static_cast<void>(&tCloser);  // its first use registers its destructor for this thread
    cache.registered = true;
  }
  FreeBlock* b = static_cast<FreeBlock*>(block);
  b->next = cache.head[c];
  cache.head[c] = b;
  ++cache.count[c];
}

void T3BlockCache::Release() noexcept { tCache.Release(); }
