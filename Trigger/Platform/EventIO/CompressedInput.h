#pragma once
/// @file CompressedInput.h
/// @brief Reading gzip- and zstd-compressed event files: a source of the decompressed bytes.

#include <cstddef>
#include <memory>

#include "EventFormat.h"
#include "InputBuffer.h"

namespace eyet3::eventio {

/// Bytes needed to tell a compression by the start of a file.
constexpr std::size_t kCompressionMagicBytes = 4;

/// The compression whose magic number starts `data` (gzip 1f 8b, zstd 28 b5 2f fd); kNone otherwise.
EventCompression DetectCompression(const char* data, std::size_t size);

/// The decompressed bytes of `compressed`, which starts with the magic number of `compression` (gzip:
/// ISA-L's igzip; zstd: libzstd). Concatenated members (frames) are read one after the other.
///
/// The bytes decoded before any damage are handed out first; then Read fails with a message that names
/// the place in the compressed file: damaged data, a cut file (the data ends inside a member) or bytes
/// after the last member that are not another member.
std::unique_ptr<ByteSource> MakeDecompressingSource(InputBuffer compressed, EventCompression compression);

}  // namespace eyet3::eventio
