#pragma once
/// @file SyncSearch.h
/// @brief Finding the sync markers that start event frames in held bytes.

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EventIO/EventStreamLayout.h"

namespace eyet3::eventio::detail {

/// Whether a whole sync marker starts at p (8 bytes readable).
__attribute__((always_inline)) inline bool IsSyncAt(const char* p) {
  return std::memcmp(p, StreamLayout::kSync, sizeof StreamLayout::kSync) == 0;
}

/// The first whole sync marker in n bytes, or null. Its first byte is looked for with memchr, which is
/// quick both over long stretches and for the short gaps between the markers of a hostile file.
__attribute__((always_inline)) inline const char* FindSync(const char* p, std::size_t n) {
  constexpr auto& kSync = StreamLayout::kSync;
  if (n < sizeof kSync) return nullptr;
  const char* const last = p + (n - sizeof kSync);  // the last place a marker can start
#if defined(__SSE2__)
  // The markers of a hostile file are a few bytes apart: the first 64 places are looked at inline, 16 at
  // a time, by the marker's first two bytes at once (rarely both there by chance), before memchr's call.
  const __m128i first = _mm_set1_epi8(static_cast<char>(kSync[0]));
  const __m128i second = _mm_set1_epi8(static_cast<char>(kSync[1]));
  for (int block = 0; block < 4 && last - p >= 16; ++block, p += 16) {
    const __m128i at0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i at1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at0, first), _mm_cmpeq_epi8(at1, second))));
    for (; hits; hits &= hits - 1) {
      const char* at = p + __builtin_ctz(hits);
      if (IsSyncAt(at)) return at;
    }
  }
#endif
  while (p <= last) {
    const void* hit = std::memchr(p, kSync[0], static_cast<std::size_t>(last - p) + 1);
    if (!hit) return nullptr;
    p = static_cast<const char*>(hit);
    if (IsSyncAt(p)) return p;
    ++p;
  }
  return nullptr;
}

/// The first whole sync marker after the one that starts the frame header at p, n bytes held from p. The
/// place right after the header is looked at first, with the header's other bytes searched for a
/// marker's first byte at once: in a file of frame headers the next one is there.
__attribute__((always_inline)) inline const char* FindSyncAfterHeader(const char* p, std::size_t n) {
  constexpr std::size_t kHeader = StreamLayout::kFrameHeaderSize;
  static_assert(kHeader >= 17 && kHeader <= 20, "the header's bytes after its first are two 16-byte blocks");
#if defined(__SSE2__)
  if (n >= kHeader + sizeof StreamLayout::kSync) {
    const __m128i first = _mm_set1_epi8(static_cast<char>(StreamLayout::kSync[0]));
    const unsigned ahead = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), first)) |
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kHeader - 16)), first)));
    if (ahead == 0 && IsSyncAt(p + kHeader)) return p + kHeader;
  }
#endif
  return FindSync(p + 1, n - 1);
}

}  // namespace eyet3::eventio::detail
