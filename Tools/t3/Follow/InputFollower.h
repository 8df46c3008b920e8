#pragma once
/// @file InputFollower.h
/// @brief `t3 classify --follow`: the inputs of an acquisition that is still writing them, read as they grow.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EventIO/EventReader.h"
#include "Run/GrowingInputs.h"
#include "t3/Follow/FollowSource.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

/// Whether `name` is that of a run file in a followed folder: an event file by its name (`.evs` or `.jsonl`,
/// uncompressed or with `.gz` or `.zst`), not hidden (a file being written under a temporary name).
bool RunFileName(const std::string& name);

/// How to follow.
struct FollowOptions {
  /// The files, in order; or one folder, whose run files are taken in name order as they appear.
  std::vector<std::string> fFiles;
  bool fFolder = false;
  /// End after this long without a new event (or a byte of one); 0 never.
  double fIdleSeconds = 0;
  /// Look for changes this often instead of being told of them (0: told, with a look every 100 ms).
  unsigned fPollMs = 0;
};

/// Hands out the inputs one after the other, each read through a FollowSource, and ends the follow on an interrupt
/// (SIGINT, SIGTERM, SIGHUP) or after the idle time. A file is finished once a later input exists and it has been
/// read to its end; the last one is followed until the follow ends. A file truncated or replaced while it is read
/// is reported and read anew from its start.
class InputFollower : public FollowWait, public GrowingInputs {
 public:
  explicit InputFollower(FollowOptions options);
  ~InputFollower() override;
  InputFollower(const InputFollower&) = delete;
  InputFollower& operator=(const InputFollower&) = delete;

  /// The next input to read, into `path`; waits for a folder's next run file. False when there is none left or
  /// the follow has ended.
  bool NextInput(std::string& path) override;
  /// Opens `path` through a FollowSource (waiting for a file that does not exist yet); null with `error` set.
  std::unique_ptr<EventReader> Open(const std::string& path, std::string& error) override;
  /// Whether the input being read ended before it was whole (the follow ended, or the file was truncated or
  /// replaced): what its reader says of its bytes from then on is of an event still being written.
  bool CutShort() const override;
  /// Why, for the message about that event: "the follow ended", "the file was truncated", "the file was replaced".
  const char* CutShortReason() const override;
  /// After each event: flushes every output, so that a reader of a table sees whole rows, and restarts the idle time.
  void EventDone() override;

  void WhileWaiting(std::function<void()> watch) override { fWhileWaiting = std::move(watch); }
  uint64_t SizeNow() const override;

  bool Stopping() override;
  bool MovedOn(const std::string& path) override;
  void Wait() override;

 private:
  /// The folder's run files (event files by their name, not hidden), in name order.
  std::vector<std::string> RunFiles() const;

  FollowOptions fOptions;
  int fNotify = -1;  // inotify descriptor watching the inputs' folders; -1 when polling
  std::size_t fNext = 0;
  std::string fLast;  // the last input handed out (a folder's: its name)
  std::shared_ptr<FollowState> fState;
  bool fStopped = false;
  std::chrono::steady_clock::time_point fLastEvent;  // or the last byte of one
  uint64_t fReadSeen = 0;                            // fState's bytes read when last looked at
  std::string fOpened;                               // the file being read
  std::function<void()> fWhileWaiting;
};

}  // namespace eyet3::tool
