#pragma once
/// @file RunControl.h
/// @brief What a run asks of the program that runs it: whether it was asked to stop, and where to show how far
/// it has come.

#include <cstdint>
#include <functional>
#include <string>

class EventReader;

namespace eyet3::run {

/// The program's side of a run. A run stops after the current event once Interrupted() holds; it is asked in the
/// worker processes too, which inherit the object when they are forked.
class RunControl {
 public:
  virtual ~RunControl() = default;
  /// Whether the run was asked to stop (an interrupt).
  virtual bool Interrupted() const = 0;
  /// What stopped it, for the message that says so ("SIGINT").
  virtual const char* InterruptName() const = 0;
  /// The exit status of a run so stopped.
  virtual int InterruptedStatus() const = 0;
  /// One more event is done, `events` in all; `reader` is the whole file's, null when there is none.
  virtual void Progress(uint64_t events, const EventReader* reader) = 0;
  /// Shows the text `line` makes in place of the progress, about once a second (a run watched as it goes).
  virtual void ShowStatus(const std::function<std::string()>& line) { (void)line; }
  /// Erases what Progress shows, so that a message can be written on standard error.
  virtual void ClearProgress() = 0;
};

/// A run that nothing stops and whose progress is not shown.
class UnattendedRun : public RunControl {
 public:
  bool Interrupted() const override { return false; }
  const char* InterruptName() const override { return ""; }
  int InterruptedStatus() const override { return 0; }
  void Progress(uint64_t, const EventReader*) override {}
  void ClearProgress() override {}
};

}  // namespace eyet3::run
