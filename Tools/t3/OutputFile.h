#pragma once
/// @file OutputFile.h
/// @brief An output file that appears under its name only when it is finished.

#include <string>

namespace eyet3::tool {

/// Writes go to a temporary file in the output's own directory, which Commit renames to the output's name, so
/// that a run that fails or is stopped leaves no torn file behind (and an older file of that name as it was).
/// Standard output ("-"), devices and FIFOs are written directly: they cannot be renamed over, and a reader
/// there sees the bytes as they come. A symbolic link keeps pointing where it did: its target is replaced.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : fPath(std::move(path)) {}
  /// Removes the temporary file unless Commit has run.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Makes the temporary file (with the permissions a new file would get); false with `error` set when the
  /// directory does not allow it.
  bool Begin(std::string& error);
  /// The path to open for writing: the temporary file, or the output itself when it is written directly.
  const std::string& WritePath() const { return fTemporary.empty() ? fPath : fTemporary; }
  /// Gives the finished file its name; false with `error` set when the rename fails.
  bool Commit(std::string& error);
  /// Removes the temporary file: the output's name is left as it was.
  void Abandon();

 private:
  std::string fPath;
  std::string fTarget;     // the file the rename replaces (the link's target for a symbolic link)
  std::string fTemporary;  // empty when the output is written directly
};

}  // namespace eyet3::tool
