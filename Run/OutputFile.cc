#include "Run/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace eyet3::run {

namespace {

constexpr std::string_view kPartial = ".partial-";
constexpr std::size_t kUniqueChars = 6;  // what mkstemp puts for XXXXXX
bool gNameAtBegin = false;               // OutputFile::NameAtBegin

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool UnderSystemTree(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

/// Whether `path`, or a symbolic link on the way from it to its file, names a file of /dev or /proc
/// (/dev/stdout, /proc/self/fd/1): that file is the descriptor's, whatever it is, and is written in place.
bool SystemFile(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    if (UnderSystemTree(path)) return true;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return false;
    const std::string next(target, static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return false;
}

/// Whether `entry` is the name of a temporary file of an output: `.NAME.partial-XXXXXX`, of the output `name`
/// when it is given.
bool TemporaryName(const std::string& entry, const std::string& name) {
  if (entry.size() < 2 + kPartial.size() + kUniqueChars || entry[0] != '.') return false;
  const std::size_t at = entry.size() - kUniqueChars - kPartial.size();
  if (entry.compare(at, kPartial.size(), kPartial) != 0) return false;
  for (std::size_t i = entry.size() - kUniqueChars; i < entry.size(); ++i) {
    const char c = entry[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return name.empty() ? at > 1 : entry.compare(1, at - 1, name) == 0 && at - 1 == name.size();
}

/// Removes the regular file `path` when no process holds its lock.
bool RemoveUnlessHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool removed = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
    removed = unlink(path.c_str()) == 0;
  close(fd);
  return removed;
}

}  // namespace

std::vector<std::string> RemoveStaleTemporaries(const std::string& directory, const std::string& name,
                                                std::string& error) {
  std::vector<std::string> removed;
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    error = "cannot read the folder " + directory + ": " + std::strerror(errno);
    return removed;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (!TemporaryName(entryName, name)) continue;
    const std::string path = (directory == "/" ? "" : directory) + "/" + entryName;
    if (RemoveUnlessHeld(path)) removed.push_back(path);
  }
  closedir(dir);
  return removed;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Begin(std::string& error) {
  if (fPath == "-" || SystemFile(fPath)) return true;
  fTarget = fPath;
  // mkstemp gives 0600; the finished file gets what a newly created one would, or what the file it replaces has.
  const mode_t mask = umask(0);
  umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat st {};
  if (stat(fPath.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return true;  // a device, a FIFO: written as it is
    char resolved[PATH_MAX];
    if (realpath(fPath.c_str(), resolved)) fTarget = resolved;
    mode = st.st_mode & 0777;
  }
  std::string pattern = DirectoryOf(fTarget) + "/." + NameOf(fTarget) + std::string(kPartial) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a file next to " + fPath + ": " + std::strerror(errno);
    return false;
  }
  // Held until the file is renamed or removed: another run over this output sees it is not stale.
  flock(fd, LOCK_EX | LOCK_NB);
  fchmod(fd, mode);
  fLock = fd;
  fTemporary = name.data();
  std::string ignored;
  for (const std::string& stale : RemoveStaleTemporaries(DirectoryOf(fTarget), NameOf(fTarget), ignored))
    std::fprintf(stderr, "t3: removed %s, left by a run of %s that was stopped before its end\n", stale.c_str(),
                 fPath.c_str());
  // The new, empty file replaces an older one of the name in one step; the writes then go to it under its name.
  if (gNameAtBegin && !fWhole) return Commit(error);
  return true;
}

void OutputFile::NameAtBegin() { gNameAtBegin = true; }

bool OutputFile::Commit(std::string& error) {
  if (fTemporary.empty()) return true;
  if (std::rename(fTemporary.c_str(), fTarget.c_str()) != 0) {
    error = "cannot rename " + fTemporary + " to " + fPath + ": " + std::strerror(errno);
    Abandon();
    return false;
  }
  fTemporary.clear();
  Unlock();
  return true;
}

void OutputFile::Abandon() {
  if (!fTemporary.empty()) std::remove(fTemporary.c_str());
  fTemporary.clear();
  Unlock();
}

void OutputFile::Unlock() {
  if (fLock >= 0) close(fLock);
  fLock = -1;
}

bool OutputFile::WriteWhole(const std::string& path, std::string_view content, std::string& error) {
  OutputFile file(path);
  file.fWhole = true;
  if (!file.Begin(error)) return false;
  FILE* out = std::fopen(file.WritePath().c_str(), "wb");
  if (!out) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size() && std::fflush(out) == 0;
  const int why = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : why);
    return false;
  }
  return file.Commit(error);
}

}  // namespace eyet3::run
