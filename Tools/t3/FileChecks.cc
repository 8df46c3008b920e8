#include "t3/FileChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

namespace eyet3::tool {

bool SameFile(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  struct stat sa {
  }, sb{};
  // stat follows links, so a link and its target match; a path that does not exist matches
  // nothing.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsStandardInput(const std::string& path) {
  if (path == "-") return false;
  struct stat in {
  }, out{};
  // Only a regular file is destroyed by being written: a terminal, a pipe or /dev/null are not.
  if (fstat(STDIN_FILENO, &in) != 0 || !S_ISREG(in.st_mode) || stat(path.c_str(), &out) != 0) return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

std::string ResolvedName(const std::string& path) {
  if (path == "-") return path;
  std::error_code error;
  // The existing part of the path resolved (links, "..", "."), the rest made plain: the same for every spelling
  // of one name, whether the file is there yet or not.
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? path : resolved.string();
}

bool SameName(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  // The inode test catches hard links, whose resolved names differ.
  return a == b || ResolvedName(a) == ResolvedName(b) || SameFile(a, b);
}

std::vector<std::size_t> EarlierSameNames(const std::vector<std::string>& paths) {
  // A path before names the same file when it has the same resolved name or is the same existing file:
  // those of either kind, less those of both.
  using File = std::pair<dev_t, ino_t>;
  std::map<std::string, std::size_t> byName;
  std::map<File, std::size_t> byFile;
  std::map<std::pair<std::string, File>, std::size_t> byBoth;
  std::vector<std::size_t> earlier(paths.size(), 0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i] == "-") continue;
    const std::string name = ResolvedName(paths[i]);
    struct stat st {};
    const bool exists = stat(paths[i].c_str(), &st) == 0;
    const File file{st.st_dev, st.st_ino};
    std::size_t& sameName = byName[name];
    earlier[i] = sameName++;
    if (!exists) continue;
    std::size_t& sameFile = byFile[file];
    std::size_t& sameBoth = byBoth[{name, file}];
    earlier[i] += sameFile++ - sameBoth++;
  }
  return earlier;
}

std::string CheckOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  return CheckOutputsApart(inputs, outputs, {});
}

std::string CheckOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                              const std::vector<std::string>& names) {
  const auto named = [&names](std::size_t i) { return i < names.size() ? names[i] + ": " : std::string(); };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const std::string& in : inputs) {
      if (SameName(in, outputs[i]))
        return named(i) + outputs[i] + " is an input; it would be overwritten before it is read";
      if (in == "-" && IsStandardInput(outputs[i]))
        return named(i) + outputs[i] + " is standard input; it would be overwritten before it is read";
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (SameName(outputs[i], outputs[j])) {
        return named(i) + outputs[i] + " is given for two outputs" +
               (j < names.size() ? " (" + names[j] + " too)" : std::string());
      }
    }
  }
  return {};
}

bool CanWrite(const std::string& path, std::string& error) {
  struct stat st {};
  // Asked before fopen, which creates a missing file; afterwards there would be no telling whether
  // to remove it.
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
