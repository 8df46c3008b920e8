#pragma once
/// @file OutputFile.h
/// @brief An output file that appears under its name only when it is finished.

#include <string>
#include <string_view>
#include <vector>

namespace eyet3::run {

/// Writes go to a temporary file in the output's own directory (`.NAME.partial-XXXXXX`), which Commit renames
/// to the output's name, so that a run that fails or is stopped leaves no torn file behind (and an older file of
/// that name as it was). Standard output ("-"), devices, FIFOs and names under /dev or /proc (/dev/stdout, say)
/// are written directly: they cannot be renamed over, and a reader there sees the bytes as they come. A symbolic
/// link keeps pointing where it did: its target is replaced.
///
/// The temporary file is held locked while it is written: Begin removes the temporary files of the same output
/// that no running process holds (left by a killed run), naming each on standard error.
///
/// Use: Begin, then open WritePath() and write; at the end close it, then Commit when it is whole (or Abandon;
/// the destructor abandons what was not committed).
class OutputFile {
 public:
  explicit OutputFile(std::string path) : fPath(std::move(path)) {}
  /// Removes the temporary file unless Commit has run.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Makes the temporary file (with the permissions of the file it will replace, else those a new file would
  /// get); false with `error` set when the directory does not allow it.
  bool Begin(std::string& error);
  /// The path to open for writing: the temporary file, or the output itself when it is written directly.
  const std::string& WritePath() const { return fTemporary.empty() ? fPath : fTemporary; }
  /// The output's own name.
  const std::string& Path() const { return fPath; }
  /// Gives the finished file its name; false with `error` set when the rename fails.
  bool Commit(std::string& error);
  /// Removes the temporary file: the output's name is left as it was.
  void Abandon();

  /// Writes `content` as the whole output `path`: nothing under the name unless all of it was written. False
  /// with `error` set (naming `path`) when it cannot.
  static bool WriteWhole(const std::string& path, std::string_view content, std::string& error);
  /// From now on, in this process, the outputs that Begin starts get their name at once (the temporary file is
  /// renamed before anything is written) and are written under it, so that a reader follows them as they grow
  /// (`t3 classify --follow`). WriteWhole still names its file only when it is whole.
  static void NameAtBegin();

 private:
  void Unlock();

  std::string fPath;
  std::string fTarget;     // the file the rename replaces (the link's target for a symbolic link)
  std::string fTemporary;  // empty when the output is written directly
  int fLock = -1;          // the temporary file, open and locked while it is written
  bool fWhole = false;     // named only when whole, even after NameAtBegin (WriteWhole)
};

/// Removes the temporary files of unfinished outputs in `directory` that no running process holds: those of the
/// output named `name`, or every one when `name` is empty. Returns the paths removed; `error` tells a directory
/// that cannot be read.
std::vector<std::string> RemoveStaleTemporaries(const std::string& directory, const std::string& name,
                                                std::string& error);

}  // namespace eyet3::run
