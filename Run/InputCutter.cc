#include "Run/InputCutter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "EventIO/CompressedFrames.h"
#include "EventIO/CompressedInput.h"
#include "EventIO/EventReader.h"
#include "EventIO/EventStreamLayout.h"
#include "Run/EventStarts.h"
#include "Run/PieceSource.h"
#include "EventIO/EventStreamReader.h"
#include "EventIO/InputBuffer.h"

namespace eyet3::run {

namespace {

using eyet3::eventio::StreamLayout;

constexpr std::size_t kReadBlock = std::size_t{1} << 20;
// How far a decompression stage goes ahead of the bytes the parent has cut: enough for a few parts more.
constexpr uint64_t kStageAhead = uint64_t{64} << 20;

}  // namespace

namespace {

/// A descriptor read with read(), the first bytes looked at before anything else takes them.
class PeekedFd : public eventio::ByteSource {
 public:
  PeekedFd(int fd, const RunControl& control) : fFd(fd), fControl(control) {}
  /// Reads until `n` bytes are held or the input ends; false on a read error.
  bool Peek(std::size_t n) {
    while (fPeeked.size() < n) {
      char buffer[16];
      const long got = ReadFd(buffer, std::min(sizeof buffer, n - fPeeked.size()));
      if (got < 0) return false;
      if (got == 0) break;
      fPeeked.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  const std::string& Peeked() const { return fPeeked; }
  const std::string& Error() const { return fError; }
  long Read(char* dst, std::size_t n, std::string& error) override {
    if (fPos < fPeeked.size()) {
      n = std::min(n, fPeeked.size() - fPos);
      std::memcpy(dst, fPeeked.data() + fPos, n);
      fPos += n;
      return static_cast<long>(n);
    }
    const long got = ReadFd(dst, n);
    if (got < 0) error = fError;
    return got;
  }

 private:
  long ReadFd(char* dst, std::size_t n) {
    for (;;) {
      const ssize_t got = read(fFd, dst, n);
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR && !fControl.Interrupted()) continue;
      fError = std::strerror(errno);
      return -1;
    }
  }

  int fFd;
  const RunControl& fControl;
  std::string fPeeked;
  std::size_t fPos = 0;
  std::string fError;
};

}  // namespace

/// The spooled bytes of an input as they stand, for the stream reader's check of the file header.
class InputCutter::HeadSource : public eventio::ByteSource {
 public:
  explicit HeadSource(InputCutter& input) : fInput(input) {}
  long Read(char* dst, std::size_t n, std::string&) override {
    const std::size_t got = fInput.ReadAt(fAt, dst, n);
    fAt += got;
    return static_cast<long>(got);
  }

