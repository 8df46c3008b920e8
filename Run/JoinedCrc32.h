#pragma once
/// @file JoinedCrc32.h
/// @brief The CRC-32 of a whole file joined from those of its pieces, taken in file order, so that no one
/// reads the file again for it.

#include <cstdint>

namespace eyet3::run {

/// Joins the CRC-32s of back-to-back pieces of one file; the join is known only while every piece
/// continues where the one before ended and was read whole.
class JoinedCrc32 {
 public:
  /// The pieces start at byte `from` of the file (the bytes before it are another's).
  explicit JoinedCrc32(uint64_t from = 0) : fCovered(from) {}
  /// The piece [begin, end), whose bytes have the CRC-32 `crc`; `whole` is false when the piece's reader
  /// did not see all of them.
  void Add(uint64_t begin, uint64_t end, uint32_t crc, bool whole);
  /// A piece whose bytes were not summed: the join is lost.
  void Lose() { fKnown = false; }
  /// Whether the pieces covered the bytes [from, size) of the file; Value() is then their CRC-32 (the file's, from 0).
  bool Covers(uint64_t size) const { return fKnown && fCovered == size; }
  uint32_t Value() const { return fCrc; }

 private:
  uint32_t fCrc = 0;
  uint64_t fCovered = 0;
  bool fKnown = true;
};

}  // namespace eyet3::run
