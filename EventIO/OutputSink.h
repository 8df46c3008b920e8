#pragma once
/// @file OutputSink.h
/// @brief Where a writer's bytes go: a file descriptor or a std::ostream.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "EventIO/EventWriter.h"

/// The destination of a writer's bytes.
class EventWriter::Sink {
 public:
  virtual ~Sink() = default;
  /// Writes all n bytes; false with `error` set when they cannot be written.
  virtual bool Write(const char* data, std::size_t n, std::string& error) = 0;
  /// Flushes and closes; false with `error` set on failure.
  virtual bool Close(std::string& error) = 0;

  /// Creates (or truncates) a file, "-" being standard output; null and `error` set on failure.
  static std::unique_ptr<Sink> OpenFile(const std::string& path, std::string& error);
  /// A sink over a stream the caller keeps alive.
  static std::unique_ptr<Sink> OverStream(std::ostream& out);
};
