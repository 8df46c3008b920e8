#include "EventIO/CompressedInput.h"

#include <isa-l/igzip_lib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace eyet3::eventio {

namespace {

constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};
constexpr unsigned char kZstdMagic[] = {0x28, 0xb5, 0x2f, 0xfd};

/// Bytes looked at when a member starts.
constexpr std::size_t kMemberHeadBytes = kZstdFrameHeaderMaxBytes;

bool StartsWith(const char* data, std::size_t size, const unsigned char* magic, std::size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

/// A zstd skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian): a valid part of a zstd file.
bool IsSkippableFrame(const char* data, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  return size >= 4 && (p[0] & 0xF0) == 0x50 && p[1] == 0x2A && p[2] == 0x4D && p[3] == 0x18;
}

std::string Mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

/// One decoder step: what it consumed and produced, whether a member ended, and why it failed (a
/// `refusal` when the data are sound but the decoder declines them).
struct Step {
  std::size_t used = 0, made = 0;
  bool memberEnd = false;
  std::string failure;
  bool refusal = false;
};

/// The decompressed bytes of the members of a compressed file, one after the other. A decoder is told
/// apart by its steps only; the members, the refills of the compressed input, the checks against an
/// index and the reports are here.
class DecompressingSource : public ByteSource {
 public:
  /// `name` is the compression's, `unit` what it calls a member ("member", "frame").
  DecompressingSource(InputBuffer in, const char* name, const char* unit)
      : fIn(std::move(in)), fName(name), fUnit(unit) {}

  /// Checks the members against `frames` (see MakeFrameCheckingSource).
  void Expect(std::vector<CompressedFrame> frames, uint64_t firstNumber) {
    fExpected = std::move(frames);
    fOrigin = fExpected.empty() ? 0 : fExpected.front().fOffset;
    fMember = firstNumber - 1;
  }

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
        if (!fIn.Fill(kMemberHeadBytes)) return Fail(produced, "read error: " + fIn.Error(), error);
        if (Checking() && fChecked == fExpected.size()) break;  // the range's end
        if (fIn.Size() == 0) {
          if (Checking())
            return Fail(produced,
                        "the file ends at byte " + std::to_string(At()) + ", before " + fUnit + " " +
                            std::to_string(fMember + 1) + " of its index: the file was cut short",
                        error);
          break;  // the end of the file
        }
        if (!Checking() && PassesZeroPadding() && fIn.Data()[0] == '\0') {
          if (!SkipZeros(error)) return -1;
          continue;
        }
        if (!IsMember(fIn.Data(), fIn.Size()))
          return Fail(produced,
                      "the bytes from byte " + std::to_string(At()) + " of the compressed file, after " + Members() +
                          ", are not " + fName + " data",
                      error);
        StartMember(fIn.Data(), fIn.Size());
        fBetweenMembers = false;
        fMemberOut = 0;
        ++fMember;
      }
      std::size_t room = n - produced;
      char* out = dst + produced;
      if (Checking()) room = std::min<uint64_t>(room, fExpected[fChecked].fOutSize - fMemberOut);
      if (room == 0) {
        // All the bytes the index gives the frame are out: anything more is a mismatch.
        out = fScratch;
        room = sizeof fScratch;
      }
      const std::size_t held = fIn.Size();
      Step step = Decode(fIn.Data(), held, out, room);
      const uint64_t at = At() + step.used;
      fIn.Consume(step.used);
      fMemberOut += step.made;
      if (out != fScratch) produced += step.made;
      if (step.refusal) return Fail(produced, step.failure, error);
      if (!step.failure.empty())
        return Fail(produced,
                    "the " + std::string(fName) + " data are damaged (" + fUnit + " " + std::to_string(fMember) +
                        ", near byte " + std::to_string(at) + " of the compressed file: " + step.failure + ")",
                    error);
      if (Checking() && fMemberOut > fExpected[fChecked].fOutSize)
        return Fail(
            produced,
            Mismatch("holds more than the " + std::to_string(fExpected[fChecked].fOutSize) + " decompressed bytes"),
            error);
      if (step.memberEnd) {
        if (Checking()) {
          const CompressedFrame& frame = fExpected[fChecked];
          if (At() != frame.fOffset + frame.fSize)
            return Fail(produced,
                        Mismatch("ends at byte " + std::to_string(At()) + ", not at byte " +
                                 std::to_string(frame.fOffset + frame.fSize)),
                        error);
          if (fMemberOut != frame.fOutSize)
            return Fail(produced,
                        Mismatch("holds " + std::to_string(fMemberOut) + " decompressed bytes, not " +
                                 std::to_string(frame.fOutSize)),
                        error);
          ++fChecked;
        }
        fBetweenMembers = true;
        continue;
      }
      if (step.used == 0 && step.made == 0) {
        // The decoder needs more input.
        if (produced > 0) break;
        if (fIn.AtEnd())
          return Fail(produced,
                      "the " + std::string(fName) + " data end inside " + fUnit + " " + std::to_string(fMember) +
                          " (at byte " + std::to_string(At() + fIn.Size()) +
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
  /// Whether zero bytes after the last member end the file as its end would.
  virtual bool PassesZeroPadding() const { return false; }
  /// Prepares the decoder for a new member, which starts with data[0, size) (at least its header when
  /// the file holds it).
  virtual void StartMember(const char* data, std::size_t size) = 0;
  /// Decodes from in[0, size) into out[0, room); consumes nothing and makes nothing when it needs more input.
  virtual Step Decode(const char* in, std::size_t size, char* out, std::size_t room) = 0;

  /// The member being read, from 1 in the file, and where the held bytes start in the compressed file.
  uint64_t Member() const { return fMember; }
  uint64_t At() const { return fOrigin + fIn.Offset(); }

 private:
  bool Checking() const { return !fExpected.empty(); }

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
  std::string Mismatch(const std::string& what) const {
    return "the " + std::string(fName) + " " + fUnit + " " + std::to_string(fMember) + " at byte " +
           std::to_string(fExpected[fChecked].fOffset) + " of the compressed file " + what +
           ", as the file's index says: the file is damaged";
  }

  /// Passes zero bytes up to the end of the file; false, with the failure set, at any other byte.
  bool SkipZeros(std::string& error) {
    for (;;) {
      const char* data = fIn.Data();
      const std::size_t size = fIn.Size();
      const std::size_t zeros =
          static_cast<std::size_t>(std::find_if(data, data + size, [](char c) { return c != '\0'; }) - data);
      fIn.Consume(zeros);
      if (zeros < size) {
        Fail(0,
             "the bytes from byte " + std::to_string(At()) + " of the compressed file, after " + Members() +
                 " and zero bytes, are not " + fName + " data",
             error);
        return false;
      }
      if (fIn.AtEnd()) return true;
      if (!fIn.More()) {
        Fail(0, "read error: " + fIn.Error(), error);
        return false;
      }
    }
  }

  InputBuffer fIn;
  const char* fName;
  const char* fUnit;
  bool fBetweenMembers = true;
  uint64_t fMember = 0;
  uint64_t fMemberOut = 0;  // bytes the current member has decoded
  std::string fFailure;
  std::vector<CompressedFrame> fExpected;  // an index's frames, when checked against it
  std::size_t fChecked = 0;                // of them, the ones read and found as the index says
  uint64_t fOrigin = 0;                    // the compressed file's offset of the input's first byte
  char fScratch[64];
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
  bool PassesZeroPadding() const override { return true; }
  void StartMember(const char* /*data*/, std::size_t /*size*/) override {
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
  void StartMember(const char* data, std::size_t size) override {
    ZSTD_DCtx_reset(fStream, ZSTD_reset_session_only);
    fWanted = 1;
    fFlushing = false;
    fStart = At();
    fWindow = FrameWindow(reinterpret_cast<const unsigned char*>(data), size);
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
      if (ZSTD_getErrorCode(rc) == ZSTD_error_frameParameter_windowTooLarge) {
        step.refusal = true;
        step.failure = WindowTooLarge();
      } else {
        step.failure = ZSTD_getErrorName(rc);
      }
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
  /// The decoder's limit: libzstd's default, which bounds the memory a hostile frame header can claim.
  static constexpr uint64_t kWindowLimit = uint64_t{1} << 27;

  /// The window a frame header names (RFC 8878, 3.1.1.1.2), 0 when the bytes do not hold it.
  static uint64_t FrameWindow(const unsigned char* h, std::size_t size) {
    if (size < 6 || !StartsWith(reinterpret_cast<const char*>(h), size, kZstdMagic, sizeof kZstdMagic)) return 0;
    const bool singleSegment = (h[4] & 0x20) != 0;
    if (singleSegment) {  // the window is the content
      const unsigned long long content = ZSTD_getFrameContentSize(h, size);
      return content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR ? 0 : content;
    }
    const unsigned exponent = h[5] >> 3, mantissa = h[5] & 7;
    const uint64_t base = uint64_t{1} << (10 + exponent);
    return base + base / 8 * mantissa;
  }

  std::string WindowTooLarge() const {
    const std::string window = fWindow ? "a window of " + Mib(fWindow) : "a larger window";
    return "zstd frame " + std::to_string(Member()) + " (at byte " + std::to_string(fStart) +
           " of the compressed file) needs " + window + ", more than the " + Mib(kWindowLimit) +
           " this reader allows (the file was compressed with --long or --ultra); decompress it first, "
           "e.g. `zstd -d --long=31 FILE`, or pipe `zstd -dc --long=31 FILE` into the reader's standard "
           "input, or compress it again without --long";
  }

  ZSTD_DStream* fStream;
  std::size_t fWanted = 1;
  bool fFlushing = false;
  uint64_t fStart = 0;   // where the frame starts in the compressed file
  uint64_t fWindow = 0;  // the window its header names, 0 when unknown
};

std::unique_ptr<DecompressingSource> MakeSource(InputBuffer compressed, EventCompression compression) {
  if (compression == EventCompression::kGzip) return std::make_unique<GzipSource>(std::move(compressed));
  if (compression == EventCompression::kZstd) return std::make_unique<ZstdSource>(std::move(compressed));
  return nullptr;
}

}  // namespace

EventCompression DetectCompression(const char* data, std::size_t size) {
  if (StartsWith(data, size, kGzipMagic, sizeof kGzipMagic)) return EventCompression::kGzip;
  if (StartsWith(data, size, kZstdMagic, sizeof kZstdMagic) || IsSkippableFrame(data, size))
    return EventCompression::kZstd;
  return EventCompression::kNone;
}

const char* DetectUnreadCompression(const char* data, std::size_t size) {
  struct Magic {
    const char* name;
    const char* bytes;
    std::size_t n;
  };
  static const Magic kMagics[] = {
      {"xz",
       "\xFD"
       "7zXZ\0",
       6},
      {"bzip2", "BZh", 3},
      {"lz4", "\x04\x22\x4D\x18", 4},
      {"lzip", "LZIP", 4},
      {"compress (.Z)", "\x1F\x9D", 2},
      {"zip", "PK\x03\x04", 4},
  };
  for (const Magic& m : kMagics)
    if (StartsWith(data, size, reinterpret_cast<const unsigned char*>(m.bytes), m.n)) return m.name;
  return nullptr;
}

bool NamedCompressed(const std::string& name) {
  const auto endsWith = [&](const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
  };
  return endsWith(".gz") || endsWith(".zst");
}

std::unique_ptr<ByteSource> MakeDecompressingSource(InputBuffer compressed, EventCompression compression) {
  return MakeSource(std::move(compressed), compression);
}

std::unique_ptr<ByteSource> MakeFrameCheckingSource(InputBuffer compressed, EventCompression compression,
                                                    std::vector<CompressedFrame> frames, uint64_t firstNumber) {
  auto source = MakeSource(std::move(compressed), compression);
  if (source) source->Expect(std::move(frames), firstNumber);
  return source;
}

}  // namespace eyet3::eventio
