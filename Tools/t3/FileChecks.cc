#include "FileChecks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace eyet3::tool {

bool SameFile(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string CheckOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const std::string& in : inputs) {
      if (SameFile(in, outputs[i])) return outputs[i] + " is an input; it would be overwritten before it is read";
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs[i] == outputs[j] || SameFile(outputs[i], outputs[j])) {
        return outputs[i] + " is given for two outputs";
      }
    }
  }
  return {};
}

bool CanWrite(const std::string& path, std::string& error) {
  struct stat st {};
  const bool existed = stat(path.c_str(), &st) == 0;
  // "a" neither truncates an existing file nor moves anything in it.
  FILE* file = std::fopen(path.c_str(), "a");
  if (!file) {
    error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  if (!existed) std::remove(path.c_str());
  return true;
}

}  // namespace eyet3::tool
