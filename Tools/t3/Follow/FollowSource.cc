/*
 * Reads a file that is still growing, so that reaching its end means waiting. Read keeps its own
 * offset and leaves the work to ReadAt, which tries again until bytes come or Ended records a
 * reason in the shared FollowState. Once a reason is set it stays, and a read that finds no bytes
 * returns 0 at once.
 */
#include "t3/Follow/FollowSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace eyet3::tool {

std::unique_ptr<FollowSource> FollowSource::Open(const std::string& path, FollowWait& wait,
                                                 std::shared_ptr<FollowState> state, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + ": not a regular file: only a file on disk can be followed as it grows";
    return nullptr;
  }
  // From here the source owns the descriptor and closes it.
  std::unique_ptr<FollowSource> source(new FollowSource(fd, path, wait, std::move(state)));
  source->fDevice = st.st_dev;
  source->fInode = st.st_ino;
  return source;
}

FollowSource::~FollowSource() { ::close(fFd); }

long FollowSource::Read(char* dst, std::size_t n, std::string& error) {
  const long got = ReadAt(dst, n, fAt, error);
  if (got > 0) fAt += static_cast<uint64_t>(got);
  return got;
}

uint64_t FollowSource::Size() const {
  struct stat st {};
  return ::fstat(fFd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

long FollowSource::ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& error) {
  for (;;) {
    const ssize_t got = ::pread(fFd, dst, n, static_cast<off_t>(offset));
    if (got > 0) {
      // The furthest byte handed out, which a read at a lower offset must not move back.
      fState->fRead = std::max(fState->fRead, offset + static_cast<uint64_t>(got));
      return static_cast<long>(got);
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      return -1;
    }
    // A request for 0 bytes gets 0 from pread too, and would otherwise wait here for nothing.
    if (n == 0 || fState->fEnd != FollowEnd::kNone || Ended()) return 0;
  }
}

bool FollowSource::Ended() {
  struct stat st {};
  // After 100 bytes read, a size of 60 means truncated; a size of 100 just means no news.
  if (::fstat(fFd, &st) == 0 && static_cast<uint64_t>(st.st_size) < fState->fRead) {
    fState->fSizeNow = static_cast<uint64_t>(st.st_size);
    fState->fEnd = FollowEnd::kTruncated;
    return true;
  }
  struct stat named {};
  const bool replaced = ::stat(fPath.c_str(), &named) != 0 || named.st_dev != fDevice || named.st_ino != fInode;
  if (replaced || fWait.MovedOn(fPath)) {
    // What was written before the change is read first: once more at once, then the file has ended.
    if (!fDrained) {
      // Not reset, so the next empty read after this one ends the file.
      fDrained = true;
      return false;
    }
    fState->fEnd = replaced ? FollowEnd::kReplaced : FollowEnd::kFinished;
    return true;
  }
  // Asked last, so a file known to be finished or replaced is not reported as merely stopped.
  if (fWait.Stopping()) {
    fState->fEnd = FollowEnd::kStopped;
    return true;
  }
  fWait.Wait();
  return false;
}

}  // namespace eyet3::tool
