#pragma once
/// @file EventOutput.h
/// @brief The event file written by `t3 convert` and `t3 simulate`: whole, or not there at all.

#include <cstdint>
#include <memory>
#include <string>

#include "EventIO/EventWriter.h"
#include "Run/OutputFile.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

/// Writes events to an OutputFile, reports refused events and failed writes on standard error, and at the end
/// gives the file its name, or (after a failed write, or an interrupt without `keepPartial`) removes it.
class EventOutput {
 public:
  explicit EventOutput(const std::string& path) : fPath(path), fFile(path) {}

  /// Opens the output, compressed as asked; false (reported) when it cannot be made.
  bool Open(EventFormat format, EventCompression compression = EventCompression::kNone);
  /// Writes one event; false (reported) when it is refused or the file failed: Failed() tells which.
  /// `where` names the event's origin for the message ("event 3 of in.jsonl"); empty for none.
  bool Write(const TEyeEvent& event, const std::string& where);
  /// Whether a write to the file failed; nothing more can be written.
  bool Failed() const { return fWriter && fWriter->Failed(); }
  /// Ends the output and returns the run's status, worsened from `status`: an interrupted run keeps its events
  /// under the output's name only with `keepPartial`, and ends with the interrupt's status either way.
  int Finish(int status, bool keepPartial);

 private:
  /// The writer names the file it writes: the temporary one, which the user never asked for.
  std::string Named(std::string message) const;
  void Report(const std::string& message) const;

  std::string fPath;
  OutputFile fFile;
  std::unique_ptr<EventWriter> fWriter;
};

}  // namespace eyet3::tool
