#pragma once
/// @file BandwidthFloor.h
/// @brief The least time in which an event's input can come from main memory: the distinct cache lines it
/// occupies, the streaming-read bandwidth of this process on a buffer larger than the caches, and the eviction
/// of a pool of events from the caches before it is timed.

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eyet3::bench {

constexpr std::size_t kLineBytes = 64;

/// The CPU time of the calling thread, ns: what one core spent, whatever else the machine ran meanwhile.
inline double ThreadNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

/// The median of the values (which it reorders); 0 for none.
inline double Median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  if (values.size() % 2 != 0) return values[mid];
  const double upper = values[mid];
  return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid)));
}

/// Bytes in memory that a classification reads or that an event occupies.
struct ByteRange {
  const void* first;
  std::size_t bytes;
};

/// The distinct cache lines that the ranges touch, as the address of each line, in ascending order.
inline std::vector<const unsigned char*> DistinctLines(const std::vector<ByteRange>& ranges) {
  std::vector<uintptr_t> lines;
  for (const ByteRange& r : ranges) {
    if (r.bytes == 0) continue;
    const uintptr_t first = reinterpret_cast<uintptr_t>(r.first) / kLineBytes;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(r.first) + r.bytes - 1) / kLineBytes;
    for (uintptr_t line = first; line <= last; ++line) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::vector<const unsigned char*> addresses;
  addresses.reserve(lines.size());
  // NOLINTNEXTLINE(performance-no-int-to-ptr): line numbers back to the addresses they stand for
  for (uintptr_t line : lines) addresses.push_back(reinterpret_cast<const unsigned char*>(line * kLineBytes));
  return addresses;
}

/// Reads one byte of every line, the loads independent of one another, so that the memory serves as many at
/// once as it can: the least time in which lines scattered as these are arrive.
inline uint64_t TouchLines(const std::vector<const unsigned char*>& lines) {
  uint64_t s[4] = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= lines.size(); i += 4)
    for (std::size_t k = 0; k < 4; ++k) s[k] += *lines[i + k];
  for (; i < lines.size(); ++i) s[0] += *lines[i];
  return s[0] + s[1] + s[2] + s[3];
}

/// Streaming reads of a buffer far larger than the caches. Each call reads the next slice, which the reads
/// of the other slices have pushed out of the caches since it was last read, as the hardware prefetchers
/// stream it best: in address order, several independent sums of 16-byte loads.
class StreamRead {
 public:
  static constexpr std::size_t kBufferBytes = std::size_t{256} << 20;
  static constexpr std::size_t kSliceBytes = std::size_t{32} << 20;

  StreamRead() : fWords(static_cast<uint64_t*>(std::aligned_alloc(kLineBytes, kBufferBytes))) {
    if (!fWords) throw std::bad_alloc();
    // Every page written, so that the reads find memory and not the shared zero page.
    for (std::size_t i = 0; i < kBufferBytes / sizeof(uint64_t); ++i) fWords.get()[i] = i * 0x9E3779B97F4A7C15u;
  }

  /// Reads the next slice once; its bytes per nanosecond of this thread's CPU time.
  double NextSliceBytesPerNs() {
    const uint64_t* slice = fWords.get() + fNext * (kSliceBytes / sizeof(uint64_t));
    fNext = (fNext + 1) % (kBufferBytes / kSliceBytes);
    const double start = ThreadNanos();
    fSink += Sum(slice, kSliceBytes / sizeof(uint64_t));
    return static_cast<double>(kSliceBytes) / (ThreadNanos() - start);
  }

  /// Reads the whole buffer once, which leaves none of what was read before it in the caches.
  void ReadAll() {
    for (std::size_t s = 0; s < kBufferBytes / kSliceBytes; ++s) NextSliceBytesPerNs();
  }

  /// The sums so far, so that no read can be left out.
  uint64_t Sink() const { return fSink; }

 private:
  struct Free {
    void operator()(uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint64_t, Free> fWords;
  std::size_t fNext = 0;
  uint64_t fSink = 0;

  static uint64_t Sum(const uint64_t* w, std::size_t n) {
#if defined(__SSE2__)
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      a = _mm_add_epi64(a, _mm_load_si128(reinterpret_cast<const __m128i*>(w + i)));
      b = _mm_add_epi64(b, _mm_load_si128(reinterpret_cast<const __m128i*>(w + i + 2)));
      c = _mm_add_epi64(c, _mm_load_si128(reinterpret_cast<const __m128i*>(w + i + 4)));
      d = _mm_add_epi64(d, _mm_load_si128(reinterpret_cast<const __m128i*>(w + i + 6)));
    }
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d)));
    return lanes[0] + lanes[1];
#else
    uint64_t s[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i + 4 <= n; i += 4)
      for (std::size_t k = 0; k < 4; ++k) s[k] += w[i + k];
    return s[0] + s[1] + s[2] + s[3];
#endif
  }
};

/// Pushes the bytes of the ranges out of every cache level: line by line where the processor can flush a
/// line, otherwise by reading all of `stream`.
inline void Evict(const std::vector<ByteRange>& ranges, StreamRead& stream) {
#if defined(__SSE2__)
  static_cast<void>(stream);
  for (const ByteRange& r : ranges) {
    if (r.bytes == 0) continue;
    const uintptr_t first = reinterpret_cast<uintptr_t>(r.first) / kLineBytes * kLineBytes;
    const uintptr_t end = reinterpret_cast<uintptr_t>(r.first) + r.bytes;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): lines are flushed by address
    for (uintptr_t p = first; p < end; p += kLineBytes) _mm_clflush(reinterpret_cast<const void*>(p));
  }
  _mm_mfence();
#else
  static_cast<void>(ranges);
  stream.ReadAll();
#endif
}

}  // namespace eyet3::bench
