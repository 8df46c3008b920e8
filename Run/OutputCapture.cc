/*
 * Swaps what the descriptor number refers to, while a duplicate in fSaved holds the former output;
 * fSaved >= 0 marks a running capture, so a second Stop, such as the destructor's, does nothing.
 */
#include "Run/OutputCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace eyet3::run {

namespace {

/// Flushes the C and C++ streams of a descriptor; false when a write failed.
bool FlushStreams(int fd) {
  if (fd == 1) {
    std::cout.flush();
    return std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
  }
  std::cerr.flush();
  std::clog.flush();
  return std::fflush(stderr) == 0 && !std::ferror(stderr) && std::cerr.good();
}

}  // namespace

bool OutputCapture::Start(const std::string& path, std::string& error) {
  // Text buffered before the capture must reach the former output, not the file.
  FlushStreams(fFd);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  fSaved = ::dup(fFd);
  if (fSaved < 0 || ::dup2(fd, fFd) < 0) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    if (fSaved >= 0) ::close(fSaved);
    fSaved = -1;
    return false;
  }
  ::close(fd);
  fPath = path;
  return true;
}

uint64_t OutputCapture::Offset() const {
  FlushStreams(fFd);
  // The file began empty, so the descriptor's position after the flush is its byte count; a failed
  // seek gives 0.
  const off_t at = ::lseek(fFd, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

bool OutputCapture::Stop(std::string* error) {
  if (fSaved < 0) return true;
  const bool written = FlushStreams(fFd);
  // Kept now, because dup2 and close may overwrite errno.
  const int code = errno;
  ::dup2(fSaved, fFd);
  ::close(fSaved);
  fSaved = -1;
  if (!written && error) *error = fPath + ": cannot write: " + std::strerror(code);
  return written;
}

}  // namespace eyet3::run
