#pragma once
/// @file EventWriter.h
/// @brief Canonical writers of event files: JSON Lines and the binary event stream.

#include <memory>
#include <ostream>
#include <string>

#include "EventIO/EventFormat.h"
#include "EventRecord/TEyeEvent.h"

/// Writes events in one form, canonically: the same event always gives the same bytes, so that a
/// conversion from one form to the other and back is byte for byte the file it started from.
///
/// An event the files cannot hold (see CheckWritable), or one too large for its form (a JSON line or a
/// stream payload of more than EventFileLimits::kMaxEventBytes), is refused before any of its bytes is
/// written: Write returns false, Error() says why, and the writer goes on with the next event. A failed
/// write to the file (disk full, closed pipe) is reported by Write or Close returning false; nothing
/// more is written after it. Close ends an event stream with its end marker, so that a reader can tell
/// a whole file from one cut short.
class EventWriter {
 public:
  /// Where the bytes go (a file descriptor or a stream); defined inside the library.
  class Sink;

  virtual ~EventWriter();
  EventWriter(const EventWriter&) = delete;
  EventWriter& operator=(const EventWriter&) = delete;

  /// Creates (or truncates) a file ("-" is standard output); null and `error` set when it cannot be opened.
  static std::unique_ptr<EventWriter> Create(const std::string& path, EventFormat format, std::string& error);
  /// Likewise, the bytes compressed (gzip or zstd, whatever the file's name; see EventCompression).
  static std::unique_ptr<EventWriter> Create(const std::string& path, EventFormat format, EventCompression compression,
                                             std::string& error);
  /// Writes to a stream the caller keeps alive; `name` is used in errors.
  static std::unique_ptr<EventWriter> ToStream(std::ostream& out, std::string name, EventFormat format,
                                               EventCompression compression = EventCompression::kNone);

  /// Appends one event; false when it is refused or the file cannot be written.
  bool Write(const TEyeEvent& event);
  /// Flushes and closes the file; false when any write failed. Called by the destructor if not before.
  bool Close();

  /// What went wrong last (empty when nothing did).
  const std::string& Error() const { return fError; }
  /// Whether a write to the file has failed (then every later Write fails too).
  bool Failed() const { return fFailed; }
  /// Events written so far.
  uint64_t EventsWritten() const { return fEventsWritten; }
  /// The form written.
  EventFormat Format() const { return fFormat; }

  /// Empty when the files can hold `event` without loss, else what they cannot hold.
  static std::string CheckWritable(const TEyeEvent& event);

 protected:
  EventWriter(std::unique_ptr<Sink> sink, std::string name, EventFormat format);

  /// Appends the event's bytes to `out`; false, with `error` set and `out` untouched, for an event the
  /// files cannot hold.
  virtual bool Encode(const TEyeEvent& event, std::string& out, std::string& error) = 0;
  /// Appends what the file starts with.
  virtual void EncodeFileHeader(std::string& out) { (void)out; }
  /// At Close: marks the end of the file in `out`, whose last event starts at `lastEvent` (npos when no
  /// event was written, and then `out` still holds the file header alone).
  virtual void EncodeFileEnd(std::string& out, std::size_t lastEvent) {
    (void)out;
    (void)lastEvent;
  }
  /// Whether the last event's bytes must stay in the buffer until Close (for EncodeFileEnd).
  virtual bool HoldsLastEvent() const { return false; }

 private:
  /// At least the bytes `event` takes in either form (up to the limit of a line or frame).
  static std::size_t SizeBound(const TEyeEvent& event);
  /// Writes the buffered bytes, all of them or (`keepLast`) all but the last event's.
  bool Flush(bool keepLast = false);

  std::unique_ptr<Sink> fSink;
  std::string fName;
  EventFormat fFormat;
  std::string fBuffer;
  std::size_t fLastEvent = std::string::npos;  // where the last event starts in fBuffer
  std::string fError;
  bool fFailed = false;
  bool fClosed = false;
  uint64_t fEventsWritten = 0;
};
