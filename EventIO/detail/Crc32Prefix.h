#pragma once
/// @file Crc32Prefix.h
/// @brief CRC-32 of any range of a window from running values, so that damage costs no second pass.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "EventIO/Crc32Short.h"
#include "EventIO/detail/FileAhead.h"

namespace eyet3::eventio::detail {

/// `crc` moved n zero bytes on without conditioning: crc * x^(8n) mod P, the step that joins the CRC of a
/// first part to the CRC of the n bytes after it (zlib's crc32_combine), in constant time for n < 2^28.
uint32_t Crc32Shift(uint32_t crc, uint64_t n);

/// Where a Crc32Prefix reads the bytes of its stretch: a window holding them from file offset `offset` on,
/// up to `end`, and for bytes past it, when there is one, a reader of the file's bytes ahead.
class Crc32Window {
 public:
  Crc32Window(const unsigned char* data, uint64_t offset, uint64_t end = ~uint64_t{0} >> 1, FileAhead* ahead = nullptr)
      : fData(data), fOffset(offset), fEnd(end), fAhead(ahead) {}
  /// The n bytes at file offset `from` (n at most kMaxPiece). Should the bytes ahead no longer be there (the
  /// file cut short meanwhile, or a read failed), zeros stand for them: the checksum they enter fails.
  const unsigned char* Get(uint64_t from, std::size_t n) const {
    return from >= fOffset && from + n <= fEnd ? fData + (from - fOffset) : Ahead(from, n);
  }
  /// The longest piece asked for at once.
  static constexpr std::size_t kMaxPiece = std::size_t{64} << 10;

 private:
  const unsigned char* Ahead(uint64_t from, std::size_t n) const {
    const unsigned char* bytes = fAhead ? fAhead->Get(from, n) : nullptr;
    return bytes ? bytes : Zeros();
  }
  static const unsigned char* Zeros();

  const unsigned char* fData;
  uint64_t fOffset, fEnd;
  FileAhead* fAhead;
};

/// Running CRC-32 values of a stretch of bytes held in a moving window: kept every kBlockBytes as the
/// stretch grows (one pass at the checksum's full speed), and every kStep and at the window's front once a
/// range asks for them, each at most once. The CRC-32 of any range inside the stretch then costs at most
/// 2 * kStep bytes of checksum and two shifts, however long the range, plus the steps it is the first to
/// ask for: over any number of ranges, at most the stretch's length more. The event stream reader uses it
/// once a frame has failed its checksum, so that frames claiming lengths over damaged bytes cost their
/// claims only once.
class Crc32Prefix {
 public:
  /// Which kernels check the frames of a run (ExtendAndMatch): the quickest this processor has, or the
  /// portable ones.
  enum class Kernels { kQuickest, kPortable };
  explicit Crc32Prefix(Kernels kernels = Kernels::kQuickest);
  /// Each value costs a call of the CRC-32 on kStep bytes, short enough that a range's ends cost little
  /// (measured: with 128 rather than 64, a file of 1024 claims of 64 MiB reads 15 % faster and a file of
  /// frame headers no slower; 256 makes the file of frame headers 35 % slower).
  static constexpr std::size_t kStep = 128;
  /// The values kept as the stretch grows, one every kBlockBytes: a block's steps are summed when a range
  /// first asks for one.
  static constexpr std::size_t kBlockBytes = kStep * 512;

  /// Starts a stretch at file offset `origin` (its front).
  void Reset(uint64_t origin);
  /// Forgets the stretch.
  void Clear() { fActive = false; }
  bool Active() const { return fActive; }
  /// File offset where the stretch starts.
  uint64_t Origin() const { return fOrigin; }
  /// File offset where the running values end.
  uint64_t End() const { return fOrigin + fSize; }
  /// File offset of the front.
  uint64_t Front() const { return fFront; }
  /// Extends the stretch to `end`; `window` gives the bytes up to `end`.
  void Extend(const Crc32Window& window, uint64_t end) {
    // A few bytes inside one block, as frame after frame of a hostile file asks: inline.
    const uint64_t at = End();
    if (end > at && end - at < kCrc32ShortBytes && SameBlock(at, end)) {
      const auto n = static_cast<std::size_t>(end - at);
      fLast = Crc32UpdateShort(fLast, window.Get(at, n), n);
      fChecksumBytes += n;
      fSize += n;
      return;
    }
    ExtendInSteps(window, end);
  }
  /// Moves the front to `front`, before the window lets go of the bytes ahead of it; past End(), the
  /// stretch is forgotten.
  void SetFront(const Crc32Window& window, uint64_t front);
  /// Running value from the origin to `offset`, between the front and End().
  uint32_t ValueAt(const Crc32Window& window, uint64_t offset) { return At(window, offset); }
  /// The same, summed from the nearest value known (the front, a value just computed, its block's or its
  /// step's), however far that is, up to a block: for a caller that asks it a bounded number of times per
  /// byte the window holds (the end of a chain, the front moving on), where the steps would cost more.
  uint32_t ValueFromNearest(const Crc32Window& window, uint64_t offset);
  /// CRC-32 of the bytes from `begin` to `end` (between Front() and End()) when the `checked` bytes before
  /// `begin` end with the CRC-32 of the others, little-endian (a frame header whose checksum held): from
  /// the front, they cost no checksum. `window` as for Extend.
  uint32_t RangeAfterChecked(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked);
  /// A frame of a run inside the stretch in one call: extends the stretch to `end` when it ends before,
  /// then tells whether the range's CRC-32 (as RangeAfterChecked, the running value at `begin - checked`
  /// given as `startValue`: it need not be the front) is `stored`; the value at `begin` in `beginValue`.
  bool ExtendAndMatch(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked, uint32_t startValue,
                      uint32_t stored, uint32_t& beginValue) {
    return fKernels == Kernels::kQuickest
               ? ExtendAndMatchQuickest(window, begin, end, checked, startValue, stored, beginValue)
               : ExtendAndMatchPortable(window, begin, end, checked, startValue, stored, beginValue);
  }

