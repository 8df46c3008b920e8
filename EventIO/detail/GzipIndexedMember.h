#pragma once
/// @file GzipIndexedMember.h
/// @brief gzip members that carry their own length: a file of them is walked without decompressing it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace eyet3::eventio::detail {

/// The header of such a member (RFC 1952) has the extra field (FLG.FEXTRA) with one subfield 'T' '3'
/// of 16 bytes: the member's length in the file, its header and trailer included, then the length of
/// its decompressed data (8 bytes each, little-endian). Decoders pass over extra fields.
struct IndexedMember {
  static constexpr unsigned char kSubfieldId[2] = {'T', '3'};
  static constexpr std::size_t kSubfieldBytes = 16;
  /// The header as written: the 10 fixed bytes, XLEN, the subfield's id, length and data.
  static constexpr std::size_t kHeaderBytes = 10 + 2 + 4 + kSubfieldBytes;
  /// CRC-32 and ISIZE.
  static constexpr std::size_t kTrailerBytes = 8;
  /// The fixed part and XLEN: enough to tell how long the extra field is.
  static constexpr std::size_t kFixedBytes = 12;
};

/// Appends the header of a member of `memberBytes` (all of it) holding `dataBytes` decompressed bytes.
void AppendIndexedMemberHeader(uint64_t memberBytes, uint64_t dataBytes, std::string& out);

/// The bytes a gzip header's fixed part and extra field take, told from its first kFixedBytes;
/// 0 when they are not a gzip header with an extra field.
std::size_t ExtraFieldEnd(const unsigned char* header);

/// The lengths the header holds (the first ExtraFieldEnd(header) bytes of a member); false when it
/// holds no well-formed 'T' '3' subfield.
bool ParseIndexedMemberHeader(const unsigned char* header, uint64_t& memberBytes, uint64_t& dataBytes);

}  // namespace eyet3::eventio::detail
