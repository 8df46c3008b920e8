#include "Run/PieceReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "EventIO/CompressedInput.h"
#include "EventIO/EventStreamLayout.h"
#include "EventIO/EventStreamReader.h"
#include "EventIO/InputBuffer.h"
#include "EventIO/JsonLinesReader.h"
#include "Run/PieceSource.h"
#include "Run/ShardSplit.h"

namespace eyet3::run {

using eyet3::eventio::ByteSource;
using eyet3::eventio::InputBuffer;
using eyet3::eventio::StreamLayout;

namespace {

/// A file descriptor closed with its owner.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

uint32_t Crc(uint32_t crc, const char* data, std::size_t n) { return eventio::Crc32Update(crc, data, n); }

}  // namespace

PieceReader::~PieceReader() = default;

std::unique_ptr<PieceReader> PieceReader::Open(const std::string& path, uint64_t cutBegin, uint64_t cutEnd,
                                               std::string& error) {
  error.clear();
  FileDescriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) {
    // The whole file's reader says why, from the piece that starts the file.
    if (cutBegin == 0) EventReader::Open(path, error);
    return nullptr;
  }
  const off_t size = ::lseek(file.fd, 0, SEEK_END);
  if (size < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto piece = std::unique_ptr<PieceReader>(new PieceReader());
  piece->fFileSize = static_cast<uint64_t>(size);
  PieceCounts& counts = piece->fCounts;
  char magic[eventio::kCompressionMagicBytes] = {};
  const ssize_t magicBytes = pread(file.fd, magic, sizeof magic, 0);
  piece->fCompressed = magicBytes > 0 && eventio::DetectCompression(magic, static_cast<std::size_t>(magicBytes)) !=
                                             EventCompression::kNone;
  std::string scanError;
  if (piece->fCompressed) {
    if (!piece->PlaceInFrames(path, file.fd, cutBegin, cutEnd, error)) return nullptr;
  } else if (!EventStartAtOrAfter(file.fd, static_cast<uint64_t>(size), cutBegin, counts.fBegin, scanError) ||
             !EventStartAtOrAfter(file.fd, static_cast<uint64_t>(size), cutEnd, counts.fEnd, scanError)) {
    error = path + ": read error: " + scanError;
    return nullptr;
  }
  // The piece's bytes from `from` on, after `prefix`: the readers start on a buffer that holds bytes, as
  // the whole file's readers do.
  const auto bufferOver = [&](std::string prefix, uint64_t from) -> std::optional<InputBuffer> {
    PieceBytes bytes;
    bytes.fFd = file.fd;
    bytes.fOwnsFd = true;
    bytes.fPrefix = std::move(prefix);
    bytes.fBegin = from;
    bytes.fCountEnd = bytes.fLimit = counts.fEnd;
    bytes.fExactLimit = true;
    bytes.fSum = !piece->fCompressed;
    if (piece->fCompressed && piece->fFirstFrame < piece->fEndFrame) {
      // Only the piece's own frames are decompressed: its end is a frame's end.
      bytes.fStream = eventio::OpenFrameRange(path, piece->fFrames, piece->fFirstFrame, piece->fEndFrame, error);
      if (!bytes.fStream) return std::nullopt;
    }
    auto source = std::make_unique<PieceSource>(std::move(bytes));
    file.fd = -1;
    piece->fSource = source.get();
    InputBuffer buffer(std::move(source));
    if (!buffer.Fill(1)) {
      error = path + ": read error: " + buffer.Error();
      return std::nullopt;
    }
    return buffer;
  };
  if (counts.fBegin == 0) {
    // The first piece is read as the whole file is, up to the next piece.
    std::optional<InputBuffer> buffer = bufferOver(std::string(), 0);
    if (!buffer) return nullptr;
    // The whole file's reader decides the form and reports a file it refuses.
    std::unique_ptr<EventReader> whole = EventReader::Open(path, error);
    if (!whole) return nullptr;
    if (whole->Format() == EventFormat::kEventStream)
      piece->fReader = eyet3::eventio::EventStreamReader::Create(std::move(*buffer), path, error);
    else
      piece->fReader = std::make_unique<eyet3::eventio::JsonLinesReader>(std::move(*buffer), path);
    if (!piece->fReader) return nullptr;
    return piece;
  }
  // A later piece: only a file the whole file's reader takes has events in it.
  std::string ignored;
  std::unique_ptr<EventReader> whole = EventReader::Open(path, ignored);
  if (!whole) return nullptr;
  std::string prefix;
  if (whole->Format() == EventFormat::kEventStream) {
    // The stream's own file header, so that the piece reads as a stream of its own.
    if (piece->fCompressed) {
      const std::unique_ptr<ByteSource> first = eventio::OpenFrameRange(path, piece->fFrames, 0, 1, ignored);
      if (!first || !ReadStreamHeader(*first, prefix, ignored)) return nullptr;
    } else {
      unsigned char head[StreamLayout::kFileHeaderSize];
      if (pread(file.fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return nullptr;
      prefix.resize(eyet3::eventio::LoadU32(head + 12));
      if (pread(file.fd, prefix.data(), prefix.size(), 0) != static_cast<ssize_t>(prefix.size())) return nullptr;
    }
  }
  piece->fPrefix = prefix.size();
  const bool stream = whole->Format() == EventFormat::kEventStream;
  std::optional<InputBuffer> buffer = bufferOver(std::move(prefix), counts.fBegin);
  if (!buffer) return nullptr;
  if (stream) {
    piece->fReader = eyet3::eventio::EventStreamReader::Create(std::move(*buffer), path, error);
    if (!piece->fReader) {
      error.clear();
      return nullptr;
    }
  } else {
    // No look at the first bytes: the piece may start with a damaged line, which is that event's fault only.
    piece->fReader = std::make_unique<eyet3::eventio::JsonLinesReader>(std::move(*buffer), path);
  }
  return piece;
}

bool PieceReader::PlaceInFrames(const std::string& path, int fd, uint64_t cutBegin, uint64_t cutEnd,
                                std::string& error) {
  fFrames = eventio::ListCompressedFrames(path, error);
  if (!fFrames.Splittable()) {
    if (error.empty()) error = path + ": cannot be cut into pieces: " + fFrames.fNotSplittable;
    return false;
  }
  // The piece holds the frames that start in [cutBegin, cutEnd); the last piece also the index after them.
  const std::vector<eventio::CompressedFrame>& frames = fFrames.fFrames;
  const auto firstAtOrAfter = [&frames](uint64_t cut) {
    if (cut == 0) return std::size_t{0};
    const auto at = std::lower_bound(frames.begin(), frames.end(), cut,
                                     [](const eventio::CompressedFrame& f, uint64_t c) { return f.fOffset < c; });
    return static_cast<std::size_t>(at - frames.begin());
  };
  fFirstFrame = firstAtOrAfter(cutBegin);
  fEndFrame = std::max(fFirstFrame, firstAtOrAfter(cutEnd));
  const uint64_t stored = fFileSize;
  const auto storedAt = [&](std::size_t i) { return i == 0 ? 0 : i < frames.size() ? frames[i].fOffset : stored; };
  const auto eventsAt = [&](std::size_t i) {
    return i < frames.size() ? frames[i].fOutOffset : fFrames.DecompressedSize();
  };
  fCounts.fStoredBegin = storedAt(fFirstFrame);
  fCounts.fStoredEnd = storedAt(fEndFrame);
  fCounts.fBegin = eventsAt(fFirstFrame);
  fCounts.fEnd = eventsAt(fEndFrame);
  fFileSize = fFrames.DecompressedSize();
  // The stored bytes' checksum, for the whole file's that the merge joins.
  uint32_t crc = 0;
  std::string block(std::size_t{1} << 20, '\0');
  for (uint64_t at = fCounts.fStoredBegin; at < fCounts.fStoredEnd;) {
    const ssize_t got =
        pread(fd, block.data(), std::min<uint64_t>(block.size(), fCounts.fStoredEnd - at), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = path + ": read error: " + (got < 0 ? std::strerror(errno) : "the file ended before its index said");
      return false;
    }
    crc = Crc(crc, block.data(), static_cast<std::size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  fCounts.fCrc32 = crc;
  return true;
}

void PieceReader::SetErrorHandler(EventReader::ErrorHandler handler) {
  fReader->SetErrorHandler([this, handler = std::move(handler)](const ReadError& error) {
    // A whole file's reader finds an event cut short only at the file's end; before it, the piece's end did.
    if (fCounts.fEnd < fFileSize && error.fMessage.rfind("truncated event", 0) == 0) fCutInsideEvent = true;
    if (handler) handler(error);
  });
}

PieceCounts PieceReader::Counts() const {
  PieceCounts counts = fCounts;
  counts.fIndices = fReader->EventsRead() + fReader->EventsSkipped();
  counts.fLines = fSource->Lines();
  if (!fCompressed) {
    counts.fCrc32 = fSource->Crc32();
    counts.fStoredBegin = counts.fBegin;
    counts.fStoredEnd = counts.fEnd;
  }
  counts.fComplete = fSource->CountedAll();
  counts.fCutInsideEvent = fCutInsideEvent;
  return counts;
}

bool FileCrc32(const std::string& path, uint32_t& crc, std::string& error) {
  FileDescriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string buffer(std::size_t{1} << 20, '\0');
  crc = 0;
  for (;;) {
    const ssize_t r = ::read(file.fd, buffer.data(), buffer.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    if (r == 0) return true;
    crc = Crc(crc, buffer.data(), static_cast<std::size_t>(r));
  }
}

}  // namespace eyet3::run