  /// A chain of frames of one claimed length n, each header right where the payload of the one before
  /// starts (a file of frame headers). With d = at(end) ^ shift(start, checked + n), the range's CRC-32
  /// less `check`, the next frame's d is Crc32Update(d, the `checked` bytes after end) ^ `step`: a frame of
  /// the chain costs the checksum of `checked` bytes and no multiplication, and the stretch is brought to
  /// the chain's end once, when it ends.
  struct Chain {
    uint32_t d = 0, step = 0, check = 0;
    uint64_t end = 0;  // where the last frame's range ends
  };
  /// Starts a chain at the frame at `offset` whose range of n bytes ends at End(), its header starting at
  /// `startValue`, which is kept: the chain's end is summed from there.
  Chain StartChain(uint64_t offset, uint32_t startValue, uint64_t n, std::size_t checked);
  /// Ends a chain whose last frame's header starts at `startValue`: the stretch then ends at chain.end,
  /// which must lie in the block where it ends now.
  void EndChain(const Chain& chain, uint32_t startValue, uint64_t n, std::size_t checked);
  /// Whether `end` lies in the block of `at` (a chain may run to it).
  bool SameBlock(uint64_t at, uint64_t end) const {
    return (at - fOrigin) / kBlockBytes == (end - fOrigin) / kBlockBytes;
  }
  /// Bytes put through a checksum so far (for tests that bound the work done on hostile files).
  uint64_t ChecksumBytes() const { return fChecksumBytes; }

 private:
  /// Running value from the origin to `offset` (inside the stretch, not before the front).
  uint32_t At(const Crc32Window& window, uint64_t offset);
  /// Makes the value of `step` (at or after the front) known, from the last known one of its block.
  void SumSteps(const Crc32Window& window, uint64_t step);
  void ExtendInSteps(const Crc32Window& window, uint64_t end);
  /// CRC-32 of the bytes from `begin` to `end`, both between the front and End().
  uint32_t Range(const Crc32Window& window, uint64_t begin, uint64_t end);
  /// RangeAfterChecked from the running value at `begin - checked`; the one at `begin` in `beginValue`.
  uint32_t RangeAfterStart(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked,
                           uint32_t startValue, uint32_t& beginValue);
  /// The shifts RangeAfterStart needs for a range of n bytes after `checked` bytes, kept while n and
  /// `checked` stay the same.
  void CheckedShifts(uint64_t n, std::size_t checked) {
    if (!fHaveChecked || fCheckedLength != n || fCheckedBytes != checked) ComputeCheckedShifts(n, checked);
  }
  void ComputeCheckedShifts(uint64_t n, std::size_t checked);
  // The kernels of ExtendAndMatch (Crc32PrefixKernels.cc).
  bool ExtendAndMatchPortable(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked,
                              uint32_t startValue, uint32_t stored, uint32_t& beginValue);
  bool ExtendAndMatchQuickest(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked,
                              uint32_t startValue, uint32_t stored, uint32_t& beginValue);
  /// Keeps a running value in the two-entry cache.
  void Remember(uint64_t offset, uint32_t value);

  static constexpr std::size_t kStepsPerBlock = kBlockBytes / kStep;
  // The CRC-32 of bytes that end with their own CRC-32 (little-endian) is the same for all of them (zlib's
  // residue), so the running value after them is the one before moved on plus that constant:
  //   at(begin) = shift(start, checked) ^ R, and the range's
  //   at(end) ^ shift(at(begin), n) = at(end) ^ shift(start, checked + n) ^ shift(R, n).
  static constexpr uint32_t kResidue = 0x2144DF1Cu;

  Kernels fKernels;
  bool fActive = false;
  uint64_t fOrigin = 0;
  uint64_t fSize = 0;                  // bytes of the stretch with running values
  uint64_t fDropped = 0;               // running values dropped from the front
  std::vector<uint32_t> fBlockValues;  // [k]: CRC-32 from the origin to origin + k * kBlockBytes
  std::vector<uint32_t> fValues;       // [i]: CRC-32 from the origin to origin + (fDropped + i) * kStep, where known
  std::vector<uint32_t> fStepsKnown;   // [k]: steps of block k from its start whose values are known
  uint32_t fLast = 0;                  // running value at End()
  uint64_t fFront = 0;                 // offset of fFrontValue, the first byte the window still holds
  uint32_t fFrontValue = 0;
  // The two values last computed, to start the next ones near them: the frames of a hostile file come in
  // a row, each asking for its start and its end a little after the previous frame's.
  uint64_t fCachedAt[2] = {};
  uint32_t fCachedValue[2] = {};
  bool fCached[2] = {};
  unsigned fCacheNext = 0;
  uint64_t fShiftLength = 0;  // the length of the last range, and x^(8n) mod P for it
  uint32_t fShift = 0;
  bool fHaveShift = false;
  // The same for RangeAfterStart: shifts over the checked bytes, over them and the range, and the residue's.
  uint64_t fCheckedLength = 0;
  std::size_t fCheckedBytes = 0;
  uint32_t fCheckedToBegin = 0, fCheckedToEnd = 0, fResidueToEnd = 0;
  bool fHaveChecked = false;
  uint64_t fChecksumBytes = 0;
};

}  // namespace eyet3::eventio::detail
