/*
 * Finds places to cut an input by searching forward from an offset for the next frame header or
 * line break. Both searches read blocks through InputBytes::ReadAt, which rests on the retrying
 * loop in ReadUpTo. Offsets are relative to the input; only the pread call adds the base within
 * the descriptor.
 */
#include "Run/EventStarts.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "EventIO/EventFormat.h"
#include "EventIO/EventStreamLayout.h"

namespace eyet3::run {

namespace {

using eventio::StreamLayout;

constexpr std::size_t kScanChunk = std::size_t{1} << 20;

}  // namespace

std::size_t InputBytes::ReadUpTo(uint64_t at, char* dst, std::size_t n, int& failure) const {
  failure = 0;
  if (at >= fSize) return 0;
  // The clamp keeps reads out of descriptor bytes that lie beyond this input.
  n = static_cast<std::size_t>(std::min<uint64_t>(n, fSize - at));
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fFd, dst + done, n - done, static_cast<off_t>(fBase + at + done));
    // pread may be interrupted or return fewer bytes than asked, so the loop goes on from what has
    // already arrived.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

long InputBytes::ReadAt(uint64_t at, char* dst, std::size_t n, std::string& error) const {
  int failure = 0;
  const std::size_t done = ReadUpTo(at, dst, n, failure);
  // A failure after some bytes were read still gives -1; the partial count is dropped.
  if (failure != 0) {
    error = std::strerror(failure);
    return -1;
  }
  return static_cast<long>(done);
}

bool IsFrameHeader(const unsigned char* header, uint64_t& frame) {
  if (std::memcmp(header, StreamLayout::kSync, sizeof StreamLayout::kSync) != 0) return false;
  // The checksum is compared before the length is used, so sync bytes occurring by chance in event
  // data are unlikely to pass as a header.
  if (eventio::FrameHeaderCrc(header) != eventio::LoadU32(header + 16)) return false;
  const uint64_t length = eventio::LoadU32(header + 8);
  if (length > EventFileLimits::kMaxEventBytes) return false;
  frame = StreamLayout::kFrameHeaderSize + length;
  return true;
}

bool NextFrameStart(const InputBytes& input, uint64_t from, bool ended, uint64_t& start, std::string& error) {
  const std::size_t header = StreamLayout::kFrameHeaderSize;
  std::string buffer(kScanChunk + header, '\0');
  uint64_t at = from;
  while (at < input.fSize) {
    const long got = input.ReadAt(at, buffer.data(), buffer.size(), error);
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < header) break;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    // Headers starting in the first got - header + 1 bytes lie wholly in the buffer; the rest are looked at
    // again from the next read on: every byte is searched at most twice.
    const std::size_t candidates = static_cast<std::size_t>(got) - header + 1;
    for (std::size_t i = 0; i < candidates; ++i) {
      // memchr jumps to the next possible first sync byte, and the full header check runs only
      // there. A rejected hit moves the search on by one byte.
      const void* hit = std::memchr(bytes + i, StreamLayout::kSync[0], candidates - i);
      if (!hit) break;
      i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes);
      uint64_t frame = 0;
      if (IsFrameHeader(bytes + i, frame)) {
        start = at + i;
        return true;
      }
    }
    at += candidates;
  }
  // Here `at` is the first offset not yet ruled out. With 1000 known bytes, a header of H bytes
  // and a search from 0, that is 1001 - H, since a header starting there would lack its last byte.
  // The result never lies before `from`.
  start = ended ? input.fSize : std::max(from, std::min(at, input.fSize));
  return true;
}

// A search that begins on a line's first byte still skips that line: in "ab\ncd", 0 gives 3, and 3
// gives the size, 5. A line break as the last byte also gives the size.
bool NextLineStart(const InputBytes& input, uint64_t from, uint64_t& start, std::string& error) {
  std::string buffer(kScanChunk, '\0');
  for (uint64_t at = from; at < input.fSize;) {
    const long got = input.ReadAt(at, buffer.data(), buffer.size(), error);
    if (got < 0) return false;
    if (got == 0) break;
    if (const void* nl = std::memchr(buffer.data(), '\n', static_cast<std::size_t>(got))) {
      start = at + static_cast<uint64_t>(static_cast<const char*>(nl) - buffer.data()) + 1;
      return true;
    }
    at += static_cast<uint64_t>(got);
  }
  start = input.fSize;
  return true;
}

}  // namespace eyet3::run
