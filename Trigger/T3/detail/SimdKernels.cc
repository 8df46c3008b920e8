#include "SimdKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define T3_HAVE_AVX2 1
#endif

#include "LineFit.h"

namespace eyet3::t3::detail {

// ---------------------------------------------------------------------------------------------
// Residual searches: AVX2 when the processor has it (asked once at run time), the scalar loops otherwise.

namespace {

// The lanes' largest residuals and their first places, to the overall first place of the largest.
void MergeLanes(const float* lane, const int* laneAt, int lanes, float& largest, int& at) {
  for (int k = 0; k < lanes; ++k)
    if (lane[k] > largest || (lane[k] == largest && lane[k] > 0.0f && laneAt[k] < at)) {
      largest = lane[k];
      at = laneAt[k];
    }
}

#ifdef T3_HAVE_AVX2
// The single-precision squared residuals of points i to i + 7, as RankResidual2 forms each.
__attribute__((target("avx2"), always_inline)) inline __m256 SquaredResiduals8(const float* x, const float* y, int i,
                                                                               __m256 a, __m256 b) {
  const __m256 delta =
      _mm256_sub_ps(_mm256_loadu_ps(y + i), _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(x + i), b), a));
  return _mm256_mul_ps(delta, delta);
}

// The search alone, eight points a time over the padded arrays, lanes at or past n masked out.
__attribute__((target("avx2"))) int FirstLargestResidual8(const float* x, const float* y, int n, float a, float b) {
  const __m256 va = _mm256_set1_ps(a), vb = _mm256_set1_ps(b);
  __m256 best = _mm256_setzero_ps();
  __m256i bestAt = _mm256_set1_epi32(-1);
  __m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i eight = _mm256_set1_epi32(8), count = _mm256_set1_epi32(n);
  for (int i = 0; i < n; i += 8) {
    const __m256 delta2 = SquaredResiduals8(x, y, i, va, vb);
    const __m256 larger = _mm256_and_ps(_mm256_cmp_ps(delta2, best, _CMP_GT_OQ),  // false for a NaN
                                        _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, at)));
    best = _mm256_blendv_ps(best, delta2, larger);
    bestAt = _mm256_blendv_epi8(bestAt, at, _mm256_castps_si256(larger));
    at = _mm256_add_epi32(at, eight);
  }
  float lane[8];
  int laneAt[8];
  _mm256_storeu_ps(lane, best);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(laneAt), bestAt);
  float largest = 0.0f;
  int first = -1;
  MergeLanes(lane, laneAt, 8, largest, first);
  return first;
}

__attribute__((target("avx2"))) int CollectAtLeast8(const float* x, const float* y, int n, float a, float b,
                                                    float least, int* at) {
  const __m256 va = _mm256_set1_ps(a), vb = _mm256_set1_ps(b), vleast = _mm256_set1_ps(least);
  int count = 0;
  for (int i = 0; i < n; i += 8) {
    const __m256 delta2 = SquaredResiduals8(x, y, i, va, vb);
    unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(delta2, vleast, _CMP_GE_OQ)));
    if (n - i < 8) bits &= (1u << (n - i)) - 1u;
    for (; bits != 0; bits &= bits - 1) at[count++] = i + __builtin_ctz(bits);
  }
  return count;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

}  // namespace

int CollectAtLeast(const float* x, const float* y, int n, float a, float b, float least, int* at) {
#ifdef T3_HAVE_AVX2
  if (n >= 16 && HaveAvx2()) return CollectAtLeast8(x, y, n, a, b, least, at);
#endif
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (RankResidual2(x[i], y[i], a, b) >= least) at[count++] = i;
  return count;
}

int FirstLargestResidual(const float* x, const float* y, int n, float a, float b) {
#ifdef T3_HAVE_AVX2
  if (n >= 16 && HaveAvx2()) return FirstLargestResidual8(x, y, n, a, b);
#endif
  float largest = 0.0f;
  int first = -1;
  for (int i = 0; i < n; ++i) {
    const float d2 = RankResidual2(x[i], y[i], a, b);
    if (d2 > largest) {
      largest = d2;
      first = i;
    }
  }
  return first;
}

}  // namespace eyet3::t3::detail
