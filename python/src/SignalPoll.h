#pragma once
/// @file SignalPoll.h
/// @brief Ctrl-C (and every other signal Python handles) honoured by native work that runs without the
/// interpreter lock: reading, classifying, writing.

#include <chrono>
#include <memory>

#include <pybind11/pybind11.h>

namespace eyet3::python {

/// Asks the interpreter to run its signal handlers at most once per interval, taking the interpreter lock for
/// that moment only. An exception a handler raises (KeyboardInterrupt) is kept, and Poll says true from then on;
/// RaiseIfAny raises it once the work has stopped.
class SignalPoll {
 public:
  /// How long a signal may wait for its handler, at most, while the work polls.
  static constexpr std::chrono::milliseconds kInterval{20};

  /// Without the interpreter lock: true when a handler has raised (now or before).
  bool Poll();
  /// With the interpreter lock: raises what a handler raised, if anything.
  void RaiseIfAny();

 private:
  std::chrono::steady_clock::time_point fNext{};
  std::unique_ptr<pybind11::error_already_set> fRaised;
};

/// With the interpreter lock held: runs the pending signal handlers, raising what they raise.
void CheckSignals();

}  // namespace eyet3::python
