#pragma once
/// @file OutputCapture.h
/// @brief Sends what the process writes to standard output or standard error into a file for a while: a shard
/// keeps its per-event reports and its warnings for the merge that prints them.

#include <cstdint>
#include <string>

namespace eyet3::run {

/// Redirects descriptor 1 or 2 (and so stdout or stderr and their C++ streams, flushed first) to a file until
/// Stop or destruction.
class OutputCapture {
 public:
  explicit OutputCapture(int fd) : fFd(fd) {}
  ~OutputCapture() { Stop(); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  /// Creates (or truncates) `path` and starts; false with `error` set when it cannot.
  bool Start(const std::string& path, std::string& error);
  /// Bytes in the file so far, everything written before flushed.
  uint64_t Offset() const;
  /// Flushes and puts the former output back; false with `error` set when a write into the file failed.
  bool Stop(std::string* error = nullptr);

 private:
  int fFd;
  int fSaved = -1;
  std::string fPath;
};

}  // namespace eyet3::run
