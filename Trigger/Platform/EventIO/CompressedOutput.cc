#include "CompressedOutput.h"

#include <isa-l/igzip_lib.h>
#include <zstd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "detail/GzipIndexedMember.h"
#include "detail/ZstdSeekTable.h"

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
      fOut.clear();
      AppendIndex(fOut);
      ok = fOut.empty() || fInner->Write(fOut.data(), fOut.size(), error);
    }
    std::string why;
    if (!fInner->Close(why) && ok) {
      error = why;
      return false;
    }
    return ok;
  }

 protected:
  /// Replaces `out` with the compressed frame of in[0, n); false with `error` set on failure.
  virtual bool CompressFrame(const char* in, std::size_t n, std::string& out, std::string& error) = 0;
  /// Appends what ends the file after its last frame.
  virtual void AppendIndex(std::string& out) { (void)out; }

 private:
  bool EndFrame(std::string& error) {
    if (!CompressFrame(fPending.data(), fPending.size(), fOut, error)) return false;
    fPending.clear();
    ++fFrames;
    return fInner->Write(fOut.data(), fOut.size(), error);
  }

  std::unique_ptr<EventWriter::Sink> fInner;
  std::string fPending;
  std::string fOut;
  uint64_t fFrames = 0;
};

/// gzip members by ISA-L's igzip; the header, with the member's lengths, is written here.
class GzipSink : public FramingSink {
 public:
  explicit GzipSink(std::unique_ptr<EventWriter::Sink> inner)
      : FramingSink(std::move(inner)), fStream(new isal_zstream), fLevelBuffer(ISAL_DEF_LVL1_DEFAULT) {}

 protected:
  bool CompressFrame(const char* in, std::size_t n, std::string& out, std::string& error) override {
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
    out.resize(IndexedMember::kHeaderBytes + n + n / 8 + 1024);
    std::size_t made = IndexedMember::kHeaderBytes;
    while (s.internal_state.state != ZSTATE_END) {
      if (out.size() - made < 1024) out.resize(out.size() * 2);
      s.next_out = reinterpret_cast<uint8_t*>(&out[made]);
      s.avail_out = static_cast<uint32_t>(out.size() - made);
      const uint32_t room = s.avail_out;
      const int rc = isal_deflate(&s);
      made += room - s.avail_out;
      if (rc != COMP_OK) {
        error = "gzip compression failed (error " + std::to_string(rc) + ")";
        return false;
      }
    }
    out.resize(made);
    std::string header;
    detail::AppendIndexedMemberHeader(made, n, header);
    out.replace(0, header.size(), header);
    return true;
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
  bool CompressFrame(const char* in, std::size_t n, std::string& out, std::string& error) override {
    out.resize(ZSTD_compressBound(n));
    const std::size_t rc = ZSTD_compress2(fStream, out.data(), out.size(), in, n);
    if (ZSTD_isError(rc)) {
      error = std::string("zstd compression failed: ") + ZSTD_getErrorName(rc);
      return false;
    }
    out.resize(rc);
    fEntries.push_back({static_cast<uint32_t>(rc), static_cast<uint32_t>(n)});
    return true;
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
