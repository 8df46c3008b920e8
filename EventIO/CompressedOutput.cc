#include "EventIO/CompressedOutput.h"

#include <isa-l/igzip_lib.h>
#include <zstd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EventIO/detail/GzipIndexedMember.h"
#include "EventIO/detail/ZstdSeekTable.h"

namespace eyet3::eventio {

namespace {

/// The most decompressed bytes in one frame: the sizes of the index count in 32 bits. Only a single
/// write of more than this is cut inside (the event writer's writes are far smaller).
constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 30;

/// Gathers the bytes of a frame and compresses them at once into an inner sink; the encoders differ
/// in how they compress a frame and in the index they end the file with.
class FramingSink : public EventWriter::Sink {
 public:
  explicit FramingSink(std::unique_ptr<EventWriter::Sink> inner) : fInner(std::move(inner)) {}

  bool Write(const char* data, std::size_t n, std::string& error) override {
    while (n > 0) {
      const std::size_t take = std::min(n, kMaxFrameBytes - fPending.size());
      fPending.append(data, take);
      data += take;
      n -= take;
      if (fPending.size() >= kFrameBytes && !EndFrame(error)) return false;
    }
    return true;
  }

  bool Close(std::string& error) override {
    // An empty file still gets one (empty) frame: a compressed file of no bytes is a cut one.
    bool ok = (fPending.empty() && fFrames > 0) || EndFrame(error);
    if (ok) {
      std::string index;
      AppendIndex(index);
      ok = index.empty() || fInner->Write(index.data(), index.size(), error);
    }
    std::string why;
    if (!fInner->Close(why) && ok) {
      error = why;
      return false;
    }
    return ok;
  }

 protected:
  /// Compresses in[0, n) into one frame, in Room()'s bytes; its length, or 0 with `error` set on failure.
  virtual std::size_t CompressFrame(const char* in, std::size_t n, std::string& error) = 0;
  /// Appends what ends the file after its last frame.
  virtual void AppendIndex(std::string& out) { (void)out; }

  /// At least `bytes` bytes to compress into, kept from frame to frame (so that they are neither
  /// allocated nor cleared again for each); the bytes already there stay.
  char* Room(std::size_t bytes) {
    if (fOut.size() < bytes) fOut.resize(bytes);
    return fOut.data();
  }

 private:
  bool EndFrame(std::string& error) {
    const std::size_t made = CompressFrame(fPending.data(), fPending.size(), error);
    if (made == 0) return false;
    fPending.clear();
    ++fFrames;
    return fInner->Write(fOut.data(), made, error);
  }

  std::unique_ptr<EventWriter::Sink> fInner;
  std::string fPending;
  std::vector<char> fOut;
  uint64_t fFrames = 0;
};

/// gzip members by ISA-L's igzip; the header, with the member's lengths, is written here.
class GzipSink : public FramingSink {
 public:
  explicit GzipSink(std::unique_ptr<EventWriter::Sink> inner)
      : FramingSink(std::move(inner)), fStream(new isal_zstream), fLevelBuffer(ISAL_DEF_LVL1_DEFAULT) {}

 protected:
  std::size_t CompressFrame(const char* in, std::size_t n, std::string& error) override {
    using detail::IndexedMember;
    isal_zstream& s = *fStream;
    isal_deflate_init(&s);
    s.level = kGzipLevel;
    s.level_buf = fLevelBuffer.data();
    s.level_buf_size = static_cast<uint32_t>(fLevelBuffer.size());
    s.gzip_flag = IGZIP_GZIP_NO_HDR;  // the deflate data and the trailer (CRC-32, size)
    s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in));
    s.avail_in = static_cast<uint32_t>(n);
    s.end_of_stream = 1;
    std::size_t room = IndexedMember::kHeaderBytes + n + n / 8 + 1024;  // deflate's worst case, and more
    char* out = Room(room);
    std::size_t made = IndexedMember::kHeaderBytes;
    while (s.internal_state.state != ZSTATE_END) {
      if (room - made < 1024) out = Room(room *= 2);
      s.next_out = reinterpret_cast<uint8_t*>(out + made);
      s.avail_out = static_cast<uint32_t>(std::min(room - made, kMaxFrameBytes));
      const uint32_t before = s.avail_out;
      const int rc = isal_deflate(&s);
      made += before - s.avail_out;
      if (rc != COMP_OK) {
        error = "gzip compression failed (error " + std::to_string(rc) + ")";
        return 0;
      }
    }
    std::string header;
    detail::AppendIndexedMemberHeader(made, n, header);
    std::copy(header.begin(), header.end(), out);
    return made;
  }

 private:
  std::unique_ptr<isal_zstream> fStream;
  std::vector<uint8_t> fLevelBuffer;
};

/// zstd frames, each with its content size and checksum, then the seek table.
class ZstdSink : public FramingSink {
 public:
  explicit ZstdSink(std::unique_ptr<EventWriter::Sink> inner)
      : FramingSink(std::move(inner)), fStream(ZSTD_createCCtx()) {
    ZSTD_CCtx_setParameter(fStream, ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setParameter(fStream, ZSTD_c_checksumFlag, 1);
  }
  ~ZstdSink() override { ZSTD_freeCCtx(fStream); }

 protected:
  std::size_t CompressFrame(const char* in, std::size_t n, std::string& error) override {
    const std::size_t room = ZSTD_compressBound(n);
    const std::size_t rc = ZSTD_compress2(fStream, Room(room), room, in, n);
    if (ZSTD_isError(rc)) {
      error = std::string("zstd compression failed: ") + ZSTD_getErrorName(rc);
      return 0;
    }
    fEntries.push_back({static_cast<uint32_t>(rc), static_cast<uint32_t>(n)});
    return rc;
  }
  void AppendIndex(std::string& out) override { detail::AppendSeekTable(fEntries, out); }

 private:
  ZSTD_CCtx* fStream;
  std::vector<detail::SeekEntry> fEntries;
};

}  // namespace

std::unique_ptr<EventWriter::Sink> MakeCompressingSink(std::unique_ptr<EventWriter::Sink> inner,
                                                       EventCompression compression) {
  if (compression == EventCompression::kGzip) return std::make_unique<GzipSink>(std::move(inner));
  if (compression == EventCompression::kZstd) return std::make_unique<ZstdSink>(std::move(inner));
  return inner;
}

}  // namespace eyet3::eventio
