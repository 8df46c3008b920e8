#pragma once
/// @file FollowSource.h
/// @brief The bytes of a file that is still being written: a read at its end waits for more.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "EventIO/InputBuffer.h"

namespace eyet3::tool {

/// What a followed file's source asks of the follow while it waits at the file's end.
class FollowWait {
 public:
  virtual ~FollowWait() = default;
  /// Whether the follow is to end now (an interrupt, or no event for the idle time).
  virtual bool Stopping() = 0;
  /// Whether the acquisition has gone on to a later input than `path`: that file is finished once read to its end.
  virtual bool MovedOn(const std::string& path) = 0;
  /// Waits until a watched file or folder changes, or for a short while.
  virtual void Wait() = 0;
};

/// Why a followed file's bytes ended.
enum class FollowEnd {
  kNone,       ///< they have not
  kFinished,   ///< the acquisition went on to a later input: the file is whole
  kStopped,    ///< the follow ended (interrupt, idle time): the file may still grow
  kTruncated,  ///< the file became shorter than what was read of it
  kReplaced,   ///< another file (or none) has the name now
};

/// How a followed file ended, kept beyond its source (which its reader owns).
struct FollowState {
  FollowEnd fEnd = FollowEnd::kNone;
  uint64_t fRead = 0;     ///< bytes of the file the reader had been given
  uint64_t fSizeNow = 0;  ///< the file's size when it was found truncated
};

/// A regular file read in order, whose reads at the end wait (FollowWait) until bytes come or the file ends for
/// one of the reasons of FollowEnd. The readers then see the file as they would see it finished: an event that is
/// still being written is read once it is whole, and a frame that claims bytes not yet written is judged on them.
class FollowSource : public eventio::ByteSource {
 public:
  /// Opens `path`; null with `error` set when it cannot be opened.
  static std::unique_ptr<FollowSource> Open(const std::string& path, FollowWait& wait,
                                            std::shared_ptr<FollowState> state, std::string& error);
  ~FollowSource() override;
  FollowSource(const FollowSource&) = delete;
  FollowSource& operator=(const FollowSource&) = delete;

  long Read(char* dst, std::size_t n, std::string& error) override;
  /// The file's size now (it grows).
  uint64_t Size() const override;
  /// No: the readers read a file by offset ahead of what they need (a window over the next megabyte), and such a
  /// read at the end of a growing file would wait for bytes that may never come, holding back the whole events
  /// before them. Read as a stream, every byte a reader asks for is one it needs.
  bool CanReadAt() const override { return false; }
  long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& error) override;

 private:
  FollowSource(int fd, std::string path, FollowWait& wait, std::shared_ptr<FollowState> state)
      : fFd(fd), fPath(std::move(path)), fWait(wait), fState(std::move(state)) {}
  /// Decides, at the end of the bytes written so far, whether the file has ended; false to read again.
  bool Ended();

  int fFd;
  std::string fPath;
  FollowWait& fWait;
  std::shared_ptr<FollowState> fState;
  uint64_t fAt = 0;   // where Read goes on
  dev_t fDevice = 0;  // the file's identity, to tell it replaced
  ino_t fInode = 0;
  bool fDrained = false;  // read once more after the acquisition moved on
};

}  // namespace eyet3::tool
