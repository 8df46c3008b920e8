/// @file Crc32PrefixTest.cc
/// @brief Ranges checksummed from running values give zlib's CRC-32 of the range.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "EventIO/EventStreamLayout.h"
#include "EventIO/detail/Crc32Prefix.h"

using namespace eyet3::eventio;
using namespace eyet3::eventio::detail;

namespace {

uint32_t Zlib(const unsigned char* p, std::size_t n) { return static_cast<uint32_t>(crc32_z(0, p, n)); }

TEST(Crc32Prefix, ShiftJoinsAsZlibCombineDoes) {
  std::mt19937_64 rng(5);
  for (uint64_t n : {0ull, 1ull, 63ull, 64ull, 16383ull, 16384ull, 16385ull, 67108884ull, 268435455ull, 268435456ull,
                     (1ull << 40) + 3}) {
    for (int k = 0; k < 20; ++k) {
      const uint32_t a = static_cast<uint32_t>(rng()), b = static_cast<uint32_t>(rng());
      // The CRC-32 of A then B is A's moved on by B's length, plus B's.
      ASSERT_EQ(Crc32Shift(a, n) ^ b, static_cast<uint32_t>(crc32_combine64(a, b, static_cast<z_off64_t>(n)))) << n;
    }
  }
}

/// The CRC-32 of [b, e) from the running values at both ends.
uint32_t RangeOf(Crc32Prefix& prefix, const Crc32Window& window, uint64_t b, uint64_t e) {
  const uint32_t atBegin = prefix.ValueAt(window, b);
  return prefix.ValueAt(window, e) ^ Crc32Shift(atBegin, e - b);
}

TEST(Crc32Prefix, EveryRangeOfAMovingWindow) {
  std::mt19937 rng(9);
  std::vector<unsigned char> bytes(3000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  // The window starts at file offset 1000: the stretch starts at 1010 and grows in uneven pieces.
  const uint64_t base = 1000;
  Crc32Prefix prefix;
  prefix.Reset(base + 10);
  for (uint64_t end : {base + 11, base + 200, base + 201, base + 1500, base + 3000}) {
    prefix.Extend(Crc32Window(bytes.data(), base), end);
    for (uint64_t b = base + 10; b < end; b += 7)
      for (uint64_t e = b; e <= end; e += 13)
        ASSERT_EQ(RangeOf(prefix, Crc32Window(bytes.data(), base), b, e), Zlib(bytes.data() + (b - base), e - b))
            << b << " " << e;
  }
  // Moving the front on, as the window lets go of bytes: ranges after it still come out right, each at
  // a cost of at most two steps of checksum.
  for (uint64_t front : {base + 11, base + 100, base + 129, base + 2000}) {
    prefix.SetFront(Crc32Window(bytes.data(), base), front);
    for (uint64_t b = front; b < base + 3000; b += 11) {
      const uint64_t before = prefix.ChecksumBytes();
      ASSERT_EQ(RangeOf(prefix, Crc32Window(bytes.data(), base), b, base + 2999),
                Zlib(bytes.data() + (b - base), base + 2999 - b));
      EXPECT_LE(prefix.ChecksumBytes() - before, 2 * Crc32Prefix::kStep);
    }
  }
  EXPECT_TRUE(prefix.Active() && prefix.Front() <= base + 2000 && prefix.End() >= base + 3000);
  prefix.SetFront(Crc32Window(bytes.data(), base), base + 3001);
  EXPECT_FALSE(prefix.Active());
}

// A frame header whose checksum held (its last 4 bytes the CRC-32 of the others) ahead of a range: the
// range's CRC-32 from the front's running value without the header's bytes, for headers of several
// sizes at fronts off and on the steps, and for lengths short and long; else (front elsewhere) from the
// running values at both ends.
// Each range costs at most a step of checksum besides the steps it is the first to ask for.
TEST(Crc32Prefix, RangeAfterACheckedHeader) {
  std::mt19937 rng(11);
  std::vector<unsigned char> bytes(4000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  const uint64_t base = 500;
  for (std::size_t checked : {4u, 20u, 37u})
    for (uint64_t front : {base + 3, base + 128, base + 300}) {
      std::vector<unsigned char> window = bytes;
      unsigned char* header = window.data() + (front - base);
      StoreU32(reinterpret_cast<char*>(header + checked - 4), Crc32(header, checked - 4));
      Crc32Prefix prefix;
      prefix.Reset(base + 1);
      prefix.Extend(Crc32Window(window.data(), base), base + 4000);
      prefix.SetFront(Crc32Window(window.data(), base), front);
      const uint64_t begin = front + checked;
      const uint64_t start = prefix.ChecksumBytes();
      uint64_t ranges = 0;
      for (uint64_t end : {begin, begin + 1, begin + 20, begin + 129, base + 4000}) {
        ASSERT_EQ(prefix.RangeAfterChecked(Crc32Window(window.data(), base), begin, end, checked),
                  Zlib(window.data() + (begin - base), end - begin))
            << checked << " " << front << " " << end;
        EXPECT_LE(prefix.ChecksumBytes() - start, ++ranges * Crc32Prefix::kStep + (base + 4000 - front));
        // The front moves to where the range began at no cost: that value is kept.
        Crc32Prefix moved = prefix;
        moved.SetFront(Crc32Window(window.data(), base), begin);
        EXPECT_EQ(moved.ChecksumBytes(), prefix.ChecksumBytes());
      }
      ASSERT_EQ(prefix.RangeAfterChecked(Crc32Window(window.data(), base), begin + 1, base + 3999, checked),
                Zlib(window.data() + (begin + 1 - base), base + 3999 - begin - 1));
    }
}

// The check of a frame of a run in one call, with and without carry-less multiplication: extensions of
// every short length and over a block's end, starts on and off the steps, stored values right and wrong.
TEST(Crc32Prefix, ExtendAndMatchOnBothKernels) {
  std::mt19937 rng(13);
  std::vector<unsigned char> bytes(Crc32Prefix::kBlockBytes + 4000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  const uint64_t base = 100, origin = base + 7;
  for (const Crc32Prefix::Kernels kernels : {Crc32Prefix::Kernels::kPortable, Crc32Prefix::Kernels::kQuickest})
    for (uint64_t start : {origin + 1, origin + 128, origin + 300}) {
      std::vector<unsigned char> window = bytes;
      unsigned char* header = window.data() + (start - base);
      StoreU32(reinterpret_cast<char*>(header + 16), Crc32(header, 16));
      const uint64_t begin = start + 20;
      Crc32Prefix prefix(kernels);
      prefix.Reset(origin);
      prefix.Extend(Crc32Window(window.data(), base), begin);
      uint64_t end = begin;
      for (std::size_t step = 0; end + step <= base + window.size(); ++step) {
        end += step % 71 + (step > 200 ? Crc32Prefix::kBlockBytes / 40 : 0);
        if (end > base + window.size()) break;
        const uint32_t crc = Zlib(window.data() + (begin - base), end - begin);
        const uint32_t startValue = prefix.ValueAt(Crc32Window(window.data(), base), start);
        uint32_t beginValue = 0;
        ASSERT_TRUE(
            prefix.ExtendAndMatch(Crc32Window(window.data(), base), begin, end, 20, startValue, crc, beginValue))
            << (kernels == Crc32Prefix::Kernels::kQuickest) << " " << start << " " << end;
        EXPECT_EQ(beginValue, prefix.ValueAt(Crc32Window(window.data(), base), begin));
        EXPECT_FALSE(
            prefix.ExtendAndMatch(Crc32Window(window.data(), base), begin, end, 20, startValue, crc ^ 1u, beginValue));
        EXPECT_EQ(prefix.End(), end);
      }
    }
}

}  // namespace
