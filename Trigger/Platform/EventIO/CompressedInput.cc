#include "CompressedInput.h"

#include <isa-l/igzip_lib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace eyet3::eventio {

namespace {

constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};
constexpr unsigned char kZstdMagic[] = {0x28, 0xb5, 0x2f, 0xfd};

bool StartsWith(const char* data, std::size_t size, const unsigned char* magic, std::size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

/// A zstd skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian): a valid part of a zstd file.
bool IsSkippableFrame(const char* data, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  return size >= 4 && (p[0] & 0xF0) == 0x50 && p[1] == 0x2A && p[2] == 0x4D && p[3] == 0x18;
}

/// One decoder step: what it consumed and produced, whether a member ended, and why it failed.
struct Step {
  std::size_t used = 0, made = 0;
  bool memberEnd = false;
  std::string failure;
};

/// The decompressed bytes of the members of a compressed file, one after the other. A decoder is told
/// apart by its steps only; the members, the refills of the compressed input and the reports are here.
class DecompressingSource : public ByteSource {
 public:
  /// `name` is the compression's, `unit` what it calls a member ("member", "frame").
  DecompressingSource(InputBuffer in, const char* name, const char* unit)
      : fIn(std::move(in)), fName(name), fUnit(unit) {}

  long Read(char* dst, std::size_t n, std::string& error) override {
    if (!fFailure.empty()) {
      error = fFailure;
      return -1;
    }
    std::size_t produced = 0;
    while (produced < n) {
      if (fBetweenMembers) {
        // Hand out what is decoded before looking at the next member (which may block on a pipe).
        if (produced > 0) break;
        if (!fIn.Fill(kCompressionMagicBytes)) return Fail(produced, "read error: " + fIn.Error(), error);
        if (fIn.Size() == 0) break;  // the end of the file
        if (!IsMember(fIn.Data(), fIn.Size()))
          return Fail(produced,
                      "the bytes from byte " + std::to_string(fIn.Offset()) + " of the compressed file, after " +
                          Members() + ", are not " + fName + " data",
                      error);
        StartMember();
        fBetweenMembers = false;
        ++fMember;
      }
      const std::size_t held = fIn.Size();
      Step step = Decode(fIn.Data(), held, dst + produced, n - produced);
      const uint64_t at = fIn.Offset() + step.used;
      fIn.Consume(step.used);
      produced += step.made;
      if (!step.failure.empty())
        return Fail(produced,
                    "the " + std::string(fName) + " data are damaged (" + fUnit + " " + std::to_string(fMember) +
                        ", near byte " + std::to_string(at) + " of the compressed file: " + step.failure + ")",
                    error);
      if (step.memberEnd) {
        fBetweenMembers = true;
        continue;
      }
      if (step.used == 0 && step.made == 0) {
        // The decoder needs more input.
        if (produced > 0) break;
        if (fIn.AtEnd())
          return Fail(produced,
                      "the " + std::string(fName) + " data end inside " + fUnit + " " + std::to_string(fMember) +
                          " (at byte " + std::to_string(fIn.Offset() + fIn.Size()) +
                          " of the compressed file): the file was cut short",
                      error);
        if (!fIn.More()) return Fail(produced, "read error: " + fIn.Error(), error);
      }
    }
    return static_cast<long>(produced);
  }

 protected:
  /// Whether the bytes start a member of this compression.
  virtual bool IsMember(const char* data, std::size_t size) const = 0;
  /// Prepares the decoder for a new member.
  virtual void StartMember() = 0;
  /// Decodes from in[0, size) into out[0, room); consumes nothing and makes nothing when it needs more input.
  virtual Step Decode(const char* in, std::size_t size, char* out, std::size_t room) = 0;

 private:
  long Fail(std::size_t produced, std::string why, std::string& error) {
    fFailure = std::move(why);
    if (produced > 0) return static_cast<long>(produced);  // the failure shows on the next call
    error = fFailure;
    return -1;
  }
  std::string Members() const {
    return fMember == 1 ? std::string("the ") + fName + " " + fUnit
                        : "its " + std::to_string(fMember) + " " + fName + " " + fUnit + "s";
  }

  InputBuffer fIn;
  const char* fName;
  const char* fUnit;
  bool fBetweenMembers = true;
  uint64_t fMember = 0;
  std::string fFailure;
};

/// gzip by ISA-L's igzip: the fastest of the streaming gzip decoders here (bench/GzipDecoderBench.cc).
class GzipSource : public DecompressingSource {
 public:
  explicit GzipSource(InputBuffer in)
      : DecompressingSource(std::move(in), "gzip", "member"), fState(new inflate_state) {}

 protected:
  bool IsMember(const char* data, std::size_t size) const override {
    return StartsWith(data, size, kGzipMagic, sizeof kGzipMagic);
  }
  void StartMember() override {
    isal_inflate_init(fState.get());
    fState->crc_flag = ISAL_GZIP;
  }
  Step Decode(const char* in, std::size_t size, char* out, std::size_t room) override {
    constexpr std::size_t kMaxStep = std::size_t{1} << 30;  // the decoder counts in 32 bits
    inflate_state& s = *fState;
    s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in));
    s.avail_in = static_cast<uint32_t>(std::min(size, kMaxStep));
    s.next_out = reinterpret_cast<uint8_t*>(out);
    s.avail_out = static_cast<uint32_t>(std::min(room, kMaxStep));
    const uint32_t inBefore = s.avail_in, outBefore = s.avail_out;
    const int rc = isal_inflate(&s);
    Step step;
    step.used = inBefore - s.avail_in;
    step.made = outBefore - s.avail_out;
    if (rc < 0)
      step.failure = Why(rc);
    else
      step.memberEnd = s.block_state == ISAL_BLOCK_FINISH;
    return step;
  }

 private:
  static std::string Why(int rc) {
    switch (rc) {
      case ISAL_INVALID_BLOCK: return "invalid deflate block";
      case ISAL_INVALID_SYMBOL: return "invalid deflate symbol";
      case ISAL_INVALID_LOOKBACK: return "invalid back reference";
      case ISAL_INVALID_WRAPPER: return "invalid gzip header or trailer";
      case ISAL_UNSUPPORTED_METHOD: return "unsupported compression method";
      case ISAL_INCORRECT_CHECKSUM: return "the member's checksum does not match its data";
      default: return "decoder error " + std::to_string(rc);
    }
  }

  std::unique_ptr<inflate_state> fState;
};

