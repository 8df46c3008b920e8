/*
 * Writes an output under a temporary name beside its target and renames it into place once it is
 * finished. Begin settles the target and makes the temporary file, the caller writes to
 * WritePath(), and Commit or Abandon ends the work. An empty fTemporary makes both of those do
 * nothing, so the destructor's Abandon is harmless after a Commit.
 */
#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace eyet3::tool {

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Begin(std::string& error) {
  if (fPath == "-") return true;
  fTarget = fPath;
  struct stat st {};
  if (stat(fPath.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return true;  // a device, a FIFO: written as it is
    char resolved[PATH_MAX];
    if (realpath(fPath.c_str(), resolved)) fTarget = resolved;
  }
  // For "out/a.csv" this gives "out/.a.csv.partial-XXXXXX"; rename cannot cross file systems, so
  // the directory must be the target's.
  std::string pattern = DirectoryOf(fTarget) + "/." + NameOf(fTarget) + ".partial-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot create a file next to " + fPath + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp gives 0600; the finished file gets what a newly created one would.
  const mode_t mask = umask(0);
  umask(mask);
  // With a umask of 022 the mode becomes 0666 & ~022 = 0644.
  fchmod(fd, 0666 & ~mask);
  close(fd);
  fTemporary = name.data();
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (fTemporary.empty()) return true;
  if (std::rename(fTemporary.c_str(), fTarget.c_str()) != 0) {
    error = "cannot rename " + fTemporary + " to " + fPath + ": " + std::strerror(errno);
    Abandon();
    return false;
  }
  fTemporary.clear();
  return true;
}

void OutputFile::Abandon() {
  if (fTemporary.empty()) return;
  std::remove(fTemporary.c_str());
  fTemporary.clear();
}

}  // namespace eyet3::tool
