/*
 * Writes the gzip header whose extra field holds a member's two lengths, and reads it back:
 * ExtraFieldEnd tells from the first 12 bytes how many the caller must hold before
 * ParseIndexedMemberHeader walks the subfields.
 */
#include "EventIO/detail/GzipIndexedMember.h"

#include "EventIO/EventStreamLayout.h"

namespace eyet3::eventio::detail {

namespace {

constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kReservedFlags = 0xE0;
constexpr unsigned char kOsUnknown = 255;

// The low half goes first, to match the little-endian order LoadU64 reads back.
void PutU64(std::string& out, uint64_t v) {
  PutU32(out, static_cast<uint32_t>(v));
  PutU32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace

void AppendIndexedMemberHeader(uint64_t memberBytes, uint64_t dataBytes, std::string& out) {
  // Magic, deflate, FEXTRA, no time stamp (the same events give the same file), no extra flags.
  const unsigned char fixed[10] = {0x1f, 0x8b, 8, kFlagExtra, 0, 0, 0, 0, 0, kOsUnknown};
  out.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
  // XLEN also counts the subfield's own id and length: 4 + 16 = 20, so the header ends at 12 + 20
  // = 32, which is kHeaderBytes.
  PutU16(out, 4 + IndexedMember::kSubfieldBytes);
  out.append(reinterpret_cast<const char*>(IndexedMember::kSubfieldId), 2);
  PutU16(out, IndexedMember::kSubfieldBytes);
  PutU64(out, memberBytes);
  PutU64(out, dataBytes);
}

std::size_t ExtraFieldEnd(const unsigned char* header) {
  if (header[0] != 0x1f || header[1] != 0x8b || header[2] != 8 || (header[3] & kReservedFlags) != 0 ||
      (header[3] & kFlagExtra) == 0)
    return 0;
  return IndexedMember::kFixedBytes + LoadU16(header + 10);
}

bool ParseIndexedMemberHeader(const unsigned char* header, uint64_t& memberBytes, uint64_t& dataBytes) {
  const std::size_t end = ExtraFieldEnd(header);
  if (end == 0) return false;
  for (std::size_t at = IndexedMember::kFixedBytes; at + 4 <= end;) {
    const std::size_t length = LoadU16(header + at + 2);
    // Checked before the data is read: at 12 with length 16 just fits an end of 32, while 17
    // fails.
    if (at + 4 + length > end) return false;
    if (header[at] == IndexedMember::kSubfieldId[0] && header[at + 1] == IndexedMember::kSubfieldId[1]) {
      if (length != IndexedMember::kSubfieldBytes) return false;
      memberBytes = LoadU64(header + at + 4);
      dataBytes = LoadU64(header + at + 12);
      return true;
    }
    // Other subfields are passed over; even an empty one advances by 4, so the loop ends.
    at += 4 + length;
  }
  return false;
}

}  // namespace eyet3::eventio::detail
