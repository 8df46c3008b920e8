#include "InputBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace eyet3::eventio {

namespace {

class FdSource : public ByteSource {
 public:
  FdSource(int fd, bool owned) : fFd(fd), fOwned(owned) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fSize = static_cast<uint64_t>(st.st_size);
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
  uint64_t Size() const override { return fSize; }

 private:
  int fFd;
  bool fOwned;
  uint64_t fSize = 0;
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

bool InputBuffer::ReadChunk(std::size_t atLeast) {
  // Room for at least `atLeast` more bytes, and for reads that grow with the buffer up to a chunk: a small
  // file costs a small buffer, a large one is read in large pieces.
  const std::size_t held = Size();
  const std::size_t room = std::max(atLeast, std::min(kChunk, std::max(kInitial, fCapacity / 2)));
  if (fCapacity - fEnd < room) {
    if (fCapacity - held >= room) {
      if (held) std::memmove(fData.get(), Data(), held);
    } else {
      const std::size_t capacity = std::max(held + room, 2 * fCapacity);
      std::unique_ptr<char[]> grown(new char[capacity + kPadding]());
      if (held) std::memcpy(grown.get(), Data(), held);
      fData = std::move(grown);
      fCapacity = capacity;
    }
    fBase += fBegin;
    fBegin = 0;
    fEnd = held;
  }
  const long got = fSource->Read(fData.get() + fEnd, fCapacity - fEnd, fError);
  if (got < 0) {
    fEof = true;
    return false;
  }
  if (got == 0) fEof = true;
  fEnd += static_cast<std::size_t>(got);
  return true;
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
