#include "EventIO/InputBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace eyet3::eventio {

namespace {

class FdSource : public ByteSource {
 public:
  FdSource(int fd, bool owned) : fFd(fd), fOwned(owned) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      fSize = static_cast<uint64_t>(st.st_size);
      // Offsets count from where reading starts (standard input may have been read from before).
      const off_t at = lseek(fd, 0, SEEK_CUR);
      fRegular = at >= 0;
      fStart = at > 0 ? static_cast<uint64_t>(at) : 0;
    }
  }
  ~FdSource() override {
    if (fOwned) close(fFd);
  }
  long Read(char* dst, std::size_t n, std::string& error) override {
    for (;;) {
      const ssize_t got = read(fFd, dst, n);
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return -1;
    }
  }
  uint64_t Size() const override { return fSize > fStart ? fSize - fStart : 0; }
  bool CanReadAt() const override { return fRegular; }
  long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& error) override {
    for (;;) {
      const ssize_t got = pread(fFd, dst, n, static_cast<off_t>(fStart + offset));
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return -1;
    }
  }

 private:
  int fFd;
  bool fOwned;
  uint64_t fSize = 0;
  bool fRegular = false;
  uint64_t fStart = 0;  // the file offset reading started at
};

class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : fIn(in) {}
  long Read(char* dst, std::size_t n, std::string& error) override {
    if (fIn.good()) {
      fIn.read(dst, static_cast<std::streamsize>(n));
      // Bytes read before a failure are handed out first; the failure shows on the next call.
      if (fIn.gcount() > 0) return static_cast<long>(fIn.gcount());
    }
    if (fIn.bad()) {
      error = "the stream cannot be read";
      return -1;
    }
    return 0;
  }

 private:
  std::istream& fIn;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string& error) {
  if (path == "-") return std::make_unique<FdSource>(0, false);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    error = path + ": is a directory";
    return nullptr;
  }
  return std::make_unique<FdSource>(fd, true);
}

std::unique_ptr<ByteSource> MakeStreamSource(std::istream& in) { return std::make_unique<StreamSource>(in); }

InputBuffer::InputBuffer(std::unique_ptr<ByteSource> source) : fSource(std::move(source)) {}

namespace {

// A buffer is mapped pages, so that growing it remaps them (the kernel moves page table entries, not
// bytes) instead of copying it next to the old copy.
constexpr std::size_t kPage = 4096;

/// Mapped memory, and how much of it from its start has its pages in place.
struct Mapping {
  char* fData = nullptr;
  std::size_t fAllocated = 0;
  std::size_t fPopulated = 0;
};

/// The mappings a thread keeps for its next buffers: a few, of at most kKeepAtMost bytes each.
class KeptMappings {
 public:
  static constexpr std::size_t kSlots = 4;
  static constexpr std::size_t kKeepAtMost = std::size_t{16} << 20;

  ~KeptMappings() {
    Release();
    tGone = true;
  }
  /// The kept mapping that fits `bytes` best (the smallest that holds them, else the largest); empty
  /// when none is kept.
  Mapping Take(std::size_t bytes) {
    std::size_t best = kSlots;
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (!fKept[i].fData) continue;
      const bool fits = fKept[i].fAllocated >= bytes;
      if (best == kSlots) {
        best = i;
        continue;
      }
      const bool bestFits = fKept[best].fAllocated >= bytes;
      if (fits ? !bestFits || fKept[i].fAllocated < fKept[best].fAllocated
               : !bestFits && fKept[i].fAllocated > fKept[best].fAllocated)
        best = i;
    }
    if (best == kSlots) return {};
    return std::exchange(fKept[best], Mapping{});
  }
  /// Keeps a mapping for a later buffer, or unmaps it (or the smallest kept one, to make room).
  void Give(Mapping m) {
    if (m.fAllocated > kKeepAtMost) return Unmap(m);
    std::size_t slot = 0;
    for (std::size_t i = 1; i < kSlots; ++i)
      if (!fKept[i].fData ? fKept[slot].fData != nullptr
                          : fKept[slot].fData && fKept[i].fAllocated < fKept[slot].fAllocated)
        slot = i;
    if (fKept[slot].fData && fKept[slot].fAllocated >= m.fAllocated) return Unmap(m);
    Unmap(std::exchange(fKept[slot], m));
  }
  void Release() {
    for (Mapping& m : fKept) Unmap(std::exchange(m, Mapping{}));
  }
  static void Unmap(const Mapping& m) {
    if (m.fData) munmap(m.fData, m.fAllocated);
  }
  /// Set once the thread's mappings are gone (at its exit): memory let go after that is unmapped.
  static thread_local bool tGone;

