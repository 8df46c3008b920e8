#pragma once
/// @file EventStreamReader.h
/// @brief The reader of binary event streams: framed, checksummed events, resynchronised after damage.

#include <memory>
#include <string>
#include <string_view>

#include "EventIO/EventReader.h"
#include "EventIO/EventStreamLayout.h"
#include "EventIO/InputBuffer.h"
#include "EventIO/StreamEventDecoder.h"
#include "EventIO/detail/DamagedClaims.h"
#include "EventIO/detail/FileAhead.h"

namespace eyet3::eventio {

/// Reads the frames of an event stream one by one.
///
/// Work stays linear in the file, however it is damaged (docs/event-stream.md gives the bound): a frame's
/// payload is checksummed directly once; after a frame has failed its checksum, the running CRC-32 values
/// of the bytes it claimed are kept (detail::DamagedClaims), so that later frames starting inside those
/// bytes (each damaged frame is searched for the next marker from the byte after its own) cost a bounded
/// number of checksum bytes whatever lengths they claim. Such frames that fail too are reported together,
/// in one error, once the reader is past them (a valid frame among them is read as any other).
class EventStreamReader : public EventReader {
 public:
  /// Checks the file header; null and `error` set when it is not a stream this reader reads.
  static std::unique_ptr<EventReader> Create(InputBuffer in, std::string name, std::string& error);
  ~EventStreamReader() override;

  ReadCost Cost() const override;

 protected:
  bool ReadNext(TEyeEvent& event) override;

 private:
  /// What a step of the read leads to: the frame goes on being read, the next frame is looked at (the
  /// step reported or counted what it passed over), the read stops, or a read error ends it.
  enum class Step { kNext, kSkipped, kStop, kError };
  /// Where a frame's bytes are: held, summed from the file's bytes ahead, or cut by the end of the file.
  enum class FrameBytes { kHeld, kAhead, kCut, kError };

  EventStreamReader(InputBuffer buffer, std::string name);

  /// A frame at `offset` that failed: counted when `inside` damage, else reported (`words` gives the
  /// message), and the next marker looked for from the byte after its own; false at a read error.
  template <class Words>
  bool Fail(uint64_t offset, bool inside, const char* field, Words words);
  /// Reports a damaged frame at `offset` and moves past its sync marker to look for the next one.
  bool Resync(uint64_t offset, std::string_view field, std::string_view message);
  /// Bytes up to the next sync marker, reported.
  Step SkipUnsynced(uint64_t offset);
  /// The file ends inside the frame header at `offset`: reported, and the read ends.
  bool CutInsideHeader(uint64_t offset);
  /// The frames at the front inside damage that plainly fail, taken in one run.
  Step TakeDamagedRun();
  /// Makes the frame of `frame` bytes at `offset` readable; `after`: the bytes there are, when cut.
  FrameBytes FillFrame(uint64_t offset, std::size_t frame, uint64_t& after);
  /// CRC-32 of the payload of `length` bytes of the frame at the front.
  uint32_t PayloadCrc(std::size_t length);
  /// A frame whose checksum held from the file's bytes ahead: the buffer takes it, and checks it again.
  Step TakeFrameReadAhead(uint64_t offset, std::size_t frame, uint32_t stored);
  /// Drops bytes up to the next sync marker at or after the held byte `from` (or up to the end of the
  /// file); false at a read error.
  bool SkipToSync(std::size_t from = 0);
  /// Drops the first n held bytes.
  void Drop(std::size_t n);
  detail::DamagedClaims::Held HeldBytes() const;

  bool Stopped(Step step);
  bool Stop();
  bool ReadFailed();
  bool EndOfFile();
  /// Reports the frames counted inside damage, if any.
  void ReportQuiet();
  /// At the end of the file: warns when a stream that promises an end marker lacks it.
  void WarnOfMissingEnd();
  /// The words of a length over the limit, valid until the next call.
  std::string_view ImpossibleLength(std::size_t length);

  InputBuffer fIn;
  std::unique_ptr<detail::FileAhead> fAhead;  // a regular file's bytes ahead of the buffer; null for others
  StreamEventDecoder fDecoder;
  detail::DamagedClaims fDamage;
  uint64_t fEventIndex = 0;
  uint64_t fDirectChecksumBytes = 0;
  uint64_t fSearchedBytes = 0;
  unsigned fMinorVersion = 0;
  bool fEmptyAndWhole = false;  // the file header says no frame follows
  bool fLastWasEnd = false;     // the last thing read was an intact frame with the end marker
  bool fSawFrames = false;      // anything followed the file header
  std::string fWords;           // see ImpossibleLength
};

}  // namespace eyet3::eventio
