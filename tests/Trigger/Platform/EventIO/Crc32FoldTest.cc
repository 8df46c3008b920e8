/// @file Crc32FoldTest.cc
/// @brief The folded CRC-32 of the event stream gives zlib's value for every length, alignment and content.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Crc32Fold.h"

namespace {

TEST(Crc32Fold, EqualsZlibForEveryLengthAndAlignment) {
  std::mt19937 rng(3);
  std::vector<unsigned char> bytes(20000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  // Every length around the block sizes (16, 64) and a few large ones, at every offset of a 16-byte line.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {1023u, 1024u, 1025u, 4095u, 8000u, 19984u}) lengths.push_back(n);
  for (std::size_t n : lengths)
    for (std::size_t offset = 0; offset < 16; ++offset)
      ASSERT_EQ(eyet3::eventio::Crc32Fold(bytes.data() + offset, n),
                eyet3::eventio::Crc32Zlib(bytes.data() + offset, n))
          << "length " << n << " offset " << offset;
}

TEST(Crc32Fold, AllZeroAndAllOneBytes) {
  for (unsigned char fill : {static_cast<unsigned char>(0x00), static_cast<unsigned char>(0xFF)}) {
    const std::vector<unsigned char> bytes(4096, fill);
    for (std::size_t n : {64u, 100u, 4096u})
      EXPECT_EQ(eyet3::eventio::Crc32Fold(bytes.data(), n), eyet3::eventio::Crc32Zlib(bytes.data(), n))
          << int(fill) << " " << n;
  }
}

}  // namespace
