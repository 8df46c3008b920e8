#include "Crc32Fold.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define EVENTIO_HAVE_CLMUL 1
#endif

namespace eyet3::eventio {

namespace {

uint32_t ZlibCrc32(uint32_t crc, const unsigned char* p, std::size_t n) {
  return static_cast<uint32_t>(crc32_z(crc, p, n));
}

#ifdef EVENTIO_HAVE_CLMUL
// The CRC by folding: the message, as a polynomial over GF(2) in the reflected bit order of this CRC, keeps
// its remainder modulo the CRC polynomial when a 128-bit block is multiplied (carry-less) by x^D mod P and
// added D bits further on. Four blocks are folded 512 bits on at a time, then into one, which, with the
// bytes after the last whole block, is finished byte by byte. The constants are the reflected 32-bit
// remainders x^(D+31) mod P (low half) and x^(D-33) mod P (high half).
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

inline __m128i Load(const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

__attribute__((target("pclmul,sse2"))) uint32_t FoldedCrc32(const unsigned char* p, std::size_t n) {
  const __m128i k512 = _mm_set_epi64x(0x1d9513d7, 0x8f352d95);
  const __m128i k128 = _mm_set_epi64x(0xccaa009e, 0xae689191);
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(0xFFFFFFFFu)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  std::size_t i = 64;
  for (; i + 64 <= n; i += 64) {
    x0 = _mm_xor_si128(Fold(x0, k512), Load(p + i));
    x1 = _mm_xor_si128(Fold(x1, k512), Load(p + i + 16));
    x2 = _mm_xor_si128(Fold(x2, k512), Load(p + i + 32));
    x3 = _mm_xor_si128(Fold(x3, k512), Load(p + i + 48));
  }
  __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
  x = _mm_xor_si128(Fold(x, k128), x2);
  x = _mm_xor_si128(Fold(x, k128), x3);
  for (; i + 16 <= n; i += 16) x = _mm_xor_si128(Fold(x, k128), Load(p + i));
  unsigned char last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
  // The folded block as a message from the raw state 0, then the rest of the bytes.
  return ZlibCrc32(ZlibCrc32(0xFFFFFFFFu, last, 16), p + i, n - i);
}

bool HaveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return have;
}
#endif

}  // namespace

uint32_t Crc32Fold(const void* data, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
#ifdef EVENTIO_HAVE_CLMUL
  if (n >= 64 && HaveClmul()) return FoldedCrc32(p, n);
#endif
  return ZlibCrc32(0, p, n);
}

uint32_t Crc32Zlib(const void* data, std::size_t n) { return ZlibCrc32(0, static_cast<const unsigned char*>(data), n); }

}  // namespace eyet3::eventio