/// zstd by libzstd's streaming decoder (frames of a window up to its default limit, 128 MiB).
///
/// libzstd does not count the bytes it wrote in a call that fails, so a call is given at most the input
/// its last one asked for (one block, or the checksum), and none while it still has bytes to hand out:
/// then a failing call has written nothing, and every block before the damage is handed out.
class ZstdSource : public DecompressingSource {
 public:
  explicit ZstdSource(InputBuffer in)
      : DecompressingSource(std::move(in), "zstd", "frame"), fStream(ZSTD_createDStream()) {}
  ~ZstdSource() override { ZSTD_freeDStream(fStream); }

 protected:
  bool IsMember(const char* data, std::size_t size) const override {
    return StartsWith(data, size, kZstdMagic, sizeof kZstdMagic) || IsSkippableFrame(data, size);
  }
  void StartMember() override {
    ZSTD_DCtx_reset(fStream, ZSTD_reset_session_only);
    fWanted = 1;
    fFlushing = false;
  }
  Step Decode(const char* in, std::size_t size, char* out, std::size_t room) override {
    const bool flushing = fFlushing;
    ZSTD_inBuffer input{in, flushing ? 0 : std::min(size, fWanted), 0};
    ZSTD_outBuffer output{out, room, 0};
    const std::size_t rc = ZSTD_decompressStream(fStream, &output, &input);
    Step step;
    step.used = input.pos;
    step.made = output.pos;
    if (ZSTD_isError(rc)) {
      step.failure = ZSTD_getErrorName(rc);
      return step;
    }
    step.memberEnd = rc == 0;
    fWanted = rc;
    // A full output may leave decoded bytes inside; they go out before more input goes in. A flushing
    // call that makes nothing is taken for a call that needs input, which the next one then gets.
    fFlushing = output.pos == room && !step.memberEnd;
    if (flushing && step.made == 0 && size > 0) return Decode(in, size, out, room);
    return step;
  }

 private:
  ZSTD_DStream* fStream;
  std::size_t fWanted = 1;
  bool fFlushing = false;
};

}  // namespace

EventCompression DetectCompression(const char* data, std::size_t size) {
  if (StartsWith(data, size, kGzipMagic, sizeof kGzipMagic)) return EventCompression::kGzip;
  if (StartsWith(data, size, kZstdMagic, sizeof kZstdMagic)) return EventCompression::kZstd;
  return EventCompression::kNone;
}

std::unique_ptr<ByteSource> MakeDecompressingSource(InputBuffer compressed, EventCompression compression) {
  if (compression == EventCompression::kGzip) return std::make_unique<GzipSource>(std::move(compressed));
  if (compression == EventCompression::kZstd) return std::make_unique<ZstdSource>(std::move(compressed));
  return nullptr;
}

}  // namespace eyet3::eventio
