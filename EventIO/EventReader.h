#pragma once
/// @file EventReader.h
/// @brief Streaming readers of event files: JSON Lines and the binary event stream.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EventIO/EventFormat.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::eventio {
class ByteSource;
}

/// One damaged event (or damaged stretch of a file), as a reader reports it.
struct ReadError {
  std::string fFile;      ///< file name as given to the reader ("-" or the stream name for streams)
  uint64_t fIndex = 0;    ///< position of the event in its file, from 0
  uint64_t fLine = 0;     ///< line number, from 1, in a JSON Lines file; 0 in an event stream
  uint64_t fOffset = 0;   ///< byte offset of the event (or damaged stretch) in the file
  std::string fField;     ///< the field at fault, e.g. "pixels[3].trace"; empty when none applies
  std::string fMessage;   ///< what is wrong
  bool fWarning = false;  ///< a warning about the file as a whole (no event lost), e.g. a cut stream

  /// One line: "<file>: line 12 (event 11, byte 3456): pixels[3].trace: <message>"; a warning reads
  /// "<file>: byte 3456: warning: <message>".
  std::string ToString() const;
};

/// What a read has cost so far, for tests and benchmarks that bound the work done on hostile files.
struct ReadCost {
  uint64_t fChecksumBytes = 0;  ///< bytes put through a checksum
  uint64_t fBufferGrowths = 0;  ///< times the input buffer was enlarged
  uint64_t fBytesMoved = 0;     ///< held input bytes moved inside the buffer
  uint64_t fPeakBuffer = 0;     ///< largest input buffer allocated, in bytes
  uint64_t fSearchedBytes = 0;  ///< bytes searched for the marker that starts a frame
  uint64_t fCopiedBytes = 0;    ///< bytes read a second time, by offset, from a regular file ahead of the buffer
};

/// Reads events one at a time from a file of either form, validating each before it is handed out.
///
/// A damaged event is reported (to the error handler, or to the error list) and skipped; reading goes
/// on with the next one. Memory stays bounded by the largest event, whatever the file's size: the
/// input buffer holds at most 1.5 times the largest line or frame plus 256 KiB. Time is linear in the
/// input, damaged or not: no byte is checksummed or searched more than a bounded number of times.
class EventReader {
 public:
  /// Called once per damaged event (and, as a warning handler, once per warning, fWarning set).
  using ErrorHandler = std::function<void(const ReadError&)>;
  /// Asked between frames and lines, and at least once per 256 KiB read or skipped, also inside damage;
  /// when it returns true the reader stops as at the end of the file, and WasInterrupted() says so.
  using InterruptCheck = std::function<bool()>;

  /// Errors kept in the list when no handler is set; later ones are only counted.
  static constexpr std::size_t kMaxKeptErrors = 10000;

  virtual ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  /// Opens a file ("-" is standard input) and tells its compression (gzip, zstd or none) and its form by
  /// its first bytes; null and `error` set when
  /// the file cannot be opened or its first bytes (magic, version, file header) are not an event file's.
  static std::unique_ptr<EventReader> Open(const std::string& path, std::string& error);
  /// Reads from a stream the caller keeps alive; `name` is the file name used in errors.
  static std::unique_ptr<EventReader> FromStream(std::istream& in, std::string name, std::string& error);
  /// Reads from `source` (a file that is still being written, say), told apart as Open tells a file; `name` is
  /// the file name used in errors.
  static std::unique_ptr<EventReader> FromSource(std::unique_ptr<eyet3::eventio::ByteSource> source, std::string name,
                                                 std::string& error);

  /// Fills `event` with the next valid event (its storage is reused); false at the end of the file.
  bool Next(TEyeEvent& event);

