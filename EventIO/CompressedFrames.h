#pragma once
/// @file CompressedFrames.h
/// @brief The independent frames of a compressed event file: listed from its index, read a range at a time.
///
/// The tool's own compressed files (CompressedOutput.h) are runs of independent zstd frames or gzip
/// members of a few MiB, each starting at an event (the first with the file header), with an index the
/// standard tools pass over. A run that splits its input lists the frames, cuts the list where it likes
/// and reads each piece on its own:
///
///     std::string error;
///     FrameList list = ListCompressedFrames(path, error);        // false-y error: the file cannot be read
///     if (!list.Splittable()) { /* list.fNotSplittable says why: decompress the file once instead */ }
///     auto piece = OpenFrameRange(path, list, first, last, error); // frames [first, last)
///     // piece->Read gives exactly the decompressed bytes from list.fFrames[first].fOutOffset on.
///
/// The index is only a hint: a range is read by its frames' own checks (zstd's content checksum and
/// size, gzip's CRC-32 and length), and a frame that does not decompress to what the index says (it ends
/// elsewhere, or holds more or fewer bytes) is reported by Read as damage, naming the frame and the byte
/// of the compressed file. A range never reads a compressed byte outside its frames. (An entry whose
/// decompressed size is wrong also shifts the decompressed offsets of the frames after it: only the range
/// that reads its frame can tell, and reports it.)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EventIO/EventFormat.h"
#include "EventIO/InputBuffer.h"

namespace eyet3::eventio {

/// One independent frame (zstd) or member (gzip) of a compressed file.
struct CompressedFrame {
  uint64_t fOffset = 0;     ///< where it starts in the compressed file
  uint64_t fSize = 0;       ///< its compressed bytes
  uint64_t fOutOffset = 0;  ///< where its bytes start in the decompressed file
  uint64_t fOutSize = 0;    ///< its decompressed bytes
};

/// What a compressed file's index says.
struct FrameList {
  EventCompression fCompression = EventCompression::kNone;
  /// The frames in file order, contiguous both in the file and decompressed; empty when the file
  /// cannot be split.
  std::vector<CompressedFrame> fFrames;
  /// Why fFrames is empty: not compressed, a file without an index (one frame as other tools write
  /// it, concatenated members), or an index that does not hold. Empty when the file can be split.
  std::string fNotSplittable;
  /// The decompressed size of the whole file (when splittable).
  uint64_t DecompressedSize() const {
    return fFrames.empty() ? 0 : fFrames.back().fOutOffset + fFrames.back().fOutSize;
  }
  bool Splittable() const { return !fFrames.empty(); }
};

/// Frames listed beyond this many make a file "not splittable" (the list's memory stays bounded by it).
constexpr std::size_t kMaxListedFrames = std::size_t{1} << 20;

/// Lists the frames of a regular file (one that can be read by offset) from its index, reading only the
/// index (zstd: the seek table at the end and each frame's header; gzip: each member's header and
/// trailer). False-y: returns an empty list with `error` set when the file cannot be opened or read;
/// a file that is readable but not splittable is no error (see FrameList::fNotSplittable).
FrameList ListCompressedFrames(const std::string& path, std::string& error);
/// Likewise from a source that can read by offset (ByteSource::CanReadAt).
FrameList ListCompressedFrames(ByteSource& file, std::string& error);

/// A source of the decompressed bytes of frames [first, last) of `list` (first < last <= the number of
/// frames), read from the file at `path` by offset. Null with `error` set when the file cannot be
/// opened, or the range or list is not one of a splittable file. Read's failures name the file's
/// compression, the frame (counted from 1 in the whole file) and the byte of the compressed file.
std::unique_ptr<ByteSource> OpenFrameRange(const std::string& path, const FrameList& list, std::size_t first,
                                           std::size_t last, std::string& error);
/// Likewise over a source that can read by offset; it is shared, read only by ReadAt (which a file's
/// source does with pread, so that ranges of one file may be read at once by several threads).
std::unique_ptr<ByteSource> OpenFrameRange(std::shared_ptr<ByteSource> file, const FrameList& list, std::size_t first,
                                           std::size_t last, std::string& error);

}  // namespace eyet3::eventio
