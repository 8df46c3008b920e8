#pragma once
/// @file CompressedInput.h
/// @brief Reading gzip- and zstd-compressed event files: a source of the decompressed bytes.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "EventIO/CompressedFrames.h"
#include "EventIO/EventFormat.h"
#include "EventIO/InputBuffer.h"

namespace eyet3::eventio {

/// Bytes needed to tell a compression by the start of a file.
constexpr std::size_t kCompressionMagicBytes = 6;
/// The most bytes a zstd frame header takes (RFC 8878): enough to tell its window and content size.
constexpr std::size_t kZstdFrameHeaderMaxBytes = 18;

/// The compression whose magic number starts `data`: gzip 1f 8b; zstd 28 b5 2f fd, or a skippable frame
/// (magic 50..5f 2a 4d 18), which a zstd file may start with; kNone otherwise.
EventCompression DetectCompression(const char* data, std::size_t size);

/// The name of a compression the readers do not read ("xz", "bzip2", ...) whose magic number starts
/// `data`; null when none does.
const char* DetectUnreadCompression(const char* data, std::size_t size);

/// Whether a file's name says it is compressed (".gz", ".zst"): an empty file of such a name is a cut one.
bool NamedCompressed(const std::string& name);

/// The decompressed bytes of `compressed`, which starts with the magic number of `compression` (gzip:
/// ISA-L's igzip; zstd: libzstd). Concatenated members (frames) are read one after the other; zstd's
/// skippable frames and zero bytes after the last gzip member (the padding of tapes and block devices)
/// are passed over.
///
/// The bytes decoded before any damage are handed out first; then Read fails with a message that names
/// the place in the compressed file: damaged data, a cut file (the data end inside a member) or bytes
/// after the last member that are not another member. A zstd frame whose window exceeds the decoder's
/// limit (128 MiB) is refused with its window and the way to read it, not called damaged.
std::unique_ptr<ByteSource> MakeDecompressingSource(InputBuffer compressed, EventCompression compression);

/// Likewise for the frames of an index (see CompressedFrames.h): `compressed` holds exactly the bytes of
/// `frames`, which follow one another from the file offset frames.front().fOffset, the first being
/// frame number `firstNumber` of the file (from 1). Each frame must end where the index says and hold
/// the bytes it says, else Read reports the mismatch as damage.
std::unique_ptr<ByteSource> MakeFrameCheckingSource(InputBuffer compressed, EventCompression compression,
                                                    std::vector<CompressedFrame> frames, uint64_t firstNumber);

}  // namespace eyet3::eventio
