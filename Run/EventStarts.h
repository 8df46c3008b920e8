#pragma once
/// @file EventStarts.h
/// @brief Where the events of an input start: the places the whole input's reader surely passes, at which a
/// run cuts the input into pieces (for its workers, or for its shards).

#include <cstdint>
#include <string>

namespace eyet3::run {

/// Bytes [0, fSize) of an input, read with pread at fBase of a descriptor (a file, or a spool that holds it).
struct InputBytes {
  int fFd = -1;
  uint64_t fBase = 0;
  uint64_t fSize = 0;
  /// Up to n bytes at input offset `at`, fewer at the end; -1 on a read error, with `error` set.
  long ReadAt(uint64_t at, char* dst, std::size_t n, std::string& error) const;
  /// The bytes read at `at` before the end or a read error, whose errno goes to `failure` (0 if none).
  std::size_t ReadUpTo(uint64_t at, char* dst, std::size_t n, int& failure) const;
};

/// Whether the frame header at `header` (StreamLayout::kFrameHeaderSize bytes) is one the stream reader
/// takes: the sync marker, its own checksum and a length within the limit; `frame` then holds the frame's
/// bytes, header included.
bool IsFrameHeader(const unsigned char* header, uint64_t& frame);

/// The first frame header the reader takes at or after `from`. When there is none: `input.fSize` once the
/// input is known to end there (`ended`), else the first place a header cut by the known end may start,
/// where a later search goes on. False with `error` set on a read error.
bool NextFrameStart(const InputBytes& input, uint64_t from, bool ended, uint64_t& start, std::string& error);

/// The byte after the first line break at or after `from`; `input.fSize` when there is none.
bool NextLineStart(const InputBytes& input, uint64_t from, uint64_t& start, std::string& error);

}  // namespace eyet3::run
