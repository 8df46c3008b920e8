/// @file Crc32Test.cc
/// @brief The CRC-32 of the event stream gives zlib's value for every length, alignment and content.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <zlib.h>

#include "EventStreamLayout.h"

namespace {

uint32_t Zlib(const unsigned char* p, std::size_t n) { return static_cast<uint32_t>(crc32_z(0, p, n)); }

TEST(Crc32, EqualsZlibForEveryLengthAndAlignment) {
  std::mt19937 rng(3);
  std::vector<unsigned char> bytes(20000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  // Every length around the block sizes (16, 64) and a few large ones, at every offset of a 16-byte line
  // (the processor's fastest path; libdeflate picks it at run time).
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {1023u, 1024u, 1025u, 4095u, 8000u, 19984u}) lengths.push_back(n);
  for (std::size_t n : lengths)
    for (std::size_t offset = 0; offset < 16; ++offset)
      ASSERT_EQ(eyet3::eventio::Crc32(bytes.data() + offset, n), Zlib(bytes.data() + offset, n))
          << "length " << n << " offset " << offset;
  // Every length up to past the largest blocks of the folding paths (256 bytes and their multiples).
  for (std::size_t n = 301; n <= 4200; ++n)
    ASSERT_EQ(eyet3::eventio::Crc32(bytes.data() + 7, n), Zlib(bytes.data() + 7, n)) << "length " << n;
}

TEST(Crc32, AllZeroAndAllOneBytes) {
  for (unsigned char fill : {static_cast<unsigned char>(0x00), static_cast<unsigned char>(0xFF)}) {
    const std::vector<unsigned char> bytes(4096, fill);
    for (std::size_t n : {64u, 100u, 4096u})
      EXPECT_EQ(eyet3::eventio::Crc32(bytes.data(), n), Zlib(bytes.data(), n)) << int(fill) << " " << n;
  }
}

}  // namespace
