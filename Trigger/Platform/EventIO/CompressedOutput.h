#pragma once
/// @file CompressedOutput.h
/// @brief Writing gzip- and zstd-compressed event files: a sink that compresses into another.

#include <memory>

#include "EventFormat.h"
#include "OutputSink.h"

namespace eyet3::eventio {

/// gzip level (ISA-L's igzip, 0..3): 1 is its fast default, about the size of `gzip -1`.
constexpr int kGzipLevel = 1;
/// zstd level: 3, the library's default, several times faster than gzip at a smaller size.
constexpr int kZstdLevel = 3;

/// A sink that compresses every byte written into `inner` (one gzip member or one zstd frame, with its
/// checksum, ended by Close); `inner` itself when `compression` is kNone.
std::unique_ptr<EventWriter::Sink> MakeCompressingSink(std::unique_ptr<EventWriter::Sink> inner,
                                                       EventCompression compression);

}  // namespace eyet3::eventio
