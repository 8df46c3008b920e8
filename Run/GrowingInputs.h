#pragma once
/// @file GrowingInputs.h
/// @brief Inputs that are still being written while the run reads them, handed out one after the other.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "EventIO/EventReader.h"

namespace eyet3::run {

/// The inputs of a run that reads them as they grow: the next one, its reader, and whether its last event was
/// still being written when the reading ended.
class GrowingInputs {
 public:
  virtual ~GrowingInputs() = default;
  /// The next input to read, into `path`; false when there is none left or the run is to end.
  virtual bool NextInput(std::string& path) = 0;
  /// Opens `path` so that its reader waits for bytes still to come; null with `error` set.
  virtual std::unique_ptr<EventReader> Open(const std::string& path, std::string& error) = 0;
  /// Whether the input being read ended before it was whole: what its reader says of its bytes from then on is
  /// of an event still being written.
  virtual bool CutShort() const = 0;
  /// Why, for the message about that event.
  virtual const char* CutShortReason() const = 0;
  /// After each event's outputs: every output is made visible as it stands.
  virtual void EventDone() = 0;
  /// Calls `watch` each time the reading waits for more (every tenth of a second or so, and on each change).
  virtual void WhileWaiting(std::function<void()> watch) { (void)watch; }
  /// The size now of the input being read, which grows; 0 when it cannot be told.
  virtual uint64_t SizeNow() const { return 0; }
};

}  // namespace eyet3::run
