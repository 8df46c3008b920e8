#include "EventIO/detail/FileAhead.h"

#include <algorithm>
#include <cstring>

#include "EventIO/InputBuffer.h"

namespace eyet3::eventio::detail {

namespace {
// Requests that go on from the stream window come a little behind its end now and then (the start of a
// range just before its end): the window starts a little before the piece asked for.
constexpr std::size_t kBehind = 4096;
// Pieces are kept in a row from the first one held; a request further than this beyond it is read
// without keeping its piece.
constexpr uint64_t kMostPiecesAhead = uint64_t{1} << 16;
/// The stream window a thread's last reader let go, for its next one.
struct KeptWindow {
  std::vector<unsigned char> bytes;
  ~KeptWindow() { tGone = true; }
  /// Set once the thread's kept window is gone (at its exit): a window let go after that is freed.
  static thread_local bool tGone;
};
thread_local bool KeptWindow::tGone = false;

std::vector<unsigned char>* Kept() {
  static thread_local KeptWindow kept;
  return KeptWindow::tGone ? nullptr : &kept.bytes;
}
}  // namespace

FileAhead::~FileAhead() {
  std::vector<unsigned char>* kept = Kept();
  if (kept && kept->empty()) kept->swap(fData);
}

long FileAhead::ReadFully(unsigned char* dst, std::size_t n, uint64_t at) {
  std::size_t got = 0;
  std::string error;
  while (got < n) {
    const long r = fIn.ReadAt(reinterpret_cast<char*>(dst) + got, n - got, at + got, error);
    if (r < 0) return -1;  // left to the buffer's own reads to report
    if (r == 0) {
      NoteEnd(at + got, got > 0 || at == 0);
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  fCopied += got;
  return static_cast<long>(got);
}

void FileAhead::NoteEnd(uint64_t at, bool exact) {
  // The file ends here, or (nothing read past a first offset) somewhere before.
  if (!fEndKnown || at < fEnd || (at == fEnd && exact)) {
    fEndKnown = true;
    fEnd = at;
    fEndExact = exact;
  }
}

void FileAhead::CountAllocated() {
  fPeakAllocated = std::max(fPeakAllocated, fData.capacity() + fJoined.capacity() + fPiecesHeld * kPiece);
}

bool FileAhead::Has(uint64_t end) {
  if (end == 0) return true;
  if (fEndKnown && end > fEnd) return false;
  if (end > fBase && end <= fBase + fSize) return true;
  const uint64_t p = (end - 1) / kPiece;
  const Piece* piece = PieceAt(p);
  if (piece && piece->size == 0 && p > 0) LearnEnd(p * kPiece);
  if (piece) return piece->size > (end - 1) % kPiece;
  unsigned char probe = 0;
  return ReadFully(&probe, 1, end - 1) == 1;
}

bool FileAhead::Reaches(uint64_t end) {
  if (end == 0 || (end > fBase && end <= fBase + fSize)) return true;
  if (fEndKnown && end > fEnd) return false;
  // Read straight, not through ReadFully: a short read here notes no end, Has learns it.
  char probe = 0;
  std::string error;
  if (fIn.ReadAt(&probe, 1, end - 1, error) == 1) {
    ++fCopied;
    return true;
  }
  return Has(end);
}

bool FileAhead::StillEndsBefore(uint64_t end, uint64_t reading) {
  if (!EndsBefore(end) || !fEndExact) return false;
  if (fProbed && reading < fProbedAt + kPiece) return true;
  fProbed = true;
  fProbedAt = reading;
  unsigned char probe = 0;
  if (ReadFully(&probe, 1, fEnd) != 1) return true;
  ForgetEnd();  // the file grew
  return false;
}

void FileAhead::LearnEnd(uint64_t before) {
  // From the last piece of the size the file had when opened (or less), read on its own.
  const uint64_t size = std::min<uint64_t>(fIn.FileSize(), before);
  const uint64_t from = size > kPiece ? size - kPiece : 0;
  fJoined.resize(2 * kPiece);
  CountAllocated();
  (void)ReadFully(fJoined.data(), 2 * kPiece, from);
}

bool FileAhead::Fill(uint64_t base) {
  if (fData.empty()) {
    if (std::vector<unsigned char>* kept = Kept()) fData.swap(*kept);
    if (fData.empty()) fData.resize(kWindow + InputBuffer::kPadding);
  }
  CountAllocated();
  fSize = 0;
  fBase = base;
  const long got = ReadFully(fData.data(), kWindow, base);
  if (got < 0) return false;
  fSize = static_cast<std::size_t>(got);
  // The padding reads as zeros, whatever a reader before left in the window.
  std::memset(fData.data() + fSize, 0, InputBuffer::kPadding);
  return true;
}

const FileAhead::Piece* FileAhead::PieceAt(uint64_t p) {
  if (fPieces.empty()) fFirstPiece = p;
  if (p < fFirstPiece) {
    if (fFirstPiece - p >= kMostPiecesAhead) return nullptr;
    for (uint64_t k = p; k < fFirstPiece; ++k) fPieces.emplace_front();
    fFirstPiece = p;
  }
  if (p - fFirstPiece >= kMostPiecesAhead) return nullptr;
  while (p - fFirstPiece >= fPieces.size()) fPieces.emplace_back();
  Piece& piece = fPieces[p - fFirstPiece];
  if (!piece.bytes) {
    piece.bytes = std::make_unique<unsigned char[]>(kPiece + InputBuffer::kPadding);
    ++fPiecesHeld;
    CountAllocated();
    const long got = ReadFully(piece.bytes.get(), kPiece, p * kPiece);
    if (got < 0) {
      piece.bytes.reset();
      --fPiecesHeld;
      return nullptr;
    }
    piece.size = static_cast<std::size_t>(got);
  }
  return &piece;
}

void FileAhead::DropBefore(uint64_t front) {
  while (!fPieces.empty() && (fFirstPiece + 1) * kPiece <= front) {
    if (fPieces.front().bytes) --fPiecesHeld;
    fPieces.pop_front();
    ++fFirstPiece;
  }
  if (fPieces.empty()) fFirstPiece = front / kPiece;
}

const unsigned char* FileAhead::Load(uint64_t at, std::size_t n) {
  if (n > kPiece || (fEndKnown && at + n > fEnd)) return nullptr;
  // Going on from the stream window (or its first use): the window moves forward.
  const bool onward = fData.empty() || (at >= fBase && at < fBase + fSize + kWindow);
  if (onward) {
    if (!Fill(std::max(fBase, at > kBehind ? at - kBehind : 0))) return nullptr;
    // Nothing there: the file ends before the window. Where exactly is learnt from its last bytes (the
    // size it had when opened, or less), so that a claim past the end can be told by how much.
    if (fSize == 0 && fBase > 0) LearnEnd(fBase);
    return at + n <= fBase + fSize ? fData.data() + (at - fBase) : nullptr;
  }
  // Elsewhere: from its piece, or the two it spans.
  const uint64_t p = at / kPiece;
  const std::size_t within = static_cast<std::size_t>(at - p * kPiece);
  const Piece* first = PieceAt(p);
  if (!first) {
    // Too far ahead to keep, or a read error: read on its own.
    fJoined.resize(n + InputBuffer::kPadding);
    CountAllocated();
    return ReadFully(fJoined.data(), n, at) == static_cast<long>(n) ? fJoined.data() : nullptr;
  }
  if (within + n <= first->size) return first->bytes.get() + within;
  if (first->size < kPiece) return nullptr;  // the file ends inside this piece
  const std::size_t head = kPiece - within;
  fJoined.resize(n + InputBuffer::kPadding);
  CountAllocated();
  std::memcpy(fJoined.data(), first->bytes.get() + within, head);
  const Piece* second = PieceAt(p + 1);
  if (!second || second->size < n - head) return nullptr;
  std::memcpy(fJoined.data() + head, second->bytes.get(), n - head);
  return fJoined.data();
}

}  // namespace eyet3::eventio::detail
