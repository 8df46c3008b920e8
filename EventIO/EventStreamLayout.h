#pragma once
/// @file EventStreamLayout.h
/// @brief Byte layout of the binary event stream (docs/event-stream.md) and little-endian access.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "EventIO/Crc32Short.h"

namespace eyet3::eventio {

/// Constants of the binary event stream, version 1.1.
struct StreamLayout {
  /// First 8 bytes of every stream file.
  static constexpr unsigned char kMagic[8] = {0x89, 'E', 'V', 'T', '\r', '\n', 0x1A, '\n'};
  /// Major version this code reads and writes; a file of another major version is refused.
  static constexpr uint16_t kVersionMajor = 1;
  /// Minor version this code writes; a reader accepts any minor version of its major. Version 1.1 adds
  /// the end marker (the END section of the last frame, or the empty-and-whole flag of the file header).
  static constexpr uint16_t kVersionMinor = 1;
  /// File header: magic, major, minor, header size, CRC-32.
  static constexpr std::size_t kFileHeaderSize = 20;
  /// Version 1.1: a file header of 24 bytes carries flags (uint32) at this offset, before its CRC-32.
  static constexpr std::size_t kFileHeaderFlagsAt = 16;
  /// Flag: the writer closed the file without having written any frame.
  static constexpr uint32_t kFlagEmptyAndWhole = 1;
  /// Largest file header size a reader accepts (later minor versions may add bytes before the CRC).
  static constexpr std::size_t kMaxFileHeaderSize = 4096;

  /// Starts every event frame.
  static constexpr unsigned char kSync[8] = {0xF3, 0x8E, 0x4B, 0xD1, 'E', 'V', 'N', 'T'};
  /// Frame header: sync, payload length, payload CRC-32, CRC-32 of the preceding 16 bytes.
  static constexpr std::size_t kFrameHeaderSize = 20;
  /// Section header: tag, reserved, body length.
  static constexpr std::size_t kSectionHeaderSize = 8;

  /// Section tags of version 1; a reader skips a section whose tag it does not know.
  enum Tag : uint16_t {
    kHead = 1,      ///< event number, run, eye
    kTimes = 2,     ///< raw mirror time stamps
    kPointing = 3,  ///< camera pointings
    kTrigger = 4,   ///< pixel trigger data; absent: the event has none
    kPixels = 5,    ///< pixel list; absent: the event has none
    kTraces = 6,    ///< FADC data; absent: the event has none
    kTruth = 7,     ///< truth, a compact JSON object; absent: no truth
    kEnd = 8,       ///< version 1.1, empty body: the last frame of a file its writer closed
  };
  static constexpr unsigned kMaxTag = kEnd;

  static constexpr std::size_t kHeadBytes = 12;
  static constexpr std::size_t kTimeEntryBytes = 12;
  static constexpr std::size_t kPointingEntryBytes = 24;
  static constexpr std::size_t kTriggerMirrorBytes = 8;
  static constexpr std::size_t kTriggerWordBytes = 6;
  static constexpr std::size_t kTraceHeaderBytes = 4;
};

/// Name of a section for messages ("HEAD", "TIME", ...).
const char* SectionName(unsigned tag);

inline uint16_t LoadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t LoadU64(const unsigned char* p) { return uint64_t{LoadU32(p)} | (uint64_t{LoadU32(p + 4)} << 32); }
inline double LoadF64(const unsigned char* p) {
  const uint64_t bits = LoadU64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline void PutU8(std::string& out, unsigned v) { out.push_back(static_cast<char>(v & 0xFFu)); }
inline void PutU16(std::string& out, unsigned v) {
  PutU8(out, v);
  PutU8(out, v >> 8);
}
inline void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFFu);
  PutU16(out, v >> 16);
}
inline void PutF64(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  PutU32(out, static_cast<uint32_t>(bits));
  PutU32(out, static_cast<uint32_t>(bits >> 32));
}
inline void StoreU32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
}

/// Crc32Update for n of kCrc32ShortBytes or more: the library's kernels.
uint32_t Crc32UpdateLong(uint32_t crc, const void* data, std::size_t n);
/// The CRC-32 of the bytes whose CRC-32 is `crc` followed by n more (zlib's crc32(crc, data, n)). Inline, so
/// that the few bytes of a header or of a range's end are summed where they are asked for, without a call
/// (always: an out-of-line copy would be a call through the dynamic linker's table).
__attribute__((always_inline)) inline uint32_t Crc32Update(uint32_t crc, const void* data, std::size_t n) {
  return n < kCrc32ShortBytes ? Crc32UpdateShort(crc, static_cast<const unsigned char*>(data), n)
                              : Crc32UpdateLong(crc, data, n);
}
/// CRC-32 (the zlib polynomial) of n bytes.
inline uint32_t Crc32(const void* data, std::size_t n) { return Crc32Update(0, data, n); }

/// The CRC-32 a frame header checks, of its first 16 bytes, for a header that starts with the whole sync
/// marker (as every header the reader looks at does): the marker's part of the sum is a constant, so
/// one slice-by-8 step over the length and the payload checksum remains. A file of frame headers asks
/// for millions of them.
inline uint32_t FrameHeaderCrc(const unsigned char* header) {
  static constexpr uint32_t kAfterSync = detail::Crc32Register(~uint32_t{0}, StreamLayout::kSync, 8);
  return ~detail::Crc32Step8(kAfterSync, header + sizeof StreamLayout::kSync);
}

/// Whether this machine stores integers little-endian, so that trace words can be copied as they are.
constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace eyet3::eventio
