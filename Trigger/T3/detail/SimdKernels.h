#pragma once
/// @file SimdKernels.h
/// @brief The loops that have instruction-set paths: the pedestal sums of a trace (SSE2, chosen when the
/// library is built, here) and the residual searches of the rejection loops (AVX2, chosen at run time, in
/// SimdKernels.cc). Each gives exactly what its scalar loop gives; the scalar loop stands beside it and
/// runs where the instruction set is missing.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EventRecord/TFADCData.h"

namespace eyet3::t3::detail {

/// Sums of the 12-bit values of the first n trace words and of their squares, in whole numbers: SSE2 where
/// the build has it (every x86-64 build), the scalar loop for the rest and for the last words. Inline, as
/// the pulse finding calls it for every pixel.
inline void PedestalSums(const TFADCWord* trace, int n, uint64_t& sum, uint64_t& sum2) {
  sum = 0;
  sum2 = 0;
  int k = 0;
#if defined(__SSE2__)
  static_assert(sizeof(TFADCWord) == 2, "a trace word is 16 bits");
  // Eight words at a time; a 32-bit lane gathers at most 2 * 4095^2 per step, 50 steps per block.
  const __m128i mask = _mm_set1_epi16(0x0FFF);
  const __m128i ones = _mm_set1_epi16(1);
  while (n - k >= 8) {
    __m128i s = _mm_setzero_si128();
    __m128i s2 = _mm_setzero_si128();
    const int blockEnd = k + 400 < n ? k + 400 : n;
    for (; k + 8 <= blockEnd; k += 8) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(trace + k)), mask);
      s = _mm_add_epi32(s, _mm_madd_epi16(v, ones));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(v, v));
    }
    uint32_t lanes[4], lanes2[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes2), s2);
    for (int i = 0; i < 4; ++i) {
      sum += lanes[i];
      sum2 += lanes2[i];
    }
  }
#endif
  for (; k < n; ++k) {
    const uint64_t v = trace[k].GetData();
    sum += v;
    sum2 += v * v;
  }
}

/// The first index of the largest positive single-precision squared residual (y - (x b + a))^2 over n points
/// (-1 when none is positive; a NaN never counts). x and y must be readable up to n rounded up to a
/// multiple of 8; what lies past n plays no part.
int FirstLargestResidual(const float* x, const float* y, int n, float a, float b);

/// Writes to `at`, in ascending order, the indices of the points whose single-precision squared residual from
/// a + b x is at least `least` (a NaN never is), and gives their number; readable as FirstLargestResidual.
int CollectAtLeast(const float* x, const float* y, int n, float a, float b, float least, int* at);

}  // namespace eyet3::t3::detail
