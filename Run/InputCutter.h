#pragma once
/// @file InputCutter.h
/// @brief The parent's view of one input of `t3 classify --jobs N`: its form, and where it can be cut
/// into parts that workers classify apart.

#include <climits>
#include <cstdint>
#include <string>

#include <memory>

#include "EventIO/CompressedFrames.h"
#include "EventIO/EventFormat.h"
#include "EventIO/InputBuffer.h"
#include "Run/DecompressionStage.h"
#include "Run/PartJob.h"
#include "Run/RunControl.h"

namespace eyet3::run {

/// The file that holds the inputs which cannot be read twice (standard input, pipes): the parent copies
/// them into it as it goes, and the workers read their parts from it. It lives in $TMPDIR (or /tmp)
/// without a name, and what every worker is done with is given back to the file system.
class Spool {
 public:
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  /// The descriptor, -1 when the file could not be made (Error says why).
  int Fd() const { return fFd; }
  const std::string& Error() const { return fError; }
  /// Appends bytes at spool offset `at`; false on a write error.
  bool Write(uint64_t at, const char* data, std::size_t n);
  /// Gives back the space of spool bytes below `upTo`.
  void Release(uint64_t upTo);

 private:
  int fFd = -1;
  uint64_t fReleased = 0;
  std::string fError;
};

/// One input, opened by the parent and cut into parts at places where one reader's walk over the whole
/// input also passes (a frame's sync marker, a line's start).
class InputCutter {
 public:
  /// What came of the attempt to cut the next part.
  enum Cut { kPart, kNeedData, kDone };

  /// `control` tells of an interrupt while a pipe is read.
  explicit InputCutter(const RunControl& control) : fControl(control) {}

  /// Whether the input is read through the spool (standard input, a pipe, anything but a regular file).
  static bool NeedsSpool(const std::string& path);

  /// Opens the input; false with `error` set (as one process reports it) when it is not an event file.
  /// `spool` is used when NeedsSpool, its bytes from `spoolBase` on.
  bool Open(const std::string& path, Spool* spool, uint64_t spoolBase, std::string& error);
  /// Cuts only the bytes [begin, end) of the regular file opened, a shard's piece (PieceReader: `begin` is 0 or
  /// an event start, `end` the next piece's begin): the parts' readers take no byte past `end`, where the piece's
  /// reader finds its file's end.
  void Restrict(uint64_t begin, uint64_t end);
  ~InputCutter();

  /// Cuts the next part of about `bytes` bytes into `job` (fSeq is left to the caller). A pipe that has
  /// nothing more to read for now gives a shorter part, so that a slow writer's events are not held back.
  Cut Next(uint64_t bytes, PartJob& job);

  /// A spooled input: reads more of it into the spool; false at its end or on a read error (Error()).
  bool ReadMore();
  /// Whether a spooled input has no byte ready to be read now.
  bool Stalled() const;
  /// What the parent waits on for more of a spooled input (its descriptor, or the decompression stage's); -1 for
  /// a file.
  int InputFd() const { return fStage ? fStage->WakeFd() : fInFd; }
  /// Whether all of the input is known (a regular file, or a spooled one read to its end).
  bool Ended() const { return fEnded; }
  /// Whether the input is read through the spool.
  bool Spooled() const { return fSpool != nullptr; }
  /// Bytes of the input known so far.
  uint64_t Size() const { return fSize; }
  /// Spool offset just past this input's known bytes.
  uint64_t SpoolEnd() const { return fBase + fSize; }
  /// The input offset of the next part; below it the input is cut.
  uint64_t Position() const { return fPos; }
  /// JSON Lines: the bytes looked at so far for the line ends parts are cut at (for tests that bound the
  /// parent's work). Each search goes on where it stopped when more bytes come, and neither looks again at
  /// bytes it, or the other before it, found without a line end: a byte is looked at at most once by the
  /// search ahead of the parts' targets and once by that of a stalled pipe's known end, however long its
  /// line.
  uint64_t LineBytesSearched() const { return fLineBytesSearched; }
  const std::string& Name() const { return fName; }
  const std::string& Error() const { return fError; }

 private:
  class HeadSource;
  bool OpenSpooled(const std::string& path, std::string& error);
  /// A compressed file of independent frames that start at events: cut where frames start, the parts read
  /// by the workers from the file, each decompressing its own frames.
  bool OpenFrames(const std::string& path, std::string& error);
  Cut CutAtFrames(uint64_t bytes, PartJob& job);
  Cut CutAhead(uint64_t bytes, PartJob& job);
  /// The part up to the last place of the known bytes from which the walk surely goes on; false if none.
  bool CutAtKnownEnd(PartJob& job);
  /// Makes fKnown the known end's search for the part at fPos, keeping what it knows of the bytes after it.
  void KnownEndFromHere();
  void FillJob(uint64_t end, uint64_t limit, PartJob& job);
  /// Reads up to n bytes at input offset `at` (short at the known end).
  std::size_t ReadAt(uint64_t at, char* dst, std::size_t n);
  /// Whether a frame header that the reader would take starts at `at`; its frame's length in `frame`.
  bool FrameAt(uint64_t at, uint64_t& frame);
  /// Offset of the next frame header the reader takes at or after `from`; past the known bytes, the place
  /// from which a search goes on once there are more.
  uint64_t NextFrame(uint64_t from);

  /// The search for the end of the part that starts at fFor.
  struct Scan {
    uint64_t fFor = UINT64_MAX;
    uint64_t fAt = 0;  ///< where the search goes on
    bool fFound = false;
    uint64_t fEnd = 0;
  };
  /// The bytes of a stalled pipe known to be whole events, from fFor on.
  struct KnownEnd {
    uint64_t fFor = UINT64_MAX;
    uint64_t fScanned = 0;  ///< looked at up to here (JSON Lines)
    uint64_t fEnd = 0;      ///< whole events end here
  };

  const RunControl& fControl;
  std::string fName;
  EventFormat fFormat = EventFormat::kEventStream;
  std::string fHeader;
  Spool* fSpool = nullptr;
  int fFd = -1;                                  // where the known bytes are read back (the file, or the spool)
  int fInFd = -1;                                // a spooled input's own descriptor
  std::unique_ptr<eventio::ByteSource> fSource;  // its bytes, decompressed when it is compressed
  /// A compressed file, once its first bytes are known: decompressed into the spool by a stage of its own, from
  /// input offset fStageBase on.
  std::unique_ptr<DecompressionStage> fStage;
  uint64_t fStageBase = 0;
  EventCompression fCompression = EventCompression::kNone;
  uint64_t fBase = 0;
  uint64_t fSize = 0;
  uint64_t fPos = 0;
  bool fEnded = false;
  bool fCutAny = false;        // a part has been cut
  std::string fReadBuffer;     // what ReadMore reads into
  std::string fInputError;     // why a spooled input's bytes ended before its end, if they did
  eventio::FrameList fFrames;  // of a compressed file cut at its frames
  Scan fScan;
  KnownEnd fKnown;
  uint64_t fLineBytesSearched = 0;
  std::string fError;
};

}  // namespace eyet3::run
