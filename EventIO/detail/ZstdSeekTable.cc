/*
 * Writes a seek table in one go and reads one back in pieces: the footer tells how long the
 * entries and the whole table are, and the entries are then parsed one at a time.
 */
#include "EventIO/detail/ZstdSeekTable.h"

#include "EventIO/EventStreamLayout.h"

namespace eyet3::eventio::detail {

void AppendSeekTable(const std::vector<SeekEntry>& entries, std::string& out) {
  // Leaves out the 8-byte frame header: 3 entries give 3 * 8 + 9 = 33, in a table of 41 bytes.
  const uint64_t body = entries.size() * uint64_t{8} + SeekTable::kFooterBytes;
  PutU32(out, SeekTable::kFrameMagic);
  PutU32(out, static_cast<uint32_t>(body));
  for (const SeekEntry& e : entries) {
    PutU32(out, e.fCompressed);
    PutU32(out, e.fDecompressed);
  }
  PutU32(out, static_cast<uint32_t>(entries.size()));
  out.push_back('\0');  // no checksums: every frame carries its own content checksum
  PutU32(out, SeekTable::kFooterMagic);
}

bool ParseSeekFooter(const unsigned char* footer, SeekFooter& parsed) {
  if (LoadU32(footer + 5) != SeekTable::kFooterMagic || (footer[4] & SeekTable::kReservedBits) != 0) return false;
  parsed.fFrames = LoadU32(footer);
  parsed.fEntryBytes = (footer[4] & SeekTable::kChecksumFlag) != 0 ? 12 : 8;
  // The 64-bit factor keeps a large frame count from wrapping.
  parsed.fTableBytes =
      SeekTable::kFrameHeaderBytes + parsed.fFrames * uint64_t{parsed.fEntryBytes} + SeekTable::kFooterBytes;
  return true;
}

SeekEntry ParseSeekEntry(const unsigned char* entry) { return {LoadU32(entry), LoadU32(entry + 4)}; }

}  // namespace eyet3::eventio::detail
