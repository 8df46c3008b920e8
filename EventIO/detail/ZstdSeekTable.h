#pragma once
/// @file ZstdSeekTable.h
/// @brief The index of a zstd file of independent frames: a seek table in a skippable frame at its end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eyet3::eventio::detail {

/// The table's layout, little-endian: the skippable-frame magic 0x184D2A5E and the frame's length
/// (4 bytes each); for every frame of the file, in order, its compressed and its decompressed size (4
/// bytes each, then a 4-byte checksum when the descriptor's bit 7 is set); then the footer: the number
/// of frames (4 bytes), the descriptor (1 byte; bits 2 to 6 reserved, zero) and the magic 0x8F92EAB1.
/// Decoders pass over skippable frames, so a file with a table decompresses as one without.
struct SeekTable {
  static constexpr uint32_t kFrameMagic = 0x184D2A5E;
  static constexpr uint32_t kFooterMagic = 0x8F92EAB1;
  static constexpr std::size_t kFrameHeaderBytes = 8;
  static constexpr std::size_t kFooterBytes = 9;
  static constexpr unsigned char kChecksumFlag = 0x80;
  static constexpr unsigned char kReservedBits = 0x7C;
};

/// One frame's sizes as the table holds them.
struct SeekEntry {
  uint32_t fCompressed = 0;
  uint32_t fDecompressed = 0;
};

/// Appends the skippable frame of a table of `entries` (without checksums) to `out`.
void AppendSeekTable(const std::vector<SeekEntry>& entries, std::string& out);

/// What a table's footer says.
struct SeekFooter {
  uint32_t fFrames = 0;
  std::size_t fEntryBytes = 8;  ///< 12 when the entries carry checksums
  uint64_t fTableBytes = 0;     ///< the whole skippable frame, its header included
};

/// Reads the footer from the last SeekTable::kFooterBytes bytes of a file; false when they are not one.
bool ParseSeekFooter(const unsigned char* footer, SeekFooter& parsed);

/// Reads the entry at `entry` (fEntryBytes long) of a table.
SeekEntry ParseSeekEntry(const unsigned char* entry);

}  // namespace eyet3::eventio::detail
