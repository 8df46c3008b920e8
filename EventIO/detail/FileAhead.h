#pragma once
/// @file FileAhead.h
/// @brief The bytes of a regular file ahead of what the reader's buffer holds, read by their offset.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace eyet3::eventio {
class InputBuffer;
}

namespace eyet3::eventio::detail {

/// Windows of their own on the bytes of a regular file, read by offset, without moving the reader's
/// buffer: the checksum of a frame that claims many megabytes is summed as the bytes pass through them,
/// and the buffer takes the frame only once its checksum held. A damaged claim then costs no buffer of
/// its length (a hostile file of claims of 64 MiB otherwise costs 64 MiB of fresh pages).
///
/// Two kinds of window, so that no byte is read from the file more than twice however the requests
/// jump: a stream window of kWindow bytes for requests that go on from where the last ones were (it
/// only moves forward, each time by most of its length), and pieces of kPiece bytes, aligned on their
/// size, for requests elsewhere (the far ends of claims), each read at most once and kept until the
/// reader's front has passed it (DropBefore).
class FileAhead {
 public:
  /// Bytes of the stream window.
  static constexpr std::size_t kWindow = std::size_t{1} << 20;
  /// Bytes of a piece; a request must not be longer.
  static constexpr std::size_t kPiece = std::size_t{64} << 10;

  explicit FileAhead(InputBuffer& in) : fIn(in) {}
  /// The stream window's memory is left to the thread's next reader of a regular file (a worker reads one
  /// part after the other): its pages are faulted in once, not once per reader.
  ~FileAhead();
  FileAhead(const FileAhead&) = delete;
  FileAhead& operator=(const FileAhead&) = delete;

  /// The n bytes at file offset `at` (n at most kPiece), or null when the file ends before their end or a
  /// read fails. Valid until the next call.
  const unsigned char* Get(uint64_t at, std::size_t n) {
    if (at >= fBase && at + n <= fBase + fSize) return fData.data() + (at - fBase);
    return Load(at, n);
  }
  /// Whether the file holds a byte before offset `end` (reads there when it must).
  /// From its piece, so that the stream window stays where the requests that go on are.
  bool Has(uint64_t end);
  /// The same for a frame whose bytes are asked for next in order: one byte read there, no piece; only
  /// where the file ends before, as Has (so that the end is learnt).
  bool Reaches(uint64_t end);
  /// The requests that follow go on in order from about file offset `at` (a frame's bytes past what the
  /// buffer holds): the stream window moves there when it lies wholly before it, so that they are read
  /// once, by the window, and need no piece. The window still only moves forward.
  void GoOnFrom(uint64_t at) {
    if (at >= fBase + fSize) {
      fBase = at;
      fSize = 0;
    }
  }
  /// Whether the file still ends before offset `end`, exactly where learnt: asked again (one byte read at
  /// the end learnt) when the reader has moved on by a piece since it last asked, at `reading`, for a
  /// file that grows while it is read.
  bool StillEndsBefore(uint64_t end, uint64_t reading);
  /// Whether the file is known to end before offset `end`, without reading.
  bool EndsBefore(uint64_t end) const { return fEndKnown && end > fEnd; }
  /// Where the file ends, once EndsBefore said it does: exactly, or at the latest.
  uint64_t End() const { return fEnd; }
  /// Forgets what was learnt of the file's end: bytes were read past it (the file grew).
  void ForgetEnd() { fEndKnown = fEndExact = false; }
  /// Frees the pieces wholly before file offset `front`: no request goes there again.
  void DropBefore(uint64_t front);
  /// Most bytes allocated at once (for the reader's cost).
  std::size_t Allocated() const { return fPeakAllocated; }
  /// Bytes read from the file so far (for the reader's cost).
  uint64_t BytesCopied() const { return fCopied; }

 private:
  struct Piece {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
  };
  const unsigned char* Load(uint64_t at, std::size_t n);
  /// The piece of index p, read when not held; null at a read error.
  const Piece* PieceAt(uint64_t p);
  /// Reads the stream window from file offset `base` on; false at a read error.
  bool Fill(uint64_t base);
  /// Reads up to n bytes at `at` into dst; the count read (short at the end of the file), -1 on error.
  long ReadFully(unsigned char* dst, std::size_t n, uint64_t at);
  void NoteEnd(uint64_t at, bool exact);
  /// Learns exactly where the file ends, known to end before `before`.
  void LearnEnd(uint64_t before);
  void CountAllocated();

  InputBuffer& fIn;
  std::vector<unsigned char> fData;  // the stream window
  uint64_t fBase = 0;
  std::size_t fSize = 0;
  std::deque<Piece> fPieces;  // pieces fFirstPiece, fFirstPiece + 1, ...; empty ones not read
  uint64_t fFirstPiece = 0;
  std::size_t fPiecesHeld = 0;
  std::vector<unsigned char> fJoined;  // a request across two pieces, copied together
  bool fEndKnown = false;              // a read came short: the file ends at fEnd (or before, unless fEndExact)
  bool fEndExact = false;
  uint64_t fEnd = 0;
  bool fProbed = false;  // the end was asked again, with the reader at fProbedAt
  uint64_t fProbedAt = 0;
  uint64_t fCopied = 0;
  std::size_t fPeakAllocated = 0;
};

}  // namespace eyet3::eventio::detail
