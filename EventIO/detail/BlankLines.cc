#include "EventIO/detail/BlankLines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eyet3::eventio::detail {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

BlankRun FindBlankRun(const char* p, std::size_t n) {
  BlankRun run;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Masks of the white space and of the newlines of each block: a block of white space only adds its
  // newlines; the first that is not stops the run inside it.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i one = _mm_set1_epi8(1);
  for (; n - i >= 16; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i newline = _mm_cmpeq_epi8(b, lf);
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, space), _mm_cmpeq_epi8(b, tab)),
                                       _mm_or_si128(_mm_cmpeq_epi8(b, cr), newline));
    const unsigned white = static_cast<unsigned>(_mm_movemask_epi8(blank));
    unsigned lines = static_cast<unsigned>(_mm_movemask_epi8(newline));
    if (white == 0xFFFFu) {
      if (lines) {
        // The newlines counted by summing their bytes (no popcount instruction is assumed).
        const __m128i sums = _mm_sad_epu8(_mm_and_si128(newline, one), _mm_setzero_si128());
        run.fLines += static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        run.fWholeBytes = i + 32 - static_cast<unsigned>(__builtin_clz(lines));
      }
      continue;
    }
    lines &= (1u << __builtin_ctz(~white)) - 1;
    if (lines) run.fWholeBytes = i + 32 - static_cast<unsigned>(__builtin_clz(lines));
    for (; lines; lines &= lines - 1) ++run.fLines;
    run.fLength = i + static_cast<unsigned>(__builtin_ctz(~white));
    return run;
  }
#endif
  for (; i < n && IsSpace(p[i]); ++i) {
    if (p[i] == '\n') {
      ++run.fLines;
      run.fWholeBytes = i + 1;
    }
  }
  run.fLength = i;
  return run;
}

}  // namespace eyet3::eventio::detail
