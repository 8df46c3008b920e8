#pragma once
/// @file PieceReader.h
/// @brief Reads the events of one piece of a file (ShardSplit.h) as a reader of the whole file would.

#include <cstdint>
#include <memory>
#include <string>

#include "EventIO/CompressedFrames.h"
#include "EventIO/EventReader.h"
#include "Run/PieceSource.h"

namespace eyet3::run {

/// What a piece holds beyond its events: the counts a later piece of the same file needs to number its own
/// events and lines as the whole file's reader would, and the checksum of its bytes.
///
/// Event places (fBegin, fEnd, the reader's offsets) count the bytes the reader takes: a compressed file's
/// decompressed bytes. The checksum of the whole file is joined from the bytes the file stores (fStored...): for a
/// file that is not compressed those are the same bytes; for one of independent frames (CompressedFrames.h) they
/// are the piece's whole frames, the index after the last frame with the last piece.
struct PieceCounts {
  uint64_t fBegin = 0;     ///< first byte of the piece's events (an event start)
  uint64_t fEnd = 0;       ///< first byte after them (the next piece's fBegin)
  uint64_t fIndices = 0;   ///< event positions the piece used: events read and damaged events skipped
  uint64_t fLines = 0;     ///< line breaks in the piece (JSON Lines; 0 in an event stream)
  uint32_t fCrc32 = 0;     ///< zlib's CRC-32 of bytes [fBegin, fEnd) (of a compressed file: its stored bytes')
  bool fComplete = false;  ///< every byte of the piece was read
  /// The piece ends inside an event: an event's own bytes hold an intact frame header, which the cut took for the
  /// next event's start. The shares then do not hold that file's events as its reader does.
  bool fCutInsideEvent = false;
  uint64_t fStoredBegin = 0;  ///< the piece's first byte in the file as stored
  uint64_t fStoredEnd = 0;    ///< the first stored byte after it (the next piece's fStoredBegin)
};

/// The reader of one piece: events keep the byte offsets of the whole file; their positions and line numbers
/// count from the piece's start (add those of the file's earlier pieces to get the whole file's).
class PieceReader {
 public:
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  /// Opens the piece [cutBegin, cutEnd) of `path` (cut by bytes of the file as stored; ShardPiece). The piece
  /// that starts the file opens it as a whole file does and reports, through `error`, what a reader of the whole
  /// file reports at its opening (null returned). A later piece of a file that is no event file returns null with
  /// `error` empty: the first piece has said so. A compressed file is cut at its frames: a piece holds the frames
  /// that start in [cutBegin, cutEnd); one that cannot be split (CompressedFrames.h) is refused by every piece,
  /// with the reason in `error`.
  static std::unique_ptr<PieceReader> Open(const std::string& path, uint64_t cutBegin, uint64_t cutEnd,
                                           std::string& error);

  /// The reader; its offsets are converted by FileOffset. Set its error handler through SetErrorHandler.
  EventReader& Reader() { return *fReader; }
  /// Sends the reader's errors to `handler`, after noting one that shows the piece's end cut an event.
  void SetErrorHandler(EventReader::ErrorHandler handler);
  /// The counts so far; complete once Reader().Next returned false.
  PieceCounts Counts() const;
  /// Whether the piece holds the end of its file: it reaches it, and it is not the empty piece after the one that
  /// holds the file's last event (that one reaches the end too).
  bool HoldsFileEnd() const {
    return fCounts.fEnd == fFileSize && (fCounts.fBegin < fCounts.fEnd || fCounts.fBegin == 0);
  }
  /// Bytes the whole file's reader takes (a compressed file's decompressed bytes).
  uint64_t FileSize() const { return fFileSize; }
  /// Whether the file is compressed (its piece is whole frames).
  bool Compressed() const { return fCompressed; }
  /// Converts an offset the reader reports to the whole file's.
  uint64_t FileOffset(uint64_t readerOffset) const { return readerOffset - fPrefix + fCounts.fBegin; }

 private:
  PieceReader() = default;
  /// Finds the piece's frames of a compressed file and the stored bytes' checksum; false with `error` set when the
  /// file cannot be split or read.
  bool PlaceInFrames(const std::string& path, int fd, uint64_t cutBegin, uint64_t cutEnd, std::string& error);

  std::unique_ptr<EventReader> fReader;
  PieceSource* fSource = nullptr;  // owned by the reader's buffer
  uint64_t fPrefix = 0;            // bytes put before the piece (the file header of an event stream)
  uint64_t fFileSize = 0;          // bytes the reader of the whole file takes (decompressed)
  PieceCounts fCounts;
  bool fCutInsideEvent = false;
  bool fCompressed = false;
  eventio::FrameList fFrames;  // of a compressed file
  std::size_t fFirstFrame = 0, fEndFrame = 0;
};

/// zlib's CRC-32 of a whole file, read in chunks; false with `error` set when it cannot be read.
bool FileCrc32(const std::string& path, uint32_t& crc, std::string& error);

}  // namespace eyet3::run