 private:
  InputCutter& fInput;
  uint64_t fAt = 0;
};

namespace {}  // namespace

// ---------------------------------------------------------------------------------------------

Spool::Spool() {
  const char* dir = std::getenv("TMPDIR");
  const std::string where = dir && *dir ? dir : "/tmp";
  fFd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fFd < 0) {
    std::string path = where + "/t3-spool-XXXXXX";
    fFd = mkstemp(path.data());
    if (fFd >= 0) unlink(path.c_str());
  }
  if (fFd < 0) fError = "cannot make a spool file in " + where + ": " + std::strerror(errno);
}

Spool::~Spool() {
  if (fFd >= 0) close(fFd);
}

bool Spool::Write(uint64_t at, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = pwrite(fFd, data, n, static_cast<off_t>(at));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      fError = std::string("cannot write the spool file: ") + std::strerror(errno);
      return false;
    }
    data += done;
    at += static_cast<uint64_t>(done);
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

void Spool::Release(uint64_t upTo) {
  const uint64_t page = 4096;
  upTo -= upTo % page;
  if (upTo <= fReleased) return;
  fallocate(fFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(fReleased),
            static_cast<off_t>(upTo - fReleased));
  fReleased = upTo;
}

// ---------------------------------------------------------------------------------------------

bool InputCutter::NeedsSpool(const std::string& path) {
  if (path == "-") return true;
  struct stat st {};
  // A name that cannot be looked at is opened like a file, which reports why.
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;
  // A compressed file is read once, decompressed into the spool.
  char magic[eventio::kCompressionMagicBytes] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = pread(fd, magic, sizeof magic, 0);
  close(fd);
  if (n <= 0 || eventio::DetectCompression(magic, static_cast<std::size_t>(n)) == EventCompression::kNone) return false;
  // Unless it is made of independent frames that start at events: those are cut where they start.
  std::string error;
  return !eventio::ListCompressedFrames(path, error).Splittable();
}

InputCutter::~InputCutter() {
  if (fFd >= 0 && !fSpool) close(fFd);
  if (fInFd > STDIN_FILENO) close(fInFd);
}

bool InputCutter::Open(const std::string& path, Spool* spool, uint64_t spoolBase, std::string& error) {
  fName = path;
  if (!NeedsSpool(path)) {
    std::unique_ptr<EventReader> reader = EventReader::Open(path, error);
    if (!reader) return false;
    fFormat = reader->Format();
    const bool compressed = reader->Compression() != EventCompression::kNone;
    reader.reset();
    if (compressed) return OpenFrames(path, error);
    fFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fFd < 0 || fstat(fFd, &st) != 0) {
      error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    fSize = static_cast<uint64_t>(st.st_size);
    fEnded = true;
  } else {
    fSpool = spool;
    fBase = spoolBase;
    fFd = spool->Fd();
    if (!OpenSpooled(path, error)) return false;
  }
  if (fFormat == EventFormat::kEventStream && fFd >= 0) {
    // The reader has checked the header; its size is in bytes 12 to 15.
    unsigned char size[4] = {};
    ReadAt(12, reinterpret_cast<char*>(size), 4);
    fHeader.resize(eventio::LoadU32(size));
    fHeader.resize(ReadAt(0, fHeader.data(), fHeader.size()));
    fPos = fHeader.size();
  }
  // A compressed file is decompressed on a thread of its own from here on, at its own speed, while the parent
  // hands out what is there (a pipe is read as it comes, in the parent's loop).
  struct stat st {};
  if (fSpool && fCompression != EventCompression::kNone && !fEnded && fstat(fInFd, &st) == 0 && S_ISREG(st.st_mode)) {
    fStageBase = fSize;
    fStage = std::make_unique<DecompressionStage>(std::move(fSource), *fSpool, fBase + fSize, kStageAhead);
  }
  return true;
}

void InputCutter::Restrict(uint64_t begin, uint64_t end) {
  fSize = std::min(fSize, end);
  fPos = std::min(std::max(fPos, begin), fSize);
}

bool InputCutter::OpenFrames(const std::string& path, std::string& error) {
  fFrames = eventio::ListCompressedFrames(path, error);
  if (!fFrames.Splittable()) {
    if (error.empty()) error = path + ": " + fFrames.fNotSplittable;
    return false;
  }
  fSize = fFrames.DecompressedSize();
  fEnded = true;
  if (fFormat == EventFormat::kEventStream) {
    // The file header lies in the first frame; the reader has checked it, its size is in bytes 12 to 15.
    std::unique_ptr<eventio::ByteSource> first = eventio::OpenFrameRange(path, fFrames, 0, 1, error);
    if (!first) return false;
    if (!ReadStreamHeader(*first, fHeader, error)) {
      error = path + ": read error: " + error;
      return false;
    }
    fPos = fHeader.size();
  }
  return true;
}

InputCutter::Cut InputCutter::CutAtFrames(uint64_t bytes, PartJob& job) {
  if (fPos >= fSize) {
    if (fCutAny || fFormat != EventFormat::kEventStream) return kDone;
    // A stream without events: its reader still has its end of file to judge (a missing end marker).
    FillJob(fPos, fPos, job);
    return kPart;
  }
  // The first frame that starts at or past the target ends the part: frames start at events.
  const uint64_t target = fPos + std::max<uint64_t>(bytes, 1);
  uint64_t end = fSize;
  for (const eventio::CompressedFrame& frame : fFrames.fFrames) {
    if (frame.fOutOffset > fPos && frame.fOutOffset >= target) {
      end = frame.fOutOffset;
      break;
    }
  }
  FillJob(end, fFormat == EventFormat::kEventStream ? fSize : end, job);
  return kPart;
}

bool InputCutter::OpenSpooled(const std::string& path, std::string& error) {
  // Opened and told apart as the readers do it, with their messages; the bytes read go to the spool.
  if (path == "-") {
    fInFd = STDIN_FILENO;
  } else {
    fInFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fInFd < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (fstat(fInFd, &st) == 0 && S_ISDIR(st.st_mode)) {
      error = path + ": is a directory";
      return false;
    }
  }
  // A compressed input goes into the spool decompressed: offsets count decompressed bytes, as one reader's do.
  auto raw = std::make_unique<PeekedFd>(fInFd, fControl);
  if (!raw->Peek(eventio::kCompressionMagicBytes)) {
    error = path + ": read error: " + raw->Error();
    return false;
  }
  fCompression = eventio::DetectCompression(raw->Peeked().data(), raw->Peeked().size());
  if (fCompression != EventCompression::kNone) {
    eventio::InputBuffer compressed(std::move(raw));
    compressed.Fill(eventio::kCompressionMagicBytes);
    fSource = eventio::MakeDecompressingSource(std::move(compressed), fCompression);
  } else {
    fSource = std::move(raw);
  }
  const auto firstByte = [this]() {
    char c = 0;
    ReadAt(0, &c, 1);
    return static_cast<unsigned char>(c);
  };
  while (fSize < 1 && ReadMore()) {
  }
  if (!fError.empty() || (fSize < 1 && !fInputError.empty())) {
    error = path + ": read error: " + (fError.empty() ? fInputError : fError);
    return false;
  }
  if (fSize > 0 && firstByte() == StreamLayout::kMagic[0]) {
    fFormat = EventFormat::kEventStream;
    while (!fEnded && fSize < StreamLayout::kMaxFileHeaderSize && ReadMore()) {
    }
    // The stream reader checks the header, on the bytes there are, with its own messages.
    auto source = std::make_unique<HeadSource>(*this);
    return eventio::EventStreamReader::Create(eventio::InputBuffer(std::move(source)), path, error) != nullptr;
  }
  fFormat = EventFormat::kJsonLines;
  // JSON Lines: the first byte that is not white space opens an object.
  for (uint64_t at = 0;; ++at) {
    while (at >= fSize && !fEnded && ReadMore()) {
    }
    if (at >= fSize || at > EventFileLimits::kMaxEventBytes) return true;
    char c = 0;
    ReadAt(at, &c, 1);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '{') return true;
    error =
        path + ": not an event file: it starts neither with '{' (JSON Lines) nor with the event stream's magic number";
    return false;
  }
}

