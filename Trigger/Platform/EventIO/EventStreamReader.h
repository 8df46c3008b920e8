#pragma once
/// @file EventStreamReader.h
/// @brief The reader of binary event streams: framed, checksummed events, resynchronised after damage.

#include <memory>

#include "EventReader.h"
#include "EventStreamLayout.h"
#include "InputBuffer.h"
#include "StreamEventDecoder.h"
#include "detail/Crc32Prefix.h"
#include "detail/FileAhead.h"

namespace eyet3::eventio {

/// Reads the frames of an event stream one by one.
///
/// Work stays linear in the file, however it is damaged: a frame's payload is checksummed directly once;
/// after a frame has failed its checksum, the running CRC-32 values of the bytes it claimed are kept, so
/// that later frames starting inside those bytes (each damaged frame is searched for the next marker
/// from the byte after its own) cost a bounded number of checksum bytes whatever lengths they claim.
/// Such frames that fail too are reported together, in one error, once the reader is past them (a valid
/// frame among them is read as any other).
class EventStreamReader : public EventReader {
 public:
  /// Checks the file header; null and `error` set when it is not a stream this reader reads.
  static std::unique_ptr<EventReader> Create(InputBuffer in, std::string name, std::string& error);
  ~EventStreamReader() override;

  ReadCost Cost() const override;

 protected:
  bool ReadNext(TEyeEvent& event) override;

 private:
  EventStreamReader(InputBuffer buffer, std::string name);
  /// Drops bytes up to the next sync marker at or after the held byte `from` (or up to the end of the
  /// file); false at a read error.
  bool SkipToSync(std::size_t from = 0);
  /// Reports a damaged frame at `offset` and moves past its sync marker to look for the next one.
  bool Resync(uint64_t offset, std::string field, std::string message);
  bool ReadFailed();
  /// Whether a frame at `offset` that failed starts inside the bytes claimed by a damaged frame before
  /// it; if so it is counted, to be reported together with the others by ReportQuiet.
  bool InsideDamage(uint64_t offset) {
    if (!StartsInsideDamage(offset)) return false;
    CountQuiet(offset);
    return true;
  }
  /// Counts a failed frame known to start inside damage.
  void CountQuiet(uint64_t offset) {
    if (fQuiet++ == 0) fQuietFirst = offset;
    fQuietLast = offset;
  }
  /// The same question, without counting.
  bool StartsInsideDamage(uint64_t offset) const {
    return fPrefix.Active() && offset + StreamLayout::kFrameHeaderSize > fPrefix.Origin() && offset < fPrefix.End();
  }
  /// Whether a frame at `offset` claiming `length` payload bytes, held from its header on in `held` bytes,
  /// plainly cannot be whole: a length beyond the limit, or beyond the end of the file.
  bool CannotBeWhole(uint64_t offset, std::size_t length, std::size_t held) const {
    return length > EventFileLimits::kMaxEventBytes ||
           (fIn.AtEnd() && held - StreamLayout::kFrameHeaderSize < length) ||
           (fAhead && fAhead->EndsBefore(offset + StreamLayout::kFrameHeaderSize + length));
  }
  void ReportQuiet();
  /// Moves past the sync marker of a frame counted by InsideDamage, to the next marker.
  bool SkipQuietly();
  /// Takes the frames that start inside the bytes claimed by a damaged frame, from the front of the
  /// buffer on, one after the other within the held bytes while each plainly fails (counted as by
  /// InsideDamage), without dropping bytes or keeping running values between them; stops before the
  /// first that needs more bytes or may be whole. `took`: whether it took any. False at a read error.
  bool SkipDamagedRun(bool& took);
  /// The held bytes, and past them the file's bytes ahead when it is a regular file.
  detail::Crc32Window Window() const;
  /// Drops the first n held bytes.
  void Drop(std::size_t n);
  /// CRC-32 of the payload of `length` bytes of the frame at the front of the buffer; `summedAsClaim`:
  /// whether its running values were kept as those of a damaged frame's claim.
  uint32_t PayloadCrc(std::size_t length, bool& summedAsClaim);
  /// At the end of the file: warns when a stream that promises an end marker lacks it.
  void AtEndOfFile();

  InputBuffer fIn;
  std::unique_ptr<detail::FileAhead> fAhead;  // a regular file's bytes ahead of the buffer; null for others
  StreamEventDecoder fDecoder;
  detail::Crc32Prefix fPrefix;
  uint64_t fEventIndex = 0;
  uint64_t fDirectChecksumBytes = 0;
  uint64_t fSearchedBytes = 0;
  unsigned fMinorVersion = 0;
  bool fEmptyAndWhole = false;  // the file header says no frame follows
  bool fLastWasEnd = false;     // the last thing read was an intact frame with the end marker
  bool fSawFrames = false;      // anything followed the file header
  uint64_t fQuiet = 0;          // failed frames counted by InsideDamage, not yet reported
  uint64_t fQuietFirst = 0, fQuietLast = 0;
};

}  // namespace eyet3::eventio
