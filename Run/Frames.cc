/*
 * Sends a byte string as its 64-bit length in the machine's own byte order, then the bytes,
 * looping over short reads and writes.
 */
#include "Run/Frames.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace eyet3::run {

namespace {

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, data, n);
    // A signal came before any byte moved, so the same call is repeated.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = read(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    // Zero is the end of the stream, even partway through a message.
    if (done <= 0) return false;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

bool SendFrame(int fd, const std::string& bytes) {
  const uint64_t n = bytes.size();
  return WriteAll(fd, reinterpret_cast<const char*>(&n), sizeof n) && WriteAll(fd, bytes.data(), bytes.size());
}

bool ReceiveFrame(int fd, std::string& bytes) {
  uint64_t n = 0;
  if (!ReadAll(fd, reinterpret_cast<char*>(&n), sizeof n)) return false;
  bytes.resize(n);
  return ReadAll(fd, bytes.data(), n);
}

}  // namespace eyet3::run