 private:
  Mapping fKept[kSlots];
};

thread_local bool KeptMappings::tGone = false;

KeptMappings& Kept() {
  static thread_local KeptMappings kept;
  return kept;
}

}  // namespace

void ReleaseKeptBuffers() {
  if (!KeptMappings::tGone) Kept().Release();
}

struct InputBuffer::Block {
  char* fData = nullptr;
  std::size_t fAllocated = 0;  // bytes allocated, padding included
  std::size_t fPopulated = 0;  // bytes from its start whose pages were faulted in
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (!fData) return;
    if (KeptMappings::tGone)
      KeptMappings::Unmap({fData, fAllocated, fPopulated});
    else
      Kept().Give({fData, fAllocated, fPopulated});
  }
  /// Takes mapped memory of at least `bytes` (a multiple of the page), a kept mapping when there is one.
  void Map(std::size_t bytes) {
    Mapping m = KeptMappings::tGone ? Mapping{} : Kept().Take(bytes);
    if (!m.fData || m.fAllocated < bytes) {
      void* p = m.fData ? mremap(m.fData, m.fAllocated, bytes, MREMAP_MAYMOVE)
                        : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) {
        KeptMappings::Unmap(m);
        throw std::bad_alloc();
      }
      m.fData = static_cast<char*>(p);
      m.fAllocated = bytes;
    }
    fData = m.fData;
    fAllocated = m.fAllocated;
    fPopulated = m.fPopulated;
  }
  /// Unmaps the first `lead` bytes (whole pages) and gives the rest at least `bytes` (a multiple of the
  /// page), the bytes in it kept without a copy.
  void DropAndExtend(std::size_t lead, std::size_t bytes) {
    if (lead > 0) {
      munmap(fData, lead);
      fData += lead;
      fAllocated -= lead;
      fPopulated = fPopulated > lead ? fPopulated - lead : 0;
    }
    if (bytes <= fAllocated) return;
    void* p = mremap(fData, fAllocated, bytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    fData = static_cast<char*>(p);
    fAllocated = bytes;
  }
};

InputBuffer::~InputBuffer() = default;

InputBuffer::InputBuffer(InputBuffer&& other) noexcept
    : fSource(std::move(other.fSource)),
      fBlock(std::move(other.fBlock)),
      fData(other.fData),
      fCapacity(other.fCapacity),
      fBegin(other.fBegin),
      fEnd(other.fEnd),
      fBase(other.fBase),
      fEof(other.fEof),
      fError(std::move(other.fError)),
      fCost(other.fCost) {
  other.fData = nullptr;
  other.fCapacity = other.fBegin = other.fEnd = 0;
}

std::shared_ptr<const void> InputBuffer::Share(std::size_t through) const {
  // Once the bytes are consumed, at least a third of the memory lies before the rest: whatever is read
  // on, the bytes held when the buffer next needs room are at most twice those before them, and it
  // would move them to the front then (see ReadChunk); going on in other memory copies no more.
  if (!fBlock || 3 * (fBegin + std::min(through, Size())) < fCapacity) return nullptr;
  return std::shared_ptr<const void>(fBlock, fData);
}

