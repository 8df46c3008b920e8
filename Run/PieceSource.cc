/*
 * Gives a reader the prefix bytes first and then the piece's own, taken by pread from a descriptor
 * or in order from a stream. Read advances the position and keeps the line count and checksum as
 * bytes pass. ReadAt finds its bytes by offset and leaves those counts alone. Past the prefix,
 * both go through ReadInput, which enforces the piece's limit.
 */
#include "Run/PieceSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "EventIO/EventStreamLayout.h"

namespace eyet3::run {

PieceSource::~PieceSource() {
  if (fBytes.fOwnsFd && fBytes.fFd >= 0) close(fBytes.fFd);
}

long PieceSource::ReadInput(char* dst, std::size_t n, uint64_t at, std::string& error) const {
  if (at >= fBytes.fLimit) {
    if (fBytes.fEndError.empty()) return 0;
    error = fBytes.fEndError;
    return -1;
  }
  n = static_cast<std::size_t>(std::min<uint64_t>(n, fBytes.fLimit - at));
  // The stream takes no offset, so `at` must be where it already stands; this is why CanReadAt is
  // false with a stream.
  if (fBytes.fStream) return fBytes.fStream->Read(dst, n, error);
  for (;;) {
    const ssize_t got = pread(fBytes.fFd, dst, n, static_cast<off_t>(fBytes.fBase + at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      return -1;
    }
    if (got == 0 && fBytes.fExactLimit) {
      error = "the file ended before its recorded size (was it changed while it was read?)";
      return -1;
    }
    return static_cast<long>(got);
  }
}

long PieceSource::Read(char* dst, std::size_t n, std::string& error) {
  if (fPrefixUsed < fBytes.fPrefix.size()) {
    n = std::min(n, fBytes.fPrefix.size() - fPrefixUsed);
    std::memcpy(dst, fBytes.fPrefix.data() + fPrefixUsed, n);
    fPrefixUsed += n;
    return static_cast<long>(n);
  }
  // The bytes before the piece in the first frame are passed over.
  for (char skipped[4096]; fBytes.fStream && fBytes.fSkip > 0;) {
    const long got = fBytes.fStream->Read(skipped, std::min<uint64_t>(sizeof skipped, fBytes.fSkip), error);
    if (got <= 0) return got < 0 ? got : 0;
    fBytes.fSkip -= static_cast<uint64_t>(got);
  }
  const long got = ReadInput(dst, n, fAt, error);
  if (got <= 0) return got;
  if (fAt < fBytes.fCountEnd) {
    // A read may run past fCountEnd: with fAt 90, fCountEnd 100 and 4096 bytes got, only the first
    // 10 are counted.
    const auto counted =
        static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(got), fBytes.fCountEnd - fAt));
    for (const char* p = dst; (p = static_cast<const char*>(std::memchr(p, '\n', counted - (p - dst)))); ++p) ++fLines;
    if (fBytes.fSum) fCrc = eventio::Crc32Update(fCrc, dst, counted);
  }
  fAt += static_cast<uint64_t>(got);
  return got;
}

long PieceSource::ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& error) {
  const std::size_t prefix = fBytes.fPrefix.size();
  // A request across the prefix's end comes back short: prefix 20, offset 15 and n 100 give 5
  // bytes.
  if (offset < prefix) {
    n = std::min<std::size_t>(n, prefix - static_cast<std::size_t>(offset));
    std::memcpy(dst, fBytes.fPrefix.data() + offset, n);
    return static_cast<long>(n);
  }
  return ReadInput(dst, n, fBytes.fBegin + (offset - prefix), error);
}

bool ReadStreamHeader(eventio::ByteSource& source, std::string& header, std::string& error) {
  using eventio::StreamLayout;
  std::string head(StreamLayout::kMaxFileHeaderSize, '\0');
  std::size_t got = 0;
  // Sources may return short reads, so this repeats until the buffer is full, the end or an error;
  // max keeps a -1 from being added to the unsigned count.
  for (long n = 1; got < head.size() && n > 0; got += static_cast<std::size_t>(std::max<long>(n, 0)))
    n = source.Read(head.data() + got, head.size() - got, error);
  if (got < StreamLayout::kFileHeaderSize) {
    if (error.empty()) error = "the file ends inside its header";
    return false;
  }
  head.resize(std::min<std::size_t>(got, eventio::LoadU32(reinterpret_cast<const unsigned char*>(head.data()) + 12)));
  header = std::move(head);
  return true;
}

}  // namespace eyet3::run
