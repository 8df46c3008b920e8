#include "Run/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace eyet3::run {

bool StandardOutputWorks(std::string& error) {
  const int failedWrite = errno;
  if (!std::ferror(stdout) && std::cout.good()) return true;
  errno = 0;
  std::fflush(stdout);
  const int code = errno ? errno : failedWrite;
  error = "cannot write standard output";
  // Only the codes of a failed write say why; anything else in errno belongs to another call.
  if (code == EPIPE || code == ENOSPC || code == EIO || code == EDQUOT || code == EFBIG) {
    error += std::string(": ") + std::strerror(code);
  }
  return false;
}

}  // namespace eyet3::run
