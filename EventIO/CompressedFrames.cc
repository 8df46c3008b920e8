/*
 * Turns the index of a compressed file into a list of frames, and a range of that list into a
 * source of decompressed bytes. ListCompressedFrames detects the compression from the first bytes
 * and hands the file to a Lister, which checks the index against the file's size and the frames'
 * own headers or trailers. OpenFrameRange then narrows the file to the range's bytes with a
 * WindowSource and puts the frame-checking decompressor on top. An unusable index ends as a reason
 * in fNotSplittable, a failed read as text in `error`, so callers must look at both.
 */
#include "EventIO/CompressedFrames.h"

#include <zstd.h>

#include <algorithm>

#include "EventIO/CompressedInput.h"
#include "EventIO/EventStreamLayout.h"
#include "EventIO/detail/GzipIndexedMember.h"
#include "EventIO/detail/ZstdSeekTable.h"

namespace eyet3::eventio {

namespace {

/// Reads up to n bytes at `offset`, more than one call if need be; the bytes read, or -1 on an error.
long ReadFully(ByteSource& file, unsigned char* dst, std::size_t n, uint64_t offset, std::string& error) {
  std::size_t got = 0;
  while (got < n) {
    const long r = file.ReadAt(reinterpret_cast<char*>(dst) + got, n - got, offset + got, error);
    if (r < 0) return -1;
    // End of the file: the short count goes back, and the caller decides whether that is an error.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

/// Builds a list; Refuse and DoesNotHold empty it and say why.
class Lister {
 public:
  Lister(ByteSource& file, EventCompression compression) : fFile(file), fSize(file.Size()) {
    fList.fCompression = compression;
  }

  // Works backwards from the end: the footer gives the table's size, which gives the table's
  // start, and the entries then give the frames from byte 0 on. Needs `error` empty on entry, as
  // the footer check tells a missing table from a failed read by it.
  FrameList Zstd(std::string& error) {
    using detail::SeekTable;
    unsigned char footer[SeekTable::kFooterBytes];
    detail::SeekFooter parsed;
    // The size test comes first because the offset fSize - sizeof footer would wrap around in a
    // shorter file.
    if (fSize < SeekTable::kFrameHeaderBytes + sizeof footer ||
        !Read(footer, sizeof footer, fSize - sizeof footer, error) || !detail::ParseSeekFooter(footer, parsed))
      return error.empty() ? Refuse(
                                 "the zstd file has no seek table at its end (one frame, or frames without an "
                                 "index, as the zstd tool writes them)")
                           : Failed();
    if (parsed.fFrames == 0 || parsed.fTableBytes > fSize)
      return DoesNotHold("a seek table that does not fit the file");
    // Checked before the entries are allocated, so that the count in the footer cannot ask for
    // unbounded memory.
    if (parsed.fFrames > kMaxListedFrames) return TooMany();
    const uint64_t tableStart = fSize - parsed.fTableBytes;
    unsigned char head[SeekTable::kFrameHeaderBytes];
    if (!Read(head, sizeof head, tableStart, error)) return Failed();
    // The length field of a skippable frame does not count the frame's own header, hence the
    // subtraction.
    if (LoadU32(head) != SeekTable::kFrameMagic || LoadU32(head + 4) != parsed.fTableBytes - sizeof head)
      return DoesNotHold("the seek table's skippable frame does not enclose it");

    std::vector<unsigned char> entries(parsed.fFrames * std::size_t{parsed.fEntryBytes});
    if (!Read(entries.data(), entries.size(), tableStart + sizeof head, error)) return Failed();
    fList.fFrames.reserve(parsed.fFrames);
    for (std::size_t i = 0; i < parsed.fFrames; ++i) {
      const detail::SeekEntry e = detail::ParseSeekEntry(&entries[i * parsed.fEntryBytes]);
      // The limit is the table's start, not the file's end, so no frame can overlap the table.
      if (e.fCompressed == 0 || Next().fOffset + e.fCompressed > tableStart)
        return DoesNotHold("its frames run past the seek table");
      Add(e.fCompressed, e.fDecompressed);
      // The frame's own header: the magic, and the content size when it names one.
      const CompressedFrame& frame = fList.fFrames.back();
      unsigned char header[kZstdFrameHeaderMaxBytes];
      // A small frame may be shorter than the longest header; the read must not run into the next
      // frame.
      const std::size_t n = std::min<uint64_t>(sizeof header, frame.fSize);
      if (!Read(header, n, frame.fOffset, error)) return Failed();
      // A header may leave the content size out; such a frame is accepted here, and a wrong size
      // shows up when the frame is read.
      const unsigned long long content = ZSTD_getFrameContentSize(header, n);
      if (content == ZSTD_CONTENTSIZE_ERROR || (content != ZSTD_CONTENTSIZE_UNKNOWN && content != frame.fOutSize))
        return DoesNotHold("frame " + std::to_string(i + 1) + " at byte " + std::to_string(frame.fOffset) +
                           " is not the frame its entry describes");
    }
    // Entries of 100 and 60 compressed bytes put frames at 0 and 100, so the table must start at
    // 160; a later start would leave bytes that no frame covers.
    if (Next().fOffset != tableStart) return DoesNotHold("its frames end before the seek table");
    return std::move(fList);
  }

  // There is no central table: each member's header gives its length, which leads to the next
  // member. A first member without a length means an ordinary gzip file; a later one means that
  // the index is broken.
  FrameList Gzip(std::string& error) {
    using detail::IndexedMember;
    std::vector<unsigned char> header(IndexedMember::kHeaderBytes);
    while (Next().fOffset < fSize) {
      const uint64_t at = Next().fOffset;
      const std::size_t number = fList.fFrames.size() + 1;
      const std::size_t n = std::min<uint64_t>(IndexedMember::kFixedBytes, fSize - at);
      if (!Read(header.data(), n, at, error)) return Failed();
      // A gzip member starts with the byte 0x1f, so a zero here is either padding or damage. If a
      // non-zero byte follows, the header checks below decide.
      if (number > 1 && header[0] == 0) {
        // Zero padding to the end, as after the last member of a file on tape.
        const int rest = AllZeros(at, error);
        if (rest < 0) return Failed();
        if (rest == 1) break;
      }
      // Fewer bytes left than the fixed header leave `end` at 0, which is handled as a member
      // without a length.
      const std::size_t end = n < IndexedMember::kFixedBytes ? 0 : detail::ExtraFieldEnd(header.data());
      uint64_t memberBytes = 0, dataBytes = 0;
      if (end > 0) {
        header.resize(end);
        if (end > fSize - at) return DoesNotHold("member " + std::to_string(number) + " is cut short");
        if (!Read(header.data(), end, at, error)) return Failed();
      }
      if (end == 0 || !detail::ParseIndexedMemberHeader(header.data(), memberBytes, dataBytes)) {
        if (number == 1) return Refuse("its gzip members do not carry their lengths (as gzip and pigz write them)");
        return DoesNotHold("member " + std::to_string(number) + " at byte " + std::to_string(at) +
                           " does not carry its length");
      }
      // The lower bound makes the walk advance and keeps the trailer read below inside the member.
      // Comparing with fSize - at avoids the overflow that at + memberBytes could have.
      if (memberBytes < end + IndexedMember::kTrailerBytes || memberBytes > fSize - at)
        return DoesNotHold("member " + std::to_string(number) + " at byte " + std::to_string(at) +
                           " claims a length that does not fit the file");
      if (fList.fFrames.size() == kMaxListedFrames) return TooMany();
      unsigned char size[4];
      if (!Read(size, sizeof size, at + memberBytes - sizeof size, error)) return Failed();
      // The gzip trailer stores the decompressed size modulo 2^32, hence the cast: 4294967301
      // bytes are stored as 5.
      if (LoadU32(size) != static_cast<uint32_t>(dataBytes))
        return DoesNotHold("member " + std::to_string(number) + " at byte " + std::to_string(at) +
                           " ends with another size than its header's");
      Add(memberBytes, dataBytes);
    }
    if (fList.fFrames.empty()) return Refuse("the gzip file holds no member");
    return std::move(fList);
  }

 private:
  /// Reads exactly n bytes; false when the file holds fewer (the list then does not hold) or on an error.
  bool Read(unsigned char* dst, std::size_t n, uint64_t offset, std::string& error) {
    const long got = ReadFully(fFile, dst, n, offset, error);
    // A short read sets `error` too, so callers can treat every false as a failure.
    if (got >= 0 && static_cast<std::size_t>(got) < n) error = "the file is shorter than its size";
    return got == static_cast<long>(n);
  }
  /// 1 when the bytes from `at` to the end are all zero, 0 when one is not, -1 on an error.
  int AllZeros(uint64_t at, std::string& error) {
    unsigned char chunk[1 << 16];
    while (at < fSize) {
      const std::size_t n = std::min<uint64_t>(sizeof chunk, fSize - at);
      if (!Read(chunk, n, at, error)) return -1;
      if (std::any_of(chunk, chunk + n, [](unsigned char c) { return c != 0; })) return 0;
      at += n;
    }
    return 1;
  }
  /// Where the next frame starts, in the file and decompressed.
  CompressedFrame Next() const {
    // The first frame starts at 0 in both streams. After a frame of 100 bytes that gives 400, the
    // next starts at 100 in the file and at 400 decompressed.
    if (fList.fFrames.empty()) return {};
    const CompressedFrame& last = fList.fFrames.back();
    return {last.fOffset + last.fSize, 0, last.fOutOffset + last.fOutSize, 0};
  }
  // Offsets are summed from the sizes, never read from the index, which keeps the list contiguous
  // in both streams.
  void Add(uint64_t size, uint64_t outSize) {
    CompressedFrame frame = Next();
    frame.fSize = size;
    frame.fOutSize = outSize;
    fList.fFrames.push_back(frame);
  }
  // Frames accepted so far are dropped, as a list is either whole or empty. The list is moved out,
  // so a Lister serves for one listing.
  FrameList Refuse(std::string why) {
    fList.fFrames.clear();
    fList.fNotSplittable = std::move(why);
    return std::move(fList);
  }
  FrameList DoesNotHold(const std::string& why) { return Refuse("its index does not hold: " + why); }
  FrameList TooMany() { return Refuse("it has more than " + std::to_string(kMaxListedFrames) + " frames"); }
  // Leaves fNotSplittable empty: the reason is already in `error`.
  FrameList Failed() {
    fList.fFrames.clear();
    return std::move(fList);
  }

  ByteSource& fFile;
  uint64_t fSize;
  FrameList fList;
};

/// The bytes [begin, end) of a file read by offset, as a source of their own (offsets from `begin`).
class WindowSource : public ByteSource {
 public:
  WindowSource(std::shared_ptr<ByteSource> file, uint64_t begin, uint64_t end)
      : fFile(std::move(file)), fAt(begin), fEnd(end) {}
  long Read(char* dst, std::size_t n, std::string& error) override {
    // Cuts the request at the window's end; from there on Read returns 0, the end of input for the
    // decompressor.
    n = std::min<uint64_t>(n, fEnd - fAt);
    if (n == 0) return 0;
    const long got = fFile->ReadAt(dst, n, fAt, error);
    if (got > 0) fAt += static_cast<uint64_t>(got);
    return got;
  }

 private:
  // Shared, so the file stays open as long as a window on it lives; the position is the window's
  // own.
  std::shared_ptr<ByteSource> fFile;
  uint64_t fAt, fEnd;
};

}  // namespace

FrameList ListCompressedFrames(ByteSource& file, std::string& error) {
  // An old message would make Lister::Zstd take a missing seek table for a failed read.
  error.clear();
  FrameList list;
  if (!file.CanReadAt()) {
    list.fNotSplittable = "it is not a regular file";
    return list;
  }
  unsigned char magic[kCompressionMagicBytes];
  const long n = ReadFully(file, magic, sizeof magic, 0, error);
  if (n < 0) return list;
  list.fCompression = DetectCompression(reinterpret_cast<const char*>(magic), static_cast<std::size_t>(n));
  Lister lister(file, list.fCompression);
  if (list.fCompression == EventCompression::kZstd) return lister.Zstd(error);
  if (list.fCompression == EventCompression::kGzip) return lister.Gzip(error);
  list.fNotSplittable = "it is not compressed";
  return list;
}

FrameList ListCompressedFrames(const std::string& path, std::string& error) {
  auto file = OpenFileSource(path, error);
  if (!file) return {};
  // The list holds offsets and no reference to the file, which is closed on return.
  FrameList list = ListCompressedFrames(*file, error);
  if (!error.empty()) error = path + ": " + error;
  return list;
}

std::unique_ptr<ByteSource> OpenFrameRange(std::shared_ptr<ByteSource> file, const FrameList& list, std::size_t first,
                                           std::size_t last, std::string& error) {
  const std::vector<CompressedFrame>& frames = list.fFrames;
  if (first >= last || last > frames.size()) {
    error = "frames [" + std::to_string(first) + ", " + std::to_string(last) + ") are not a range of the " +
            std::to_string(frames.size()) + " frames listed";
    return nullptr;
  }
  // The window is one unbroken stretch of the file, so a gap between frames would feed foreign
  // bytes to the decompressor.
  for (std::size_t i = first + 1; i < last; ++i)
    if (frames[i].fOffset != frames[i - 1].fOffset + frames[i - 1].fSize) {
      error = "the frames listed do not follow one another";
      return nullptr;
    }
  if (!file->CanReadAt()) {
    error = "the file cannot be read by offset";
    return nullptr;
  }
  const uint64_t begin = frames[first].fOffset, end = frames[last - 1].fOffset + frames[last - 1].fSize;
  InputBuffer in(std::make_unique<WindowSource>(std::move(file), begin, end));
  // Frames are numbered from 1 in the whole file: a range with `first` 2 starts at frame 3.
  return MakeFrameCheckingSource(std::move(in), list.fCompression,
                                 std::vector<CompressedFrame>(frames.begin() + first, frames.begin() + last),
                                 first + 1);
}

std::unique_ptr<ByteSource> OpenFrameRange(const std::string& path, const FrameList& list, std::size_t first,
                                           std::size_t last, std::string& error) {
  std::unique_ptr<ByteSource> file = OpenFileSource(path, error);
  if (!file) return nullptr;
  // Ownership of the file passes to the range, which keeps it open after this returns.
  auto range = OpenFrameRange(std::shared_ptr<ByteSource>(std::move(file)), list, first, last, error);
  if (!range) error = path + ": " + error;
  return range;
}

}  // namespace eyet3::eventio
