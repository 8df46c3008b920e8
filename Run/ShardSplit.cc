/*
 * Cuts the inputs, laid end to end, into N byte shares and moves a cut forward to where an event
 * starts. ShardPieces works from the sizes alone, while EventStartAtOrAfter reads the file. Its
 * result depends only on the file and the cut, so the share ending at a cut and the one beginning
 * there get the same boundary.
 */
#include "Run/ShardSplit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Run/EventStarts.h"
#include "EventIO/EventStreamLayout.h"

namespace eyet3::run {

namespace {

using eyet3::eventio::LoadU32;
using eyet3::eventio::StreamLayout;

/// First byte of share `k` of `n` over `total` bytes, floor(total * k / n) without overflowing: the remainder's
/// product stays below n * n.
uint64_t ShareStart(uint64_t total, unsigned k, unsigned n) {
  // For total 10 and n 4, share 3 starts at 2 * 3 + 2 * 3 / 4 = 7, and k = n gives the total
  // itself.
  const uint64_t quotient = total / n;
  const uint64_t remainder = total % n;
  return quotient * k + remainder * k / n;
}

}  // namespace

bool ParseShardId(const std::string& text, ShardId& id, std::string& error) {
  const std::size_t slash = text.find('/');
  const auto number = [](const std::string& digits, unsigned long& value) {
    // At most six digits keep stoul within range; a second slash fails the digit test.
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
      // An empty file goes to the share that holds its place. At the very end no share does, so
      // the last one takes it.
      if ((place >= begin && place < end) || (last && place == total)) pieces.push_back({i, 0, 0});
    } else if (place < end && fileEnd > begin) {
      // Offsets count from the file's own start: with sizes 6 and 4 and two shares, share 1 gets
      // [5, 6) of the first file and [0, 4) of the second.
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
  const InputBytes input{fd, 0, size};
  unsigned char head[StreamLayout::kFileHeaderSize] = {};
  const long got = input.ReadAt(0, reinterpret_cast<char*>(head), sizeof head, error);
  if (got < 0) return false;
  if (got > 0 && head[0] == StreamLayout::kMagic[0]) {
    // Frames start after the file header; a file whose header is cut short holds none.
    if (static_cast<std::size_t>(got) < sizeof head) {
      start = size;
      return true;
    }
    const uint64_t headerSize = LoadU32(head + 12);
    // A cut inside the file header is moved to the header's end, where frames can begin.
    return NextFrameStart(input, std::max(cut, headerSize), true, start, error);
  }
  char before = 0;
  const long one = input.ReadAt(cut - 1, &before, 1, error);
  if (one < 0) return false;
  // A line break just before the cut means that a line already starts there, so the cut stays.
  if (one == 1 && before == '\n') {
    start = cut;
    return true;
  }
  return NextLineStart(input, cut, start, error);
}

}  // namespace eyet3::run
