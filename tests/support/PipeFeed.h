#pragma once
/// @file PipeFeed.h
/// @brief Bytes fed into a pipe by a thread of their own, in pieces of random sizes and with pauses now and
/// then when asked, for tests of what a reader or a cutter makes of the way a pipe fills.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

namespace eyet3::test {

class PipeFeed {
 public:
  /// Feeds `bytes` (kept alive by the caller) in pieces of 1 to `mostPiece` bytes drawn from `seed`; with
  /// `pauseOneIn` > 0, one piece in that many is followed by a pause of a few milliseconds at most.
  PipeFeed(const std::string& bytes, uint64_t seed, std::size_t mostPiece, unsigned pauseOneIn = 0) {
    if (pipe(fFds) != 0) return;
    fWriter = std::thread([&bytes, seed, mostPiece, pauseOneIn, in = fFds[1]] {
      std::mt19937_64 pieces(seed);
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + pieces() % mostPiece);
        const ssize_t put = write(in, bytes.data() + at, n);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
        if (pauseOneIn && pieces() % pauseOneIn == 0)
          std::this_thread::sleep_for(std::chrono::microseconds(300 + pieces() % 2000));
      }
      close(in);
    });
  }
  /// Reads what the reader left, so that the writer ends, and closes the pipe.
  ~PipeFeed() {
    if (fFds[0] < 0) return;
    char rest[1 << 16];
    while (read(fFds[0], rest, sizeof rest) > 0) {
    }
    fWriter.join();
    close(fFds[0]);
  }
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;

  /// Whether the pipe was made.
  bool Made() const { return fFds[0] >= 0; }
  /// The name a reader opens the pipe's end by.
  std::string Path() const { return "/dev/fd/" + std::to_string(fFds[0]); }

 private:
  int fFds[2] = {-1, -1};
  std::thread fWriter;
};

}  // namespace eyet3::test
