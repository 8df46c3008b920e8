#include "ShardSplit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zlib.h>

#include "EventFormat.h"
#include "EventStreamLayout.h"

namespace eyet3::tool {

namespace {

using eyet3::eventio::LoadU32;
using eyet3::eventio::StreamLayout;

/// First byte of share `k` of `n` over `total` bytes, floor(total * k / n) without overflowing: the remainder's
/// product stays below n * n.
uint64_t ShareStart(uint64_t total, unsigned k, unsigned n) {
  const uint64_t quotient = total / n;
  const uint64_t remainder = total % n;
  return quotient * k + remainder * k / n;
}

bool ReadAt(int fd, uint64_t offset, char* dst, std::size_t n, std::size_t& got, std::string& error) {
  got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, dst + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

constexpr std::size_t kScanChunk = std::size_t{1} << 20;

/// The byte after the first line break at or after `from`, or `size`.
bool NextLineStart(int fd, uint64_t size, uint64_t from, uint64_t& start, std::string& error) {
  std::string buffer(kScanChunk, '\0');
  for (uint64_t at = from; at < size;) {
    std::size_t got = 0;
    if (!ReadAt(fd, at, buffer.data(), static_cast<std::size_t>(std::min<uint64_t>(kScanChunk, size - at)), got, error))
      return false;
    if (got == 0) break;
    if (const void* nl = std::memchr(buffer.data(), '\n', got)) {
      start = at + static_cast<uint64_t>(static_cast<const char*>(nl) - buffer.data()) + 1;
      return true;
    }
    at += got;
  }
  start = size;
  return true;
}

/// Whether the 20 bytes at `p` are a frame header a reader takes: the marker, a matching header checksum and a
/// length it accepts.
bool IsFrameHeader(const unsigned char* p) {
  if (std::memcmp(p, StreamLayout::kSync, sizeof StreamLayout::kSync) != 0) return false;
  if (crc32(0L, p, 16) != LoadU32(p + 16)) return false;
  return LoadU32(p + 8) <= EventFileLimits::kMaxEventBytes;
}

/// The first intact frame header at or after `from`, or `size`.
bool NextFrameStart(int fd, uint64_t size, uint64_t from, uint64_t& start, std::string& error) {
  const std::size_t header = StreamLayout::kFrameHeaderSize;
  std::string buffer(kScanChunk + header, '\0');
  for (uint64_t at = from; at < size;) {
    std::size_t got = 0;
    if (!ReadAt(fd, at, buffer.data(), static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), size - at)), got,
                error))
      return false;
    if (got < header) break;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    // Headers starting in the first got - header + 1 bytes lie wholly in the buffer; the rest are looked at
    // again from the next read on.
    const std::size_t candidates = got - header + 1;
    for (std::size_t i = 0; i < candidates; ++i) {
      const void* hit = std::memchr(bytes + i, StreamLayout::kSync[0], candidates - i);
      if (!hit) break;
      i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes);
      if (IsFrameHeader(bytes + i)) {
        start = at + i;
        return true;
      }
    }
    at += candidates;
  }
  start = size;
  return true;
}

}  // namespace

bool ParseShardId(const std::string& text, ShardId& id, std::string& error) {
  const std::size_t slash = text.find('/');
  const auto number = [](const std::string& digits, unsigned long& value) {
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stoul(digits);
    return true;
  };
  unsigned long k = 0, n = 0;
  if (slash == std::string::npos || !number(text.substr(0, slash), k) || !number(text.substr(slash + 1), n) || n == 0 ||
      k >= n) {
    error = "'" + text + "' is not a shard K/N with 0 <= K < N (for example 0/4)";
    return false;
  }
  id.fIndex = static_cast<unsigned>(k);
  id.fCount = static_cast<unsigned>(n);
  return true;
}

std::vector<ShardPiece> ShardPieces(const std::vector<uint64_t>& sizes, ShardId id) {
  uint64_t total = 0;
  for (uint64_t size : sizes) total += size;
  const uint64_t begin = ShareStart(total, id.fIndex, id.fCount);
  const uint64_t end = ShareStart(total, id.fIndex + 1, id.fCount);
  const bool last = id.fIndex + 1 == id.fCount;
  std::vector<ShardPiece> pieces;
  uint64_t place = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const uint64_t fileEnd = place + sizes[i];
    if (sizes[i] == 0) {
      if ((place >= begin && place < end) || (last && place == total)) pieces.push_back({i, 0, 0});
    } else if (place < end && fileEnd > begin) {
      pieces.push_back({i, std::max(place, begin) - place, std::min(fileEnd, end) - place});
    }
    place = fileEnd;
  }
  return pieces;
}

bool EventStartAtOrAfter(int fd, uint64_t size, uint64_t cut, uint64_t& start, std::string& error) {
  if (cut == 0) {
    start = 0;
    return true;
  }
  if (cut >= size) {
    start = size;
    return true;
  }
  unsigned char head[StreamLayout::kFileHeaderSize] = {};
  std::size_t got = 0;
  if (!ReadAt(fd, 0, reinterpret_cast<char*>(head), sizeof head, got, error)) return false;
  if (got > 0 && head[0] == StreamLayout::kMagic[0]) {
    // Frames start after the file header; a file whose header is cut short holds none.
    if (got < sizeof head) {
      start = size;
      return true;
    }
    const uint64_t headerSize = LoadU32(head + 12);
    return NextFrameStart(fd, size, std::max(cut, headerSize), start, error);
  }
  char before = 0;
  if (!ReadAt(fd, cut - 1, &before, 1, got, error)) return false;
  if (got == 1 && before == '\n') {
    start = cut;
    return true;
  }
  return NextLineStart(fd, size, cut, start, error);
}

}  // namespace eyet3::tool