bool InputCutter::ReadMore() {
  if (fStage && !fEnded) {
    bool ended = false;
    std::string spoolError;
    const uint64_t size = fStageBase + fStage->Take(ended, fInputError, spoolError);
    const bool more = size > fSize;
    fSize = size;
    if (!ended) return true;
    // The last bytes and the end come together: the end is known at once (nothing will wake the parent again).
    fEnded = true;
    fError = spoolError;
    return more && spoolError.empty();
  }
  if (fEnded || !fSource) return false;
  fReadBuffer.resize(kReadBlock);
  // A read error of the input itself is its reader's to report, where it meets it: the last part ends there.
  const long n = fSource->Read(fReadBuffer.data(), fReadBuffer.size(), fInputError);
  if (n > 0 && fSpool->Write(fBase + fSize, fReadBuffer.data(), static_cast<std::size_t>(n))) {
    fSize += static_cast<uint64_t>(n);
    return true;
  }
  if (n > 0) fError = fSpool->Error();
  fEnded = true;
  return false;
}

bool InputCutter::Stalled() const {
  if (fStage) {
    pollfd woken{fStage->WakeFd(), POLLIN, 0};
    return !fEnded && poll(&woken, 1, 0) == 0;
  }
  // A decompressor may hold bytes while its pipe has none: a compressed input is read as it comes.
  if (fEnded || fInFd < 0 || fCompression != EventCompression::kNone) return false;
  pollfd ready{fInFd, POLLIN, 0};
  return poll(&ready, 1, 0) == 0;
}