  /// Sends every later error to `handler` instead of the list (an empty handler restores the list).
  void SetErrorHandler(ErrorHandler handler) { fHandler = std::move(handler); }
  /// Sends every later warning to `handler` instead of the warning list (an empty handler restores it).
  void SetWarningHandler(ErrorHandler handler) { fWarningHandler = std::move(handler); }
  /// Lets `interrupted` stop the read (see InterruptCheck); an empty function never does.
  void SetInterruptCheck(InterruptCheck interrupted) { fInterruptCheck = std::move(interrupted); }
  /// Whether the read stopped because the interrupt check said so.
  bool WasInterrupted() const { return fInterrupted; }
  /// Warnings kept so far (at most kMaxKeptErrors), when no warning handler is set: a whole-file matter
  /// that loses no event, such as a stream that ends without its end marker. Not counted as errors.
  const std::vector<ReadError>& Warnings() const { return fWarnings; }
  /// Number of warnings so far.
  uint64_t WarningCount() const { return fWarningCount; }
  /// What the read has cost so far (all zero for a reader that does not count).
  virtual ReadCost Cost() const { return {}; }
  /// Errors kept so far (at most kMaxKeptErrors), when no handler is set.
  const std::vector<ReadError>& Errors() const { return fErrors; }
  /// Empties the error list (the counters stay).
  void ClearErrors() { fErrors.clear(); }
  /// Number of errors reported so far, kept or not.
  uint64_t ErrorCount() const { return fErrorCount; }

  /// Valid events handed out so far.
  uint64_t EventsRead() const { return fEventsRead; }
  /// Damaged events (or damaged stretches) skipped so far.
  uint64_t EventsSkipped() const { return fEventsSkipped; }
  /// Bytes of the file consumed so far.
  uint64_t BytesRead() const { return fBytesRead; }
  /// Size of the file in bytes, 0 when unknown (a pipe, a stream).
  uint64_t FileSize() const { return fFileSize; }
  /// The file's form.
  EventFormat Format() const { return fFormat; }
  /// How the file's bytes are compressed (offsets and sizes then count decompressed bytes).
  EventCompression Compression() const { return fCompression; }
  /// Name of the file as given.
  const std::string& FileName() const { return fName; }
  /// Position in its file of the event last handed out, from 0.
  uint64_t Index() const { return fIndex; }
  /// Line number (from 1) of the event last handed out in a JSON Lines file; 0 in an event stream.
  uint64_t Line() const { return fLine; }
  /// Byte offset of the event last handed out.
  uint64_t Offset() const { return fOffset; }

  /// "N events read, M skipped" (with "1 event" in the singular).
  std::string Summary() const;

 protected:
  EventReader(std::string name, EventFormat format) : fName(std::move(name)), fFormat(format) {}

  /// Reads the next valid event into `event`, reporting damaged ones; false at the end.
  virtual bool ReadNext(TEyeEvent& event) = 0;

  /// Reports one error and counts one skipped event.
  void Report(uint64_t index, uint64_t line, uint64_t offset, std::string_view field, std::string_view message);
  /// Reports a warning about the file; no event is counted.
  void Warn(uint64_t offset, std::string message);
  /// Asks the interrupt check; true (and from then on) when the read is to stop.
  bool PollInterrupt() {
    if (!fInterrupted && fInterruptCheck && fInterruptCheck()) fInterrupted = true;
    return fInterrupted;
  }
  /// Records where the event just read came from.
  void SetPosition(uint64_t index, uint64_t line, uint64_t offset) {
    fIndex = index;
    fLine = line;
    fOffset = offset;
  }

  std::string fName;
  EventFormat fFormat;
  EventCompression fCompression = EventCompression::kNone;
  uint64_t fBytesRead = 0;
  uint64_t fFileSize = 0;

 private:
  ErrorHandler fHandler;
  // The error the handler is given, its strings' memory kept from one report to the next: a damaged
  // file may give one every few bytes.
  ReadError fReport;
  ErrorHandler fWarningHandler;
  InterruptCheck fInterruptCheck;
  bool fInterrupted = false;
  std::vector<ReadError> fErrors;
  std::vector<ReadError> fWarnings;
  uint64_t fErrorCount = 0;
  uint64_t fWarningCount = 0;
  uint64_t fEventsRead = 0;
  uint64_t fEventsSkipped = 0;
  bool fEnded = false;  // the end (or a read error) was reached: Next stays false
  uint64_t fIndex = 0;
  uint64_t fLine = 0;
  uint64_t fOffset = 0;
};

/// "N events read, M skipped", the summary line of a reader's counts.
std::string FormatReadSummary(uint64_t read, uint64_t skipped);
