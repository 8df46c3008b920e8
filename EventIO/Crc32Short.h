#pragma once
/// @file Crc32Short.h
/// @brief CRC-32 (the zlib polynomial) of a few bytes, inline: frame headers and the ends of ranges.

#include <array>
#include <cstddef>
#include <cstdint>

namespace eyet3::eventio {

namespace detail {

/// Slice-by-8 tables: kCrc32Slices[k][b] is the CRC-32 remainder of byte b followed by k zero bytes.
struct Crc32Slices {
  std::array<std::array<uint32_t, 256>, 8> t{};
  constexpr Crc32Slices() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t c = b;
      for (int i = 0; i < 8; ++i) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][b] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
      for (uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
  }
};

inline constexpr Crc32Slices kCrc32Slices;

}  // namespace detail

/// Below this length Crc32UpdateShort is the quicker.
inline constexpr std::size_t kCrc32ShortBytes = 64;

namespace detail {

__attribute__((always_inline)) constexpr uint32_t LoadLe32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

/// One slice-by-8 step: the register (not conditioned) after 8 more bytes.
__attribute__((always_inline)) constexpr uint32_t Crc32Step8(uint32_t reg, const unsigned char* p) {
  const auto& t = kCrc32Slices.t;
  const uint32_t lo = reg ^ LoadLe32(p);
  return t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
         t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
}

/// The register (not conditioned) after the n bytes at p, from `reg`.
__attribute__((always_inline)) constexpr uint32_t Crc32Register(uint32_t reg, const unsigned char* p, std::size_t n) {
  const auto& t = kCrc32Slices.t;
  for (; n >= 8; n -= 8, p += 8) reg = Crc32Step8(reg, p);
  if (n >= 4) {  // a frame header's 20 bytes end here: one step of four look-ups, not a chain of four
    const uint32_t w = reg ^ LoadLe32(p);
    reg = t[3][w & 0xFFu] ^ t[2][(w >> 8) & 0xFFu] ^ t[1][(w >> 16) & 0xFFu] ^ t[0][w >> 24];
    p += 4;
    n -= 4;
  }
  for (; n; --n, ++p) reg = (reg >> 8) ^ t[0][(reg ^ *p) & 0xFFu];
  return reg;
}

}  // namespace detail

/// The same value as Crc32Update, for short lengths: a library call and its dispatch cost more than
/// the bytes below about 64 (a hostile file of frame headers asks for millions of 16- and 20-byte ranges).
// Always inlined: a call costs as much as the bytes, and a constant length (a header's 16) unrolls.
__attribute__((always_inline)) inline uint32_t Crc32UpdateShort(uint32_t crc, const unsigned char* p, std::size_t n) {
  return ~detail::Crc32Register(~crc, p, n);
}

}  // namespace eyet3::eventio
