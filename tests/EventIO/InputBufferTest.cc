/// @file InputBufferTest.cc
/// @brief The input buffer's memory: reused by the next buffer of a thread, never changed under a holder
/// of its bytes, its padding zero whatever memory it reuses.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <sstream>
#include <string>

#include "EventIO/InputBuffer.h"

using eyet3::eventio::InputBuffer;
using eyet3::eventio::MakeStreamSource;

namespace {

long ThreadMinorFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 4096) & 0xFF);
  return s;
}

/// Reads `bytes` through a buffer that holds `hold` of them at once; the minor faults it cost the thread.
long FaultsOfARead(const std::string& bytes, std::size_t hold) {
  std::istringstream in(bytes);
  const long before = ThreadMinorFaults();
  InputBuffer buffer(MakeStreamSource(in));
  std::size_t at = 0;
  bool same = true;
  while (buffer.Fill(hold) && buffer.Size() > 0) {
    const std::size_t n = std::min(buffer.Size(), hold);
    same = same && std::memcmp(buffer.Data(), bytes.data() + at, n) == 0;
    buffer.Consume(n);
    at += n;
  }
  const long faults = ThreadMinorFaults() - before;
  EXPECT_EQ(at, bytes.size());
  EXPECT_TRUE(same);
  return faults;
}

TEST(InputBuffer, TheNextBufferOfAThreadReusesTheMappedPages) {
  const std::string bytes = Pattern(std::size_t{24} << 20, 1);
  const std::size_t hold = std::size_t{6} << 20;  // a mapped buffer of some 9 MiB
  eyet3::eventio::ReleaseKeptBuffers();
  const long first = FaultsOfARead(bytes, hold);
  const long second = FaultsOfARead(bytes, hold);
  EXPECT_GT(first, 1500);  // its pages faulted in once
  EXPECT_LT(second, first / 8) << "first " << first;
  eyet3::eventio::ReleaseKeptBuffers();
  EXPECT_GT(FaultsOfARead(bytes, hold), first / 2);  // given back: faulted in anew
}

TEST(InputBuffer, SharedBytesStayWhileTheBufferReadsOn) {
  struct Case {
    const char* what;
    std::size_t total, hold;
  };
  const Case cases[] = {
      {"small buffer", 200u << 10, 40u << 10},
      {"mapped buffer", 12u << 20, 3u << 20},
  };
  for (const Case& c : cases) {
    const std::string bytes = Pattern(c.total, 2);
    std::istringstream in(bytes);
    InputBuffer buffer(MakeStreamSource(in));
    std::size_t at = 0;
    std::shared_ptr<const void> kept;
    const char* keptBytes = nullptr;
    std::string keptCopy;
    int shares = 0;
    while (buffer.Fill(c.hold) && buffer.Size() > 0) {
      const std::size_t n = std::min(buffer.Size(), c.hold);
      ASSERT_EQ(std::memcmp(buffer.Data(), bytes.data() + at, n), 0) << c.what << " at " << at;
      if (kept) {
        ASSERT_EQ(std::memcmp(keptBytes, keptCopy.data(), keptCopy.size()), 0) << c.what << " at " << at;
      }
      // Every third piece is held on to while the buffer reads two more.
      if ((at / c.hold) % 3 == 0) {
        kept = buffer.Share(n);
        keptBytes = buffer.Data();
        keptCopy.assign(buffer.Data(), n);
        shares += kept != nullptr;
      } else if ((at / c.hold) % 3 == 2) {
        kept.reset();
      }
      buffer.Consume(n);
      at += n;
    }
    EXPECT_EQ(at, bytes.size()) << c.what;
    EXPECT_GT(shares, 0) << c.what;  // the case holds bytes at all
  }
}

TEST(InputBuffer, PaddingReadsAsZerosInReusedMemory) {
  const std::size_t hold = std::size_t{2} << 20;
  {
    const std::string ones(std::size_t{4} << 20, '\xFF');
    std::istringstream in(ones);
    InputBuffer buffer(MakeStreamSource(in));
    ASSERT_TRUE(buffer.Fill(hold));
  }
  for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{3} << 20) + 17}) {
    const std::string bytes = Pattern(size, 3);
    std::istringstream in(bytes);
    InputBuffer buffer(MakeStreamSource(in));
    ASSERT_TRUE(buffer.Fill(size + 1));
    ASSERT_EQ(buffer.Size(), size);
    for (std::size_t i = 0; i < InputBuffer::kPadding; ++i) ASSERT_EQ(buffer.Data()[size + i], 0) << size << " " << i;
  }
}

}  // namespace
