/*
 * Points descriptor 1 at a file and later restores it from the duplicate in fSaved, flushing
 * before each switch so buffered text lands where it was meant to go.
 */
#include "StdoutCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace eyet3::tool {

bool StdoutCapture::Start(const std::string& path, std::string& error) {
  std::cout.flush();
  std::fflush(stdout);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  fSaved = ::dup(1);
  if (fSaved < 0 || ::dup2(fd, 1) < 0) {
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

bool StdoutCapture::Stop(std::string* error) {
  // Makes a repeated Stop harmless, such as the destructor's after an explicit one.
  if (fSaved < 0) return true;
  std::cout.flush();
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
  // Saved now because dup2 and close may change errno.
  const int code = errno;
  ::dup2(fSaved, 1);
  ::close(fSaved);
  fSaved = -1;
  if (!written && error) *error = fPath + ": cannot write: " + std::strerror(code);
  return written;
}

}  // namespace eyet3::tool
