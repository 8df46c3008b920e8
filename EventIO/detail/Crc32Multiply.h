#pragma once
/// @file Crc32Multiply.h
/// @brief Products of polynomials modulo the CRC-32 polynomial: the carry-less multiplication kernels
/// beside the portable fallback.

#include <cstddef>
#include <cstdint>

#include "EventIO/Crc32Short.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define EVENTIO_HAVE_CLMUL 1
#endif

namespace eyet3::eventio::detail {

// Polynomials over GF(2) modulo the CRC polynomial, in the reflected bit order of zlib's CRC-32: bit 31
// is x^0, bit 0 is x^31.
constexpr uint32_t kCrcPoly = 0xEDB88320u;
constexpr uint32_t kCrcOne = 0x80000000u;
constexpr uint32_t kCrcX8 = kCrcOne >> 8;

/// a * b mod P, a bit at a time.
constexpr uint32_t MultiplyPortable(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = kCrcOne; m; m >>= 1) {
    if (a & m) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kCrcPoly : b >> 1;
  }
  return product;
}

/// a * b mod P, by carry-less multiplication where the processor has it.
uint32_t Multiply(uint32_t a, uint32_t b);
/// a * b1 and a * b2, side by side.
void MultiplyPair(uint32_t a, uint32_t b1, uint32_t b2, uint32_t& p1, uint32_t& p2);

#ifdef EVENTIO_HAVE_CLMUL
/// Whether this processor multiplies without carry.
bool HaveClmul();

// A carry-less product of two 32-bit polynomials (63 bits) brought below x^32: its 32 highest-degree bits
// by four byte steps of zlib's table at once (slice-by-4: four independent look-ups, not a chain of four),
// as four zero bytes of a CRC would be.
__attribute__((target("pclmul,sse2"), always_inline)) inline uint32_t ReduceClmul(__m128i product) {
  const uint64_t v = static_cast<uint64_t>(_mm_cvtsi128_si64(product)) << 1;
  const auto& t = kCrc32Slices.t;
  const uint32_t high = static_cast<uint32_t>(v);
  return static_cast<uint32_t>(v >> 32) ^ t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^
         t[0][high >> 24];
}

/// a * b mod P: one carry-less multiplication and its reduction.
__attribute__((target("pclmul,sse2"), always_inline)) inline uint32_t MultiplyClmul(uint32_t a, uint32_t b) {
  return ReduceClmul(
      _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)), 0x00));
}

/// x^(32 j) mod P for j < 16: what a word j words before the end of a short range is multiplied by.
struct WordShifts {
  uint32_t k[16] = {};
  constexpr WordShifts() {
    k[0] = kCrcOne;
    const uint32_t x32 = MultiplyPortable(MultiplyPortable(kCrcX8, kCrcX8), MultiplyPortable(kCrcX8, kCrcX8));
    for (int j = 1; j < 16; ++j) k[j] = MultiplyPortable(k[j - 1], x32);
  }
};
inline constexpr WordShifts kWordShifts;

/// The register (not conditioned) after n < 64 bytes from `reg`: the bytes before the last whole words
/// by zlib's table, then each word times its power of x, the products added before one reduction, so
/// that no step waits for the one before (a 20-byte range: five independent products). The portable
/// path is Crc32Register.
__attribute__((target("pclmul,sse2"), always_inline)) inline uint32_t RegisterAfterShortClmul(uint32_t reg,
                                                                                              const unsigned char* p,
                                                                                              std::size_t n) {
  const WordShifts& shifts = kWordShifts;
  const auto& t = kCrc32Slices.t;
  for (; n & 3u; --n, ++p) reg = (reg >> 8) ^ t[0][(reg ^ *p) & 0xFFu];
  if (n == 0) return reg;
  const std::size_t words = n / 4;
  __m128i sum = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(reg ^ LoadLe32(p))),
                                     _mm_cvtsi32_si128(static_cast<int>(shifts.k[words])), 0x00);
  for (std::size_t j = 1; j < words; ++j)
    sum = _mm_xor_si128(sum, _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(LoadLe32(p + 4 * j))),
                                                  _mm_cvtsi32_si128(static_cast<int>(shifts.k[words - j])), 0x00));
  return ReduceClmul(sum);
}
#endif

}  // namespace eyet3::eventio::detail
