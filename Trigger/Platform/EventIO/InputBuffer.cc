#include "InputBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace eyet3::eventio {

namespace {

class FdSource : public ByteSource {
 public:
  FdSource(int fd, bool owned) : fFd(fd), fOwned(owned) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      fSize = static_cast<uint64_t>(st.st_size);
      // Offsets count from where reading starts (standard input may have been read from before).
      const off_t at = lseek(fd, 0, SEEK_CUR);
      fRegular = at >= 0;
      fStart = at > 0 ? static_cast<uint64_t>(at) : 0;
    }
  }
  ~FdSource() override {
    if (fOwned) close(fFd);
  }
  long Read(char* dst, std::size_t n, std::string& error) override {
    for (;;) {
      const ssize_t got = read(fFd, dst, n);
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return -1;
    }
  }
  uint64_t Size() const override { return fSize > fStart ? fSize - fStart : 0; }
  bool CanReadAt() const override { return fRegular; }
  long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& error) override {
    for (;;) {
      const ssize_t got = pread(fFd, dst, n, static_cast<off_t>(fStart + offset));
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return -1;
    }
  }

 private:
  int fFd;
  bool fOwned;
  uint64_t fSize = 0;
  bool fRegular = false;
  uint64_t fStart = 0;  // the file offset reading started at
};

class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : fIn(in) {}
  long Read(char* dst, std::size_t n, std::string& error) override {
    if (fIn.good()) {
      fIn.read(dst, static_cast<std::streamsize>(n));
      // Bytes read before a failure are handed out first; the failure shows on the next call.
      if (fIn.gcount() > 0) return static_cast<long>(fIn.gcount());
    }
    if (fIn.bad()) {
      error = "the stream cannot be read";
      return -1;
    }
    return 0;
  }

 private:
  std::istream& fIn;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string& error) {
  if (path == "-") return std::make_unique<FdSource>(0, false);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    error = path + ": is a directory";
    return nullptr;
  }
  return std::make_unique<FdSource>(fd, true);
}

std::unique_ptr<ByteSource> MakeStreamSource(std::istream& in) { return std::make_unique<StreamSource>(in); }

InputBuffer::InputBuffer(std::unique_ptr<ByteSource> source) : fSource(std::move(source)) {}

namespace {

// Buffers of a megabyte and more are mapped pages, so that growing one remaps it instead of copying it
// next to the old copy.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

void Release(char* data, std::size_t allocated) {
  if (!data) return;
  if (allocated >= kMapFrom)
    munmap(data, allocated);
  else
    std::free(data);
}

}  // namespace

InputBuffer::~InputBuffer() { Release(fData, fAllocated); }

InputBuffer::InputBuffer(InputBuffer&& other) noexcept
    : fSource(std::move(other.fSource)),
      fData(other.fData),
      fAllocated(other.fAllocated),
      fCapacity(other.fCapacity),
      fBegin(other.fBegin),
      fEnd(other.fEnd),
      fBase(other.fBase),
      fEof(other.fEof),
      fError(std::move(other.fError)),
      fCost(other.fCost),
      fPopulated(other.fPopulated) {
  other.fData = nullptr;
  other.fPopulated = 0;
  other.fAllocated = other.fCapacity = other.fBegin = other.fEnd = 0;
}

void InputBuffer::Resize(std::size_t capacity) {
  std::size_t allocated = capacity + kPadding;
  char* data = nullptr;
  if (allocated >= kMapFrom) {
    const std::size_t page = 4096;
    allocated = (allocated + page - 1) / page * page;
    void* p;
    if (fAllocated >= kMapFrom)
      p = mremap(fData, fAllocated, allocated, MREMAP_MAYMOVE);
    else {
      p = mmap(nullptr, allocated, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      fPopulated = 0;
    }
    if (p == MAP_FAILED) throw std::bad_alloc();
    data = static_cast<char*>(p);
    if (fAllocated < kMapFrom && fData) {
      std::memcpy(data, fData, fEnd);
      std::free(fData);
    }
  } else {
    data = static_cast<char*>(std::realloc(fData, allocated));
    if (!data) throw std::bad_alloc();
    // Bytes past the held ones read as zeros until the source fills them (mapped pages already do).
    std::memset(data + fEnd, 0, allocated - fEnd);
  }
  fData = data;
  fAllocated = allocated;
  fCapacity = allocated - kPadding;
  ++fCost.fGrowths;
  if (allocated > fCost.fPeakBytes) fCost.fPeakBytes = allocated;
}

bool InputBuffer::ReadChunk(std::size_t atLeast) {
  // Room for at least `atLeast` more bytes, and for reads that grow with the buffer up to a chunk: a small
  // file costs a small buffer, a large one is read in large pieces.
  // A large want (a frame's claimed length) is met in steps that grow with what has come in, so that
  // the buffer follows the bytes the source really has, not what a damaged header claims.
  const std::size_t held = Size();
  const std::size_t room =
      std::max(std::min(atLeast, std::max(kChunk, held / 2)), std::min(kChunk, std::max(kInitial, fCapacity / 2)));
  if (fCapacity - fEnd < room) {
    // Held bytes move to the front only when as many as half of them have been consumed since, so that
    // a window sliding over a long stretch moves each byte a bounded number of times.
    const bool compact = fBegin > 0 && fCapacity - held >= room && (fBegin >= held / 2 || held <= kChunk);
    if (fBegin > 0 && (compact || fCapacity - held < room)) {
      if (held) std::memmove(fData, Data(), held);
      fCost.fBytesMoved += held;
      fBase += fBegin;
      fBegin = 0;
      fEnd = held;
    }
    if (fCapacity - fEnd < room) Resize(std::max(fEnd + room, held + held / 2 + std::min(room, kChunk)));
  }
  Populate();
  const long got = fSource->Read(fData + fEnd, fCapacity - fEnd, fError);
  if (got < 0) {
    fEof = true;
    return false;
  }
  if (got == 0) fEof = true;
  fEnd += static_cast<std::size_t>(got);
  return true;
}

void InputBuffer::Populate() {
#ifdef MADV_POPULATE_WRITE
  // The pages of a mapped buffer that the next read fills (a regular file says how many bytes are still
  // to come) are faulted in by one call instead of one fault each: a frame of 32 MiB costs 8192
  // faults otherwise. Pages the file will not fill are
  // left alone, so that the resident memory stays what the bytes read need.
  const uint64_t size = fSource->Size(), at = fBase + fEnd;
  if (fAllocated < kMapFrom || size <= at) return;
  constexpr std::size_t kPage = 4096;
  const std::size_t to = std::min(
      fAllocated,
      (fEnd + static_cast<std::size_t>(std::min<uint64_t>(fCapacity - fEnd, size - at)) + kPage - 1) / kPage * kPage);
  const std::size_t from = std::max(fPopulated, fEnd / kPage * kPage);
  if (to <= from) return;
  madvise(fData + from, to - from, MADV_POPULATE_WRITE);  // a hint: on failure the read faults them in
  fPopulated = to;
#endif
}

bool InputBuffer::Fill(std::size_t want) {
  while (Size() < want && !fEof)
    if (!ReadChunk(want - Size())) return false;
  return true;
}

bool InputBuffer::More() {
  const std::size_t before = Size();
  while (Size() == before && !fEof)
    if (!ReadChunk(1)) return false;
  return true;
}

}  // namespace eyet3::eventio
