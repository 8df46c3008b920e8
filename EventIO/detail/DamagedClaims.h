#pragma once
/// @file DamagedClaims.h
/// @brief The damage path of the event stream reader: the bytes claimed by frames that failed their
/// payload checksum, and the frames found inside them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "EventIO/EventStreamLayout.h"
#include "EventIO/detail/Crc32Prefix.h"
#include "EventIO/detail/FileAhead.h"

namespace eyet3::eventio::detail {

/// The bytes a frame claimed when it failed its payload checksum (grown by the claims of the frames found
/// inside them), with their running CRC-32 values, so that the frames that start inside them cost a
/// bounded number of checksum bytes whatever lengths they claim; and the count of those frames that fail,
/// reported together once the reader is past them.
class DamagedClaims {
 public:
  /// The reader's held bytes, from file offset `base` (the front), and what lies past them.
  struct Held {
    const unsigned char* data;
    uint64_t base;
    std::size_t size;
    bool atEnd;        // no byte past the held ones
    FileAhead* ahead;  // a regular file's bytes ahead; null for others
    Crc32Window Window() const { return Crc32Window(data, base, base + size, ahead); }
    /// Whether a frame at `offset` claiming `length` payload bytes plainly cannot be whole: a length
    /// beyond the limit, or beyond the end of the file.
    bool CannotBeWhole(uint64_t offset, std::size_t length) const;
  };
  /// Frames counted by CountQuiet and not yet reported.
  struct Quiet {
    uint64_t count = 0, first = 0, last = 0;
  };
  /// A run of frames taken by TakeRun.
  struct Run {
    bool took = false;      // whether it took any
    std::size_t drop = 0;   // held bytes to drop: the run's frames
    bool searchOn = false;  // no marker after them in the held bytes: the reader searches on
    std::size_t from = 0;   // from this held byte after the drop
    uint64_t searched = 0;  // bytes searched for markers
  };

  /// Whether a frame at `offset` starts inside the bytes claimed.
  bool Inside(uint64_t offset) const {
    return fPrefix.Active() && offset + kHeader > fPrefix.Origin() && offset < fPrefix.End();
  }
  /// Whether the reader at `offset` is not yet past the bytes claimed.
  bool Before(uint64_t offset) const { return fPrefix.Active() && offset < fPrefix.End(); }
  /// The CRC-32 of the payload of `length` bytes of the frame at the front, into `crc`, when it starts
  /// inside the bytes claimed (from the running values) or is long (its running values kept on the way,
  /// at no extra cost, should it fail); false when neither, for the caller to sum it directly.
  bool PayloadCrc(const Held& held, std::size_t length, uint32_t& crc);
  /// The frame at the front, summed by PayloadCrc, is whole: a long one is no damage.
  void Whole();
  /// The frame at the front, `frame` bytes with its header, failed its payload checksum outside damage:
  /// the bytes it claimed keep their running values.
  void Failed(const Held& held, std::size_t frame);
  /// The front moves to `front`, before the held bytes ahead of it are let go.
  void SetFront(const Crc32Window& window, uint64_t front) { fPrefix.SetFront(window, front); }
  /// The first byte whose running values the bytes ahead may still be asked for.
  uint64_t KeptFrom(uint64_t front) const { return fPrefix.Active() ? std::min(front, fPrefix.Front()) : front; }

  /// Counts a failed frame inside damage, to be reported together with the others.
  void CountQuiet(uint64_t offset) {
    if (fQuiet.count++ == 0) fQuiet.first = offset;
    fQuiet.last = offset;
  }
  bool HasQuiet() const { return fQuiet.count != 0; }
  /// The frames counted so far, forgotten here.
  Quiet TakeQuiet() { return std::exchange(fQuiet, Quiet{}); }

  /// Takes the frames inside damage from the front of the held bytes on, one after the other while each
  /// plainly fails (counted as by CountQuiet), without dropping bytes or keeping running values between
  /// them; stops before the first that needs more bytes or may be whole. `interrupted` is asked between
  /// frames once one was taken.
  Run TakeRun(const Held& held, const std::function<bool()>& interrupted);

  /// Bytes put through a checksum so far.
  uint64_t ChecksumBytes() const { return fPrefix.ChecksumBytes() + fRunChecksumBytes; }

 private:
  static constexpr std::size_t kHeader = StreamLayout::kFrameHeaderSize;

  Crc32Prefix fPrefix;
  bool fSummedAsClaim = false;  // the last payload summed was a long one's, its running values kept
  Quiet fQuiet;
  uint64_t fRunChecksumBytes = 0;
};

}  // namespace eyet3::eventio::detail
