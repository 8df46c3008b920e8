/// @file Crc32Test.cc
/// @brief The CRC-32 of the event stream gives zlib's value for every length, alignment and content.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <isa-l/crc.h>
#include <zlib.h>

#include "EventIO/Crc32Short.h"
#include "EventIO/EventStreamLayout.h"

// ISA-L's kernels behind crc32_gzip_refl, which picks one of them by the processor; each is checked on
// its own wherever the processor can run it, so that a machine with other instructions meets no untried
// path. The library exports them (on x86-64: these names); its header declares only the table-driven one.
#if defined(__x86_64__)
extern "C" {
uint32_t crc32_gzip_refl_by8(uint32_t, const unsigned char*, uint64_t);
uint32_t crc32_gzip_refl_by8_02(uint32_t, const unsigned char*, uint64_t);
uint32_t crc32_gzip_refl_by16_10(uint32_t, const unsigned char*, uint64_t);
}
#endif

namespace {

// The table-driven kernel, declared with a buffer it does not write to.
uint32_t Tables(uint32_t crc, const unsigned char* p, uint64_t n) {
  return crc32_gzip_refl_base(crc, const_cast<unsigned char*>(p), n);
}

uint32_t Zlib(const unsigned char* p, std::size_t n) { return static_cast<uint32_t>(crc32_z(0, p, n)); }

struct Kernel {
  const char* name;
  uint32_t (*crc)(uint32_t, const unsigned char*, uint64_t);
  bool runs;
};

std::vector<Kernel> Kernels() {
#if !defined(__x86_64__)
  return {{"dispatched", crc32_gzip_refl, true}, {"tables", Tables, true}};
#else
  const bool pclmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  const bool avx = pclmul && __builtin_cpu_supports("avx");
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
  return {{"dispatched", crc32_gzip_refl, true},
          {"tables", Tables, true},
          {"128-bit carry-less multiply", crc32_gzip_refl_by8, pclmul},
          {"128-bit carry-less multiply, AVX", crc32_gzip_refl_by8_02, avx},
          {"512-bit carry-less multiply", crc32_gzip_refl_by16_10, avx512}};
#endif
}

TEST(Crc32, EqualsZlibForEveryLengthAndAlignment) {
  std::mt19937 rng(3);
  std::vector<unsigned char> bytes(20000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  // Every length around the block sizes (16, 64) and a few large ones, at every offset of a 16-byte line
  // (the processor's fastest path, picked at run time).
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

TEST(Crc32, EveryKernelEqualsZlibForEveryLength) {
  std::mt19937 rng(5);
  std::vector<unsigned char> bytes(5000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  for (const Kernel& k : Kernels()) {
    if (!k.runs) {
      std::printf("[ note     ] %s: not on this processor\n", k.name);
      continue;
    }
    // Every length up to past the largest blocks of the folds (256 bytes for 512-bit lanes, and their
    // multiples), at three alignments; then a running value carried across two pieces.
    for (std::size_t offset : {0u, 1u, 13u})
      for (std::size_t n = 0; n <= 4200; ++n)
        ASSERT_EQ(k.crc(0, bytes.data() + offset, n), Zlib(bytes.data() + offset, n))
            << k.name << ": length " << n << " offset " << offset;
    for (std::size_t split = 0; split <= 600; ++split)
      ASSERT_EQ(k.crc(k.crc(0, bytes.data(), split), bytes.data() + split, 4321 - split), Zlib(bytes.data(), 4321))
          << k.name << ": split at " << split;
  }
}

// The inline CRC-32 used for short lengths (and by Crc32Update below kCrc32ShortBytes): every length
// to past the switch and well beyond, at every offset of an 8-byte word, from any running value.
TEST(Crc32, ShortPathEqualsZlibForEveryLengthAndSplit) {
  std::mt19937 rng(7);
  std::vector<unsigned char> bytes(5000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  for (std::size_t offset = 0; offset < 8; ++offset)
    for (std::size_t n = 0; n <= 4200; ++n)
      ASSERT_EQ(eyet3::eventio::Crc32UpdateShort(0, bytes.data() + offset, n), Zlib(bytes.data() + offset, n))
          << "length " << n << " offset " << offset;
  for (std::size_t split = 0; split <= 300; ++split)
    for (std::size_t n : {split, split + 1, split + 19, split + 63, split + 64, split + 700}) {
      const uint32_t first = eyet3::eventio::Crc32UpdateShort(0, bytes.data(), split);
      ASSERT_EQ(eyet3::eventio::Crc32UpdateShort(first, bytes.data() + split, n - split), Zlib(bytes.data(), n))
          << "split at " << split << " of " << n;
      ASSERT_EQ(eyet3::eventio::Crc32Update(first, bytes.data() + split, n - split), Zlib(bytes.data(), n))
          << "split at " << split << " of " << n;
    }
}

TEST(Crc32, AllZeroAndAllOneBytes) {
  for (unsigned char fill : {static_cast<unsigned char>(0x00), static_cast<unsigned char>(0xFF)}) {
    const std::vector<unsigned char> bytes(4096, fill);
    for (std::size_t n : {64u, 100u, 4096u})
      EXPECT_EQ(eyet3::eventio::Crc32(bytes.data(), n), Zlib(bytes.data(), n)) << int(fill) << " " << n;
  }
}

}  // namespace
