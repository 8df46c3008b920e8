/*
 * Compresses a stream of bytes on its way into another sink. MakeCompressingSink wraps the inner
 * sink in the encoder asked for. Write and Close both go through Run, which repeats the encoder's
 * Step and passes each filled part of one shared output buffer to the inner sink. Encoders may
 * hold bytes back between calls, so the output is complete only after Close has ended the member.
 */
#include "CompressedOutput.h"

#include <isa-l/igzip_lib.h>
#include <zstd.h>

#include <string>
#include <vector>

namespace eyet3::eventio {

namespace {

constexpr std::size_t kOutChunk = std::size_t{256} << 10;

/// Compresses into an inner sink; the encoders differ only in their step.
class CompressingSink : public EventWriter::Sink {
 public:
  explicit CompressingSink(std::unique_ptr<EventWriter::Sink> inner) : fInner(std::move(inner)), fOut(kOutChunk) {}

  bool Write(const char* data, std::size_t n, std::string& error) override { return Run(data, n, false, error); }
  bool Close(std::string& error) override {
    const bool ok = Run(nullptr, 0, true, error);
    std::string why;
    // The inner sink is closed even when ending the member failed; its own error is reported only
    // if there was no earlier one.
    if (!fInner->Close(why) && ok) {
      error = why;
      return false;
    }
    return ok;
  }

 protected:
  /// Compresses from in[0, size) into out[0, room), ending the member when `end`; sets what it consumed and
  /// produced and returns true when all is consumed (and, when `end`, all is written out).
  virtual bool Step(const char* in, std::size_t size, char* out, std::size_t room, bool end, std::size_t& used,
                    std::size_t& made, std::string& error) = 0;

 private:
  // `error` must be empty on entry: Step returns false both for "call me again" and for a failure,
  // and only the text tells them apart. An empty write is done after one step.
  bool Run(const char* data, std::size_t n, bool end, std::string& error) {
    for (;;) {
      std::size_t used = 0, made = 0;
      const bool done = Step(data, n, fOut.data(), fOut.size(), end, used, made, error);
      if (!error.empty()) return false;
      data += used;
      n -= used;
      if (made > 0 && !fInner->Write(fOut.data(), made, error)) return false;
      if (done) return true;
    }
  }

  std::unique_ptr<EventWriter::Sink> fInner;
  std::vector<char> fOut;
};

class GzipSink : public CompressingSink {
 public:
  explicit GzipSink(std::unique_ptr<EventWriter::Sink> inner)
      : CompressingSink(std::move(inner)), fStream(new isal_zstream), fLevelBuffer(ISAL_DEF_LVL1_DEFAULT) {
    isal_deflate_init(fStream.get());
    fStream->level = kGzipLevel;
    // The stream keeps this bare pointer, so the buffer must live as long as the stream and never
    // be resized.
    fStream->level_buf = fLevelBuffer.data();
    fStream->level_buf_size = static_cast<uint32_t>(fLevelBuffer.size());
    fStream->gzip_flag = IGZIP_GZIP;
  }

 protected:
  bool Step(const char* in, std::size_t size, char* out, std::size_t room, bool end, std::size_t& used,
            std::size_t& made, std::string& error) override {
    constexpr std::size_t kMaxStep = std::size_t{1} << 30;  // the encoder counts in 32 bits
    isal_zstream& s = *fStream;
    s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in));
    s.avail_in = static_cast<uint32_t>(size < kMaxStep ? size : kMaxStep);
    s.next_out = reinterpret_cast<uint8_t*>(out);
    s.avail_out = static_cast<uint32_t>(room);
    // The end is announced only when this call is given all the input that remains.
    s.end_of_stream = end && size <= kMaxStep;
    const uint32_t inBefore = s.avail_in;
    const int rc = isal_deflate(&s);
    used = inBefore - s.avail_in;
    made = room - s.avail_out;
    if (rc != COMP_OK) {
      error = "gzip compression failed (error " + std::to_string(rc) + ")";
      return false;
    }
    if (end) return s.internal_state.state == ZSTATE_END;
    // A full output may leave compressed bytes inside the encoder. If a step takes all its input
    // and makes exactly 262144 bytes, Run calls again with size 0 to fetch the rest.
    return used == size && s.avail_out > 0;
  }

 private:
  std::unique_ptr<isal_zstream> fStream;
  std::vector<uint8_t> fLevelBuffer;
};

class ZstdSink : public CompressingSink {
 public:
  explicit ZstdSink(std::unique_ptr<EventWriter::Sink> inner)
      : CompressingSink(std::move(inner)), fStream(ZSTD_createCCtx()) {
    ZSTD_CCtx_setParameter(fStream, ZSTD_c_compressionLevel, kZstdLevel);
    // zstd writes no checksum unless asked, while the gzip trailer always has one.
    ZSTD_CCtx_setParameter(fStream, ZSTD_c_checksumFlag, 1);
  }
  // This only frees the context; a frame not ended by Close stays incomplete.
  ~ZstdSink() override { ZSTD_freeCCtx(fStream); }

 protected:
  bool Step(const char* in, std::size_t size, char* out, std::size_t room, bool end, std::size_t& used,
            std::size_t& made, std::string& error) override {
    ZSTD_inBuffer input{in, size, 0};
    ZSTD_outBuffer output{out, room, 0};
    const std::size_t rc = ZSTD_compressStream2(fStream, &output, &input, end ? ZSTD_e_end : ZSTD_e_continue);
    used = input.pos;
    made = output.pos;
    if (ZSTD_isError(rc)) {
      error = std::string("zstd compression failed: ") + ZSTD_getErrorName(rc);
      return false;
    }
    // When ending, rc is the number of bytes still to be flushed, so 0 means the frame is fully
    // written out.
    if (end) return rc == 0;
    // Unlike gzip's step, a full output needs no further call here: what zstd still holds comes
    // out in later calls, at the latest when the frame is ended.
    return input.pos == size;
  }

 private:
  ZSTD_CCtx* fStream;
};

}  // namespace

std::unique_ptr<EventWriter::Sink> MakeCompressingSink(std::unique_ptr<EventWriter::Sink> inner,
                                                       EventCompression compression) {
  if (compression == EventCompression::kGzip) return std::make_unique<GzipSink>(std::move(inner));
  if (compression == EventCompression::kZstd) return std::make_unique<ZstdSink>(std::move(inner));
  return inner;
}

}  // namespace eyet3::eventio