bool InputCutter::CutAtKnownEnd(PartJob& job) {
  // A stalled pipe: the part ends where its bytes let the one-process reader's walk be sure of itself. What
  // was looked at for the same part before is not looked at again.
  KnownEnd& known = fKnown;
  KnownEndFromHere();
  if (fFormat == EventFormat::kJsonLines) {
    std::string window(kReadBlock, '\0');
    while (known.fScanned < fSize) {
      const std::size_t n = ReadAt(known.fScanned, window.data(), window.size());
      if (n == 0) break;
      fLineBytesSearched += n;
      const void* nl = memrchr(window.data(), '\n', n);
      if (nl) known.fEnd = known.fScanned + static_cast<uint64_t>(static_cast<const char*>(nl) - window.data()) + 1;
      known.fScanned += n;
    }
  } else {
    // Whole frames whose checksums hold: the walk goes from one to the next whatever follows.
    std::string frameBytes;
    for (uint64_t frame = 0; FrameAt(known.fEnd, frame) && known.fEnd + frame <= fSize;) {
      frameBytes.resize(frame);
      ReadAt(known.fEnd, frameBytes.data(), frame);
      const auto* p = reinterpret_cast<const unsigned char*>(frameBytes.data());
      if (eventio::Crc32(p + StreamLayout::kFrameHeaderSize, frame - StreamLayout::kFrameHeaderSize) !=
          eventio::LoadU32(p + 12))
        break;
      known.fEnd += frame;
    }
  }
  if (known.fEnd <= fPos) return false;
  FillJob(known.fEnd, known.fEnd, job);
  return true;
}

void InputCutter::KnownEndFromHere() {
  KnownEnd& known = fKnown;
  if (known.fFor == fPos) return;
  // A part cut inside the bytes looked at for the one before: the last line end among them is still the
  // last one after the new start, if it lies after it; else none of them after the start holds one.
  const bool carried = fFormat == EventFormat::kJsonLines && known.fFor <= fPos && fPos <= known.fScanned;
  known = carried ? KnownEnd{fPos, known.fScanned, std::max(known.fEnd, fPos)} : KnownEnd{fPos, fPos, fPos};
}

void InputCutter::FillJob(uint64_t end, uint64_t limit, PartJob& job) {
  job.fSource = fSpool ? PartJob::kSpool : fFrames.Splittable() ? PartJob::kFrames : PartJob::kFile;
  job.fPath = fName;
  job.fFormat = fFormat;
  job.fHeader = fHeader;
  job.fBase = fBase;
  job.fBegin = fPos;
  job.fEnd = end;
  job.fLimit = limit;
  job.fAtEnd = fEnded && end >= fSize;
  if (job.fAtEnd || limit >= fSize) job.fEndError = fEnded ? fInputError : std::string();
  fPos = end;
  fCutAny = true;
}

std::size_t InputCutter::ReadAt(uint64_t at, char* dst, std::size_t n) {
  int failure = 0;  // a read error ends the bytes read, as the end does
  return InputBytes{fFd, fBase, fSize}.ReadUpTo(at, dst, n, failure);
}

bool InputCutter::FrameAt(uint64_t at, uint64_t& frame) {
  unsigned char p[StreamLayout::kFrameHeaderSize];
  if (ReadAt(at, reinterpret_cast<char*>(p), sizeof p) < sizeof p) return false;
  return IsFrameHeader(p, frame);
}

uint64_t InputCutter::NextFrame(uint64_t from) {
  uint64_t start = fSize;
  std::string error;
  if (!NextFrameStart(InputBytes{fFd, fBase, fSize}, from, fEnded, start, error)) return fSize;
  return start;
}

