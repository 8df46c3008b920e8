#pragma once
/// @file FileAhead.h
/// @brief The bytes of a regular file ahead of what the reader's buffer holds, read by their offset.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eyet3::eventio {
class InputBuffer;
}

namespace eyet3::eventio::detail {

/// A window of its own on the bytes of a regular file, read by offset, without moving the reader's
/// buffer: the checksum of a frame that claims many megabytes is summed as the bytes pass through it,
/// and the buffer takes the frame only once its checksum held. A damaged claim then costs no buffer of
/// its length (a hostile file of claims of 64 MiB otherwise costs 64 MiB of fresh pages, most of its
/// reading time).
class FileAhead {
 public:
  /// Bytes held at once; a piece asked for must be shorter.
  static constexpr std::size_t kWindow = std::size_t{1} << 20;

  explicit FileAhead(InputBuffer& in) : fIn(in) {}

  /// The n bytes at file offset `at`, or null when the file ends before their end or a read fails.
  const unsigned char* Get(uint64_t at, std::size_t n) {
    if (at >= fBase && at + n <= fBase + fSize) return fData.data() + (at - fBase);
    return Load(at, n);
  }
  /// Whether the file holds a byte before offset `end` (reads ahead when it must).
  bool Has(uint64_t end) {
    if (end == 0) return true;
    if (fEndKnown && end > fEnd) return false;
    return Get(end - 1, 1) != nullptr;
  }
  /// Whether the file is known to end before offset `end`, without reading.
  bool EndsBefore(uint64_t end) const { return fEndKnown && end > fEnd; }
  /// Where the file ends, once EndsBefore said it does: exactly when EndIsExact, else at the latest.
  uint64_t End() const { return fEnd; }
  bool EndIsExact() const { return fEndExact; }
  /// Bytes allocated (for the reader's cost).
  std::size_t Allocated() const { return fData.capacity(); }

 private:
  const unsigned char* Load(uint64_t at, std::size_t n);
  /// Reads the window from file offset `base` on; false at a read error.
  bool Fill(uint64_t base);

  InputBuffer& fIn;
  std::vector<unsigned char> fData;
  uint64_t fBase = 0;
  std::size_t fSize = 0;
  bool fEndKnown = false;  // a read came short: the file ends at fEnd (or before, unless fEndExact)
  bool fEndExact = false;
  uint64_t fEnd = 0;
};

}  // namespace eyet3::eventio::detail
