#pragma once
/// @file InputBuffer.h
/// @brief A growing window on a file or stream, read in chunks, with readable padding past its end.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace eyet3::eventio {

/// Where the bytes come from: a file descriptor or a std::istream.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to n bytes into dst; 0 at the end of the file; -1 on a read error, with `error` set.
  virtual long Read(char* dst, std::size_t n, std::string& error) = 0;
  /// Size of the file in bytes when it is a regular file, else 0.
  virtual uint64_t Size() const { return 0; }
  /// Whether ReadAt works: the bytes of a regular file can be read by their offset, any number of times.
  virtual bool CanReadAt() const { return false; }
  /// Reads up to n bytes at file offset `offset` into dst, without moving the position Read reads at;
  /// 0 at the end of the file; -1 on a read error, with `error` set.
  virtual long ReadAt(char* /*dst*/, std::size_t /*n*/, uint64_t /*offset*/, std::string& error) {
    error = "not a regular file";
    return -1;
  }
};

/// Opens a file for reading ("-" is standard input); null and `error` set on failure.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string& error);
/// A source over a stream the caller keeps alive.
std::unique_ptr<ByteSource> MakeStreamSource(std::istream& in);

/// What a buffer has cost so far, for tests and benchmarks that bound the work and memory of a read.
struct BufferCost {
  uint64_t fGrowths = 0;       ///< times the buffer was enlarged
  uint64_t fBytesMoved = 0;    ///< held bytes moved to the front of the buffer
  std::size_t fPeakBytes = 0;  ///< largest buffer allocated
};

/// The not yet consumed bytes of a source, held contiguously. There are always kPadding readable
/// bytes past the held ones, so that a parser may read a little beyond the end of a record.
///
/// Memory: the buffer holds at most 1.5 times the most bytes held at once plus a chunk and a page (it
/// grows with the bytes that come in, never ahead of them to a length a file merely claims). It is mapped
/// pages: growing gives back the whole pages consumed in front and remaps the rest to the larger size,
/// which copies no byte. Held bytes are moved (to the front, or into other memory while they are shared)
/// only when at least half as many consumed bytes lie before them, which the move drops; a byte is
/// dropped once, so moving costs at most two bytes per byte read, whatever the reads and the wants.
///
/// Reuse: the mapped memory of a buffer that is done with is kept by the thread that
/// lets it go, a few mappings of at most 16 MiB each, and the next buffer of that thread that needs
/// mapped memory takes it, its pages already in place: a program that opens one reader after another
/// (a worker reading one part of a file after the other) faults in and zeroes its buffer's pages once,
/// not once per reader, and needs no call for it. ReleaseKeptBuffers() gives the kept mappings back.
///
/// Sharing: Share() hands out the ownership of the memory the held bytes are in. While a copy of it is
/// kept, the bytes up to the end of those held then are neither moved nor overwritten nor freed: the
/// buffer reads on into memory of its own (taking a kept mapping when there is one) and copies over
/// only the bytes still held, no more than a move to the front would. An event's traces refer so to
/// the bytes of the frame they were decoded from.
class InputBuffer {
 public:
  static constexpr std::size_t kPadding = 64;
  /// First buffer size, and the largest read.
  static constexpr std::size_t kInitial = std::size_t{16} << 10;
  static constexpr std::size_t kChunk = std::size_t{256} << 10;

  explicit InputBuffer(std::unique_ptr<ByteSource> source);
  ~InputBuffer();
  InputBuffer(InputBuffer&& other) noexcept;
  InputBuffer& operator=(InputBuffer&&) = delete;
  InputBuffer(const InputBuffer&) = delete;

  /// The held bytes, starting at file offset Offset().
  const char* Data() const { return fData + fBegin; }
  std::size_t Size() const { return fEnd - fBegin; }
  /// File offset of Data()[0].
  uint64_t Offset() const { return fBase + fBegin; }

  /// Reads until at least `want` bytes are held or the source ends; false on a read error.
  bool Fill(std::size_t want);
  /// Reads at least one more byte unless the source has ended; false on a read error.
  bool More();
  /// Drops the first n held bytes.
  void Consume(std::size_t n) { fBegin += n; }
  /// The owner of the memory the first `through` held bytes are in, which the caller consumes next (see
  /// Sharing above). Null before anything was read, and when holding them could make the buffer move
  /// more bytes than its bound allows (less than a third of its memory would lie before the bytes still
  /// held, so that going on elsewhere would copy more than a move to the front): the caller copies then.
  std::shared_ptr<const void> Share(std::size_t through) const;
  /// Whether the source has ended (no byte beyond the held ones).
  bool AtEnd() const { return fEof; }
  /// The read error, empty when none happened.
  const std::string& Error() const { return fError; }
  /// Size of the underlying file, 0 when unknown.
  uint64_t FileSize() const { return fSource->Size(); }
  /// Whether the source's bytes can be read by offset as well (see ByteSource::ReadAt).
  bool CanReadAt() const { return fSource->CanReadAt(); }
  long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& error) {
    return fSource->ReadAt(dst, n, offset, error);
  }
  /// What the buffer has cost so far.
  const BufferCost& Cost() const { return fCost; }

 private:
  bool ReadChunk(std::size_t atLeast);
  /// Gives the buffer room for `capacity` bytes from the first held one on, the held bytes kept in place.
  void Grow(std::size_t capacity);
  /// Faults in at once the pages of a mapped buffer that the next read will fill.
  void Populate();

  /// Whether memory the buffer owns is also owned by a holder of Share() (a stale answer can only be yes).
  bool Shared() const { return fBlock.use_count() > 1; }
  /// Goes on in memory of its own with room for `capacity` bytes, the held bytes copied to its front.
  void MoveToNewBlock(std::size_t capacity);

  struct Block;  // the buffer's memory, owned with the holders of Share()

  std::unique_ptr<ByteSource> fSource;
  std::shared_ptr<Block> fBlock;
  char* fData = nullptr;      // the block's memory
  std::size_t fCapacity = 0;  // bytes usable for data; kPadding more are allocated
  std::size_t fBegin = 0;
  std::size_t fEnd = 0;
  uint64_t fBase = 0;  // file offset of fData[0]
  bool fEof = false;
  std::string fError;
  BufferCost fCost;
};

/// Unmaps the buffer memory this thread keeps for its next buffers (see InputBuffer, Reuse).
void ReleaseKeptBuffers();

}  // namespace eyet3::eventio
