#pragma once
/// @file StdoutCapture.h
/// @brief Sends what the process writes to standard output into a file for a while: a shard keeps its per-event
/// reports for the merge that prints them.

#include <string>

namespace eyet3::tool {

/// Redirects descriptor 1 (and so stdout and std::cout, flushed first) to a file until Stop or destruction.
class StdoutCapture {
 public:
  StdoutCapture() = default;
  ~StdoutCapture() { Stop(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  /// Creates (or truncates) `path` and starts; false with `error` set when it cannot.
  bool Start(const std::string& path, std::string& error);
  /// Flushes and puts the former standard output back; false with `error` set when a write into the file failed.
  bool Stop(std::string* error = nullptr);

 private:
  int fSaved = -1;
  std::string fPath;
};

}  // namespace eyet3::tool
