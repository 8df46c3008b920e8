// Fuzzes the frames of compressed files: the index read by ListCompressedFrames and the ranges read by
// OpenFrameRange. The input is the compressed file. Beyond not crashing: a list that is given holds
// frames that follow one another inside the file; a range reads no byte outside its frames, and gives
// exactly the bytes its frames' entries count, the very bytes the whole file decompresses to there, or
// reports why not; memory stays bounded (the index claims nothing it is given room for). The seeds
// (corpus/frames) are the writer's files of one frame and files of three frames laid out as its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EventIO/CompressedFrames.h"
#include "EventIO/CompressedInput.h"

namespace {

using namespace eyet3::eventio;

[[noreturn]] void Broken() { __builtin_trap(); }

/// Decompressed bytes looked at, at most, per read (a small file may decompress to far more).
constexpr std::size_t kMaxOut = std::size_t{8} << 20;

/// The input as a regular file: read in order or by offset; records the offsets read by offset.
class MemoryFile : public ByteSource {
 public:
  MemoryFile(const uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  long Read(char* dst, std::size_t n, std::string& error) override {
    const long got = ReadAt(dst, n, fAt, error);
    fAt += static_cast<uint64_t>(got);
    return got;
  }
  uint64_t Size() const override { return fSize; }
  bool CanReadAt() const override { return true; }
  long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& /*error*/) override {
    if (offset >= fSize) return 0;
    n = std::min<uint64_t>(n, fSize - offset);
    std::memcpy(dst, fData + offset, n);
    fLow = std::min(fLow, offset);
    fHigh = std::max(fHigh, offset + n);
    return static_cast<long>(n);
  }
  uint64_t fLow = UINT64_MAX, fHigh = 0;

 private:
  const uint8_t* fData;
  std::size_t fSize;
  uint64_t fAt = 0;
};

/// Up to kMaxOut bytes of a source; `failed` when it reported a failure (with a message).
std::string Drain(ByteSource& source, bool& failed) {
  std::string bytes;
  std::vector<char> chunk(1 << 16);
  std::string error;
  failed = false;
  while (bytes.size() < kMaxOut) {
    const long n = source.Read(chunk.data(), chunk.size(), error);
    if (n < 0) {
      if (error.empty()) Broken();
      failed = true;
      break;
    }
    if (n == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  MemoryFile file(data, size);
  std::string error;
  const FrameList list = ListCompressedFrames(file, error);
  if (!error.empty()) Broken();  // the bytes are all there
  if (!list.Splittable()) {
    if (list.fNotSplittable.empty()) Broken();
    return 0;
  }
  const std::vector<CompressedFrame>& frames = list.fFrames;
  if (frames.size() > kMaxListedFrames || !list.fNotSplittable.empty()) Broken();
  uint64_t at = 0, out = 0;
  for (const CompressedFrame& f : frames) {
    if (f.fOffset != at || f.fOutOffset != out || f.fSize == 0 || f.fOffset + f.fSize > size) Broken();
    at += f.fSize;
    out += f.fOutSize;
  }

  // The whole file decompressed, for what the ranges must give.
  bool wholeFailed = false;
  std::string whole;
  {
    auto source = MakeDecompressingSource(InputBuffer(std::make_unique<MemoryFile>(data, size)), list.fCompression);
    if (!source) Broken();
    whole = Drain(*source, wholeFailed);
  }

  // All the frames, then each of the first ones alone.
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, frames.size()}};
  for (std::size_t i = 0; i < frames.size() && i < 8; ++i) ranges.emplace_back(i, i + 1);
  bool allHold = false;  // every entry found true by reading all the frames
  for (const auto& [first, last] : ranges) {
    auto shared = std::make_shared<MemoryFile>(data, size);
    auto range = OpenFrameRange(shared, list, first, last, error);
    if (!range) Broken();
    bool failed = false;
    const std::string bytes = Drain(*range, failed);
    const uint64_t from = frames[first].fOutOffset;
    const uint64_t to = frames[last - 1].fOutOffset + frames[last - 1].fOutSize;
    if (shared->fHigh > 0 &&
        (shared->fLow < frames[first].fOffset || shared->fHigh > frames[last - 1].fOffset + frames[last - 1].fSize))
      Broken();
    if (bytes.size() > to - from) Broken();
    if (!failed && bytes.size() < kMaxOut && bytes.size() != to - from) Broken();
    if (first == 0 && last == frames.size()) allHold = !failed && bytes.size() < kMaxOut;
    // Where every entry holds, a range's bytes are the whole file's there. (A wrong decompressed size
    // shifts the offsets of the frames after it; only a range that reads its frame can tell.)
    if (allHold && !failed && !wholeFailed && from < whole.size()) {
      const std::size_t n = std::min<uint64_t>(bytes.size(), whole.size() - from);
      if (whole.compare(from, n, bytes, 0, n) != 0) Broken();
    }
  }
  return 0;
}
