/// @file DecompressionStageTest.cc
/// @brief The stage that decompresses an input into the spool on its own thread: every byte in its place, the
/// input's read error handed over with the end, and a stage that is stopped while it waits for room.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "Run/DecompressionStage.h"
#include "Run/InputCutter.h"

using eyet3::run::DecompressionStage;
using eyet3::run::Spool;

namespace {

/// `n` bytes of a known pattern, in reads of at most `chunk`, then a read error (when `error` is not empty).
class PatternSource : public eyet3::eventio::ByteSource {
 public:
  PatternSource(std::size_t n, std::size_t chunk, std::string error) : fN(n), fChunk(chunk), fError(std::move(error)) {}
  long Read(char* dst, std::size_t n, std::string& error) override {
    if (fAt == fN) {
      if (fError.empty()) return 0;
      error = fError;
      return -1;
    }
    n = std::min({n, fChunk, fN - fAt});
    for (std::size_t i = 0; i < n; ++i) dst[i] = Byte(fAt + i);
    fAt += n;
    return static_cast<long>(n);
  }
  static char Byte(std::size_t at) { return static_cast<char>(at * 7 + at / 4096); }

 private:
  std::size_t fN, fChunk, fAt = 0;
  std::string fError;
};

TEST(DecompressionStageTest, EveryByteLandsInItsPlaceAndTheEndComesWithItsReason) {
  struct Case {
    std::size_t bytes, chunk;
    std::string error;
  };
  for (const Case& c : {Case{0, 1, ""}, Case{3 << 20, 4096, ""}, Case{(5 << 20) + 17, 1 << 20, "frame cut short"}}) {
    Spool spool;
    ASSERT_GE(spool.Fd(), 0) << spool.Error();
    const uint64_t base = 100;
    // Room for one block ahead of what was taken: the stage waits for the taker again and again.
    DecompressionStage stage(std::make_unique<PatternSource>(c.bytes, c.chunk, c.error), spool, base, 1);
    bool ended = false;
    std::string inputError, spoolError;
    uint64_t taken = 0;
    while (!ended) {
      pollfd woken{stage.WakeFd(), POLLIN, 0};
      poll(&woken, 1, 1000);
      taken = stage.Take(ended, inputError, spoolError);
    }
    EXPECT_EQ(taken, c.bytes);
    EXPECT_EQ(inputError, c.error);
    EXPECT_EQ(spoolError, "");
    std::string back(c.bytes, '\0');
    ASSERT_EQ(pread(spool.Fd(), back.data(), back.size(), static_cast<off_t>(base)), static_cast<ssize_t>(c.bytes));
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < back.size(); ++i) wrong += back[i] != PatternSource::Byte(i);
    EXPECT_EQ(wrong, 0u) << c.bytes;
  }
}

TEST(DecompressionStageTest, AStageNobodyTakesFromStopsWhenItGoes) {
  Spool spool;
  ASSERT_GE(spool.Fd(), 0) << spool.Error();
  auto stage = std::make_unique<DecompressionStage>(std::make_unique<PatternSource>(64 << 20, 1 << 20, ""), spool, 0,
                                                    uint64_t{2} << 20);
  pollfd woken{stage->WakeFd(), POLLIN, 0};
  EXPECT_EQ(poll(&woken, 1, 5000), 1);
  stage.reset();  // waits for the thread, which waits for room: it must not hang
  struct stat st {};
  ASSERT_EQ(fstat(spool.Fd(), &st), 0);
  EXPECT_LT(st.st_size, 64 << 20);
}

}  // namespace