InputCutter::Cut InputCutter::Next(uint64_t bytes, PartJob& job) {
  if (fFrames.Splittable()) return CutAtFrames(bytes, job);
  const Cut cut = CutAhead(bytes, job);
  // A pipe that pauses gives a shorter part; a decompression stage that is behind is waited for.
  if (cut == kNeedData && !fStage && Stalled() && CutAtKnownEnd(job)) return kPart;
  return cut;
}

InputCutter::Cut InputCutter::CutAhead(uint64_t bytes, PartJob& job) {
  if (fPos >= fSize && fEnded && !fCutAny && fFormat == EventFormat::kEventStream) {
    // A stream without frames: its reader still has its end of file to judge (a missing end marker).
    FillJob(fPos, fPos, job);
    return kPart;
  }
  if (fPos >= fSize) return fEnded ? kDone : kNeedData;
  const uint64_t target = fPos + std::max<uint64_t>(bytes, 1);
  // Where the search for this part's end stands: a part that waits for more bytes of a pipe goes on from
  // there, so that no byte is searched twice however slowly the pipe fills.
  Scan& scan = fScan;
  if (scan.fFor != fPos) {
    scan = Scan{fPos, fFormat == EventFormat::kJsonLines ? target - 1 : fPos, false, 0};
    if (fFormat == EventFormat::kJsonLines) {
      // Bytes the search of a stalled pipe's known end has looked at hold no line end after its last one:
      // the search ahead starts past them.
      KnownEndFromHere();
      if (fKnown.fEnd <= scan.fAt) scan.fAt = std::max(scan.fAt, fKnown.fScanned);
    }
  }
  if (!scan.fFound && fFormat == EventFormat::kJsonLines) {
    // The part ends after the first line end at or past the target: a line never spans two parts.
    if (target < fSize) {
      std::string window(kReadBlock, '\0');
      while (scan.fAt < fSize && !scan.fFound) {
        const std::size_t n = ReadAt(scan.fAt, window.data(), window.size());
        if (n == 0) break;
        const std::size_t nl = std::string_view(window.data(), n).find('\n');
        if (nl != std::string_view::npos) {
          fLineBytesSearched += nl + 1;
          scan.fEnd = scan.fAt + nl + 1;
          scan.fFound = true;
        } else {
          fLineBytesSearched += n;
          scan.fAt += n;
        }
      }
      if (!scan.fFound && !fEnded) return kNeedData;
      if (!scan.fFound) scan.fEnd = fSize;
    } else if (!fEnded) {
      return kNeedData;
    } else {
      scan.fEnd = fSize;
    }
    scan.fFound = true;
  } else if (!scan.fFound) {
    // Frame by frame from a place the whole-file walk passes, by the frames' lengths, to the first frame
    // header the reader would take at or past the target. A damaged stretch is crossed to its next frame
    // header; where the walk truly goes there is the workers' to find and the parent's to check.
    uint64_t& p = scan.fAt;
    for (;;) {
      if (p >= fSize) {
        if (!fEnded) return kNeedData;
        scan.fEnd = fSize;
        break;
      }
      uint64_t frame = 0;
      const bool valid = FrameAt(p, frame);
      if (!valid && p + StreamLayout::kFrameHeaderSize > fSize && !fEnded) return kNeedData;
      if (valid && p > fPos && p >= target) {
        scan.fEnd = p;
        break;
      }
      p = valid ? p + frame : NextFrame(p + 1);
    }
    scan.fFound = true;
  }
  const uint64_t end = scan.fEnd;
  // A spooled stream's part is handed out once the spool holds all that its reader may look at.
  if (fFormat == EventFormat::kEventStream && !fEnded &&
      end + EventFileLimits::kMaxEventBytes + 2 * StreamLayout::kFrameHeaderSize > fSize)
    return kNeedData;
  // A damaged frame near the end may be judged by bytes past it: an event stream's part may read on.
  FillJob(end, fFormat == EventFormat::kEventStream ? fSize : end, job);
  return kPart;
}

}  // namespace eyet3::run
