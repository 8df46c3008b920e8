#pragma once
/// @file CommaDigitMasks.h
/// @brief The commas and digits of 16 bytes of JSON text as bit masks: where the numbers of an array of
/// plain integers end, without reading them byte by byte.

#if defined(__SSE2__)
#include <emmintrin.h>

namespace eyet3::eventio::detail {

struct CommaDigitMasks {
  unsigned commas;  ///< bit i: byte i is a comma
  unsigned digits;  ///< bit i: byte i is a decimal digit
  unsigned clean;   ///< bytes before the first that is neither (16: all are one or the other)
};

inline CommaDigitMasks MaskCommasAndDigits(__m128i b) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i below = _mm_set1_epi8('0' - 1);
  const __m128i above = _mm_set1_epi8('9' + 1);
  CommaDigitMasks m;
  m.commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, comma)));
  m.digits =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(b, below), _mm_cmplt_epi8(b, above))));
  const unsigned other = ~(m.commas | m.digits) & 0xFFFFu;
  m.clean = other ? static_cast<unsigned>(__builtin_ctz(other)) : 16;
  return m;
}

}  // namespace eyet3::eventio::detail
#endif
