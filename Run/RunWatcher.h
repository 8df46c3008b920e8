#pragma once
/// @file RunWatcher.h
/// @brief What the classification loop tells a watcher of a run as it goes: the reading so far, and the status line.

#include <cstdint>
#include <string>

namespace eyet3::run {

/// The reading of a run so far, over all its inputs.
struct ReadProgress {
  uint64_t fRead = 0;     ///< valid events read
  uint64_t fDamaged = 0;  ///< damaged events reported
  uint64_t fSkipped = 0;  ///< damaged events skipped
  /// Bytes of the input being read that its reader has not reached yet (the lag behind the file's end); known
  /// for an uncompressed file only.
  bool fLagKnown = false;
  uint64_t fLagBytes = 0;
};

/// Told after each event handed to the observers, after each damaged event and, while a follow waits for more,
/// every tenth of a second or so; asks for the line a terminal shows.
class RunWatcher {
 public:
  virtual ~RunWatcher() = default;
  /// The reading so far (and a moment to do what is due, such as rewriting a page).
  virtual void OnProgress(const ReadProgress& progress) = 0;
  /// The line shown on standard error when it is a terminal, redrawn about once a second.
  virtual std::string StatusLine() = 0;
};

}  // namespace eyet3::run
