#pragma once
/// @file CompressedOutput.h
/// @brief Writing gzip- and zstd-compressed event files: a sink that compresses into another.

#include <cstddef>
#include <memory>

#include "EventIO/EventFormat.h"
#include "EventIO/OutputSink.h"

namespace eyet3::eventio {

/// gzip level (ISA-L's igzip, 0..3): 1 is its fast default, about the size of `gzip -1`.
constexpr int kGzipLevel = 1;
/// zstd level: 3, the library's default, several times faster than gzip at a smaller size.
constexpr int kZstdLevel = 3;
/// Decompressed bytes after which a frame (member) ends, at the end of the write that passes them.
constexpr std::size_t kFrameBytes = std::size_t{4} << 20;

/// A sink that compresses every byte written into `inner`; `inner` itself when `compression` is kNone.
///
/// The file is a run of independent zstd frames (each with its content size and checksum) or gzip
/// members (each with its CRC-32 and size): a frame ends only between two writes, once it holds
/// kFrameBytes, so that every frame after the first starts where a write started (the event writer
/// writes whole events). Each frame carries its sizes where the standard tools pass over them: a zstd
/// file ends with a seek table in a skippable frame, a gzip member's header holds its lengths in an extra
/// field (detail/ZstdSeekTable.h, detail/GzipIndexedMember.h; read by ListCompressedFrames).
std::unique_ptr<EventWriter::Sink> MakeCompressingSink(std::unique_ptr<EventWriter::Sink> inner,
                                                       EventCompression compression);

}  // namespace eyet3::eventio
