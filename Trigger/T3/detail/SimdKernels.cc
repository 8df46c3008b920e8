#include "T3/detail/SimdKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define T3_HAVE_AVX2 1
#endif

#include "T3/detail/LineFit.h"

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

// One lane set's running largest residual and its first place, eight points at a time.
struct Lanes8 {
  __m256 best;
  __m256i bestAt;
};

__attribute__((target("avx2"), always_inline)) inline void Rank8(Lanes8& lanes, __m256 delta2, __m256i at,
                                                                 __m256i count) {
  const __m256 larger = _mm256_and_ps(_mm256_cmp_ps(delta2, lanes.best, _CMP_GT_OQ),  // false for a NaN
                                      _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, at)));
  lanes.best = _mm256_blendv_ps(lanes.best, delta2, larger);
  lanes.bestAt = _mm256_blendv_epi8(lanes.bestAt, at, _mm256_castps_si256(larger));
}

// The search alone over the padded arrays, lanes at or past n masked out. Two lane sets take alternate
// blocks of eight, so that two running maxima advance side by side; each keeps the first place of its
// largest, and the merge takes the largest with the smallest place, as a single running maximum would.
__attribute__((target("avx2"))) int FirstLargestResidual8(const float* x, const float* y, int n, float a, float b) {
  const __m256 va = _mm256_set1_ps(a), vb = _mm256_set1_ps(b);
  Lanes8 even{_mm256_setzero_ps(), _mm256_set1_epi32(-1)};
  Lanes8 odd = even;
  __m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i eight = _mm256_set1_epi32(8), sixteen = _mm256_set1_epi32(16), count = _mm256_set1_epi32(n);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    Rank8(even, SquaredResiduals8(x, y, i, va, vb), at, count);
    Rank8(odd, SquaredResiduals8(x, y, i + 8, va, vb), _mm256_add_epi32(at, eight), count);
    at = _mm256_add_epi32(at, sixteen);
  }
  for (; i < n; i += 8) {  // the last block or two, reading into the padding
    Rank8(even, SquaredResiduals8(x, y, i, va, vb), at, count);
    at = _mm256_add_epi32(at, eight);
  }
  float lane[16];
  int laneAt[16];
  _mm256_storeu_ps(lane, even.best);
  _mm256_storeu_ps(lane + 8, odd.best);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(laneAt), even.bestAt);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(laneAt + 8), odd.bestAt);
  float largest = 0.0f;
  int first = -1;
  MergeLanes(lane, laneAt, 16, largest, first);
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