namespace {

std::size_t PageMultiple(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

std::size_t Allocation(std::size_t capacity) { return PageMultiple(capacity + InputBuffer::kPadding); }

void CountGrowth(BufferCost& cost, std::size_t allocated) {
  ++cost.fGrowths;
  if (allocated > cost.fPeakBytes) cost.fPeakBytes = allocated;
}

}  // namespace

void InputBuffer::Grow(std::size_t capacity) {
  // The whole pages consumed in front are given back and the rest remapped to the larger size: the held
  // bytes stay where they are in their pages, and growing copies none of them.
  if (!fBlock) fBlock = std::make_shared<Block>();
  Block& block = *fBlock;
  const std::size_t lead = fBegin / kPage * kPage, allocated = Allocation(fBegin - lead + capacity);
  if (!block.fData)
    block.Map(allocated);
  else
    block.DropAndExtend(lead, allocated);
  fData = block.fData;
  fBase += lead;
  fBegin -= lead;
  fEnd -= lead;
  fCapacity = allocated - kPadding;
  CountGrowth(fCost, allocated);
}

void InputBuffer::MoveToNewBlock(std::size_t capacity) {
  // Blocks let go by their holders are kept for the next move with their pages in place.
  const std::size_t allocated = Allocation(capacity), held = Size();
  auto block = std::make_shared<Block>();
  block->Map(allocated);
  if (held) std::memcpy(block->fData, Data(), held);
  fCost.fBytesMoved += held;
  const std::size_t before = fCapacity + kPadding;
  fBlock = std::move(block);
  fData = fBlock->fData;
  fBase += fBegin;
  fBegin = 0;
  fEnd = held;
  fCapacity = allocated - kPadding;
  if (allocated > before) CountGrowth(fCost, allocated);
}

bool InputBuffer::ReadChunk(std::size_t atLeast) {
  // Room for at least `atLeast` more bytes, and for reads that grow with the buffer up to a chunk: a small
  // file costs a small buffer, a large one is read in large pieces.
  // A large want (a frame's claimed length) is met in steps that grow with what has come in, so that
  // the buffer follows the bytes the source really has, not what a damaged header claims.
  const std::size_t held = Size();
  const bool shared = Shared();
  if (held == 0 && fBegin > 0 && !shared) {  // all consumed: reading starts at the front again
    fBase += fBegin;
    fBegin = fEnd = 0;
  }
  const std::size_t room =
      std::max(std::min(atLeast, std::max(kChunk, held / 2)), std::min(kChunk, std::max(kInitial, fCapacity / 2)));
  if (fCapacity - fEnd < room) {
    // Held bytes move (to the front, or into other memory while a holder keeps them) only when at
    // least half as many consumed bytes lie before them, which the move drops: a byte is dropped once, so
    // moving costs at most two bytes per byte read. Otherwise the buffer grows, which moves nothing.
    const bool compact = fBegin > 0 && 2 * fBegin >= held && fCapacity - held >= room;
    const std::size_t grown = std::max(held + room, held + held / 2 + std::min(room, kChunk));
    if (shared && fBlock) {
      // The bytes before fEnd may be referred to: the buffer goes on in memory of its own, of the size
      // it would have had here.
      MoveToNewBlock(fCapacity - held >= room ? fCapacity : grown);
    } else if (compact) {
      std::memmove(fData, Data(), held);
      fCost.fBytesMoved += held;
      fBase += fBegin;
      fBegin = 0;
      fEnd = held;
    } else {
      Grow(grown);
    }
  }
  Populate();
  const long got = fSource->Read(fData + fEnd, fCapacity - fEnd, fError);
  if (got < 0) {
    fEof = true;
    return false;
  }
  if (got == 0) fEof = true;
  fEnd += static_cast<std::size_t>(got);
  // The padding reads as zeros, whatever memory the buffer reuses.
  std::memset(fData + fEnd, 0, kPadding);
  return true;
}

void InputBuffer::Populate() {
#ifdef MADV_POPULATE_WRITE
  // The pages of a mapped buffer that the next read fills (a regular file says how many bytes are still
  // to come) are faulted in by one call instead of one fault each: a frame of 32 MiB costs 8192
  // faults otherwise. Pages the file will not fill are left alone, so that the resident memory stays
  // what the bytes read need. Pages of reused memory are in place already.
  const uint64_t size = fSource->Size(), at = fBase + fEnd;
  if (!fBlock || size <= at) return;
  Block& block = *fBlock;
  const std::size_t to = std::min(
      block.fAllocated,
      (fEnd + static_cast<std::size_t>(std::min<uint64_t>(fCapacity - fEnd, size - at)) + kPadding + kPage - 1) /
          kPage * kPage);
  const std::size_t from = std::max(block.fPopulated, fEnd / kPage * kPage);
  if (to <= from) return;
  madvise(fData + from, to - from, MADV_POPULATE_WRITE);  // a hint: on failure the read faults them in
  block.fPopulated = to;
#endif
}

bool InputBuffer::Fill(std::size_t want) {
  while (Size() < want && !fEof)
    if (!ReadChunk(want - Size())) return false;
  return true;
}

bool InputBuffer::More() {
  const std::size_t before = Size();
  while (Size() == before && !fEof)
    if (!ReadChunk(1)) return false;
  return true;
}

}  // namespace eyet3::eventio
