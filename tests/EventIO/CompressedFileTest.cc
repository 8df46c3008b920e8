#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <random>

#include "CompressedFixtures.h"
#include "EventIO/CompressedInput.h"
#include "EventFileHelpers.h"

using namespace eyet3::eventio::test;

namespace {

constexpr unsigned kEvents = 120;

/// The corpus, then events with noisy traces (which compress as real ones do, about 2:1), so that a cut or
/// a damage in the middle of the compressed file falls among the events.
std::string ManyEvents(EventFormat format) {
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "many", format);
  std::istringstream corpus(DataFile("events/corpus.jsonl"));
  std::string error;
  auto reader = EventReader::FromStream(corpus, "corpus", error);
  TEyeEvent event;
  unsigned n = 0;
  while (reader && reader->Next(event)) n += writer->Write(event);
  std::mt19937 rng(5);
  for (; n < kEvents; ++n) {
    const TEyeEvent noisy = NoisyEvent(n, rng);
    EXPECT_TRUE(writer->Write(noisy)) << writer->Error();
  }
  writer->Close();
  return out.str();
}

/// What an independent decoder (zlib, libzstd's one-shot calls) makes of the start of a compressed file:
/// every byte the first `n` compressed bytes determine.
std::string ReferencePrefix(const std::string& compressed, std::size_t n, EventCompression compression) {
  std::string out;
  std::vector<char> window(1 << 16);
  if (compression == EventCompression::kGzip) {
    z_stream z{};
    inflateInit2(&z, 15 + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(n);
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(window.data());
      z.avail_out = static_cast<uInt>(window.size());
      rc = inflate(&z, Z_NO_FLUSH);
      out.append(window.data(), window.size() - z.avail_out);
      if (rc == Z_STREAM_END && z.avail_in > 0) rc = inflateReset(&z);  // the next member
    }
    inflateEnd(&z);
  } else {
    ZSTD_DStream* z = ZSTD_createDStream();
    ZSTD_inBuffer in{compressed.data(), n, 0};
    for (;;) {
      ZSTD_outBuffer o{window.data(), window.size(), 0};
      const std::size_t rc = ZSTD_decompressStream(z, &o, &in);
      out.append(window.data(), o.pos);
      if (ZSTD_isError(rc) || (o.pos == 0 && in.pos == in.size)) break;
    }
    ZSTD_freeDStream(z);
  }
  return out;
}

std::string Joined(const std::vector<ReadError>& errors) {
  std::string text;
  for (const ReadError& e : errors) text += e.ToString() + "\n";
  return text;
}

// Both forms through both compressions: the bytes decompressed by an independent decoder are the
// uncompressed writer's, byte for byte, and a reader tells the compression by content and gets every event.
TEST(CompressedFiles, RoundTripByteForByte) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(FormName(form));
    const std::string raw = ManyEvents(form.fFormat);
    const std::string packed = Compressed(raw, form);
    EXPECT_LT(packed.size(), raw.size() * 3 / 4);
    EXPECT_EQ(eyet3::eventio::DetectCompression(packed.data(), packed.size()), form.fCompression);
    EXPECT_TRUE(ReferencePrefix(packed, packed.size(), form.fCompression) == raw);

    // Through a file, as the tool reads it.
    const std::string path = ::testing::TempDir() + "/compressed." + std::to_string(getpid());
    { std::ofstream(path, std::ios::binary) << packed; }
    std::string error;
    auto reader = EventReader::Open(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->Compression(), form.fCompression);
    EXPECT_EQ(reader->Format(), form.fFormat);
    std::ostringstream again;
    auto writer = EventWriter::ToStream(again, "again", form.fFormat);
    TEyeEvent event;
    while (reader->Next(event)) writer->Write(event);
    writer->Close();
    EXPECT_EQ(reader->EventsRead(), kEvents);
    EXPECT_EQ(reader->ErrorCount(), 0u) << Joined(reader->Errors());
    EXPECT_TRUE(again.str() == raw);
    std::remove(path.c_str());
  }
}

// Files other tools write: gzip members with a file name in their header, several members (or zstd frames
// and a skippable frame) one after the other, read as one file.
TEST(CompressedFiles, ConcatenatedMembersOfOtherWriters) {
  const std::string raw = ManyEvents(EventFormat::kJsonLines);
  const std::size_t half = raw.find('\n', raw.size() / 2) + 1;
  const std::string parts[] = {raw.substr(0, half), raw.substr(half)};

  std::string gz;
  for (const std::string& part : parts) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    gz_header header{};
    char name[] = "events.jsonl";
    header.name = reinterpret_cast<Bytef*>(name);
    deflateSetHeader(&z, &header);
    std::string out(deflateBound(&z, part.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    z.avail_in = static_cast<uInt>(part.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    gz += out.substr(0, z.total_out);
    deflateEnd(&z);
  }
  std::string zst;
  for (const std::string& part : parts) {
    std::string out(ZSTD_compressBound(part.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), part.data(), part.size(), 3));
    zst += out;
    zst += std::string("\x50\x2a\x4d\x18\x03\x00\x00\x00xyz", 11);  // a skippable frame of 3 bytes
  }
  for (const std::string* file : {&gz, &zst}) {
    const ReadAll all = Read(*file);
    ASSERT_TRUE(all.fOpened) << all.fOpenError;
    EXPECT_EQ(all.fRead, kEvents);
    EXPECT_TRUE(all.fErrors.empty()) << Joined(all.fErrors);
  }
}

// Damaged compressed files: every event the bytes before the damage hold is read, unchanged; then one
// clear error names the file and the place in the compressed file.
TEST(CompressedFiles, DamageLosesNoEarlierEvent) {
  struct Damage {
    const char* what;
    std::function<std::string(const std::string&)> spoil;
    std::size_t intactBytes;  // of the compressed file, from its start, 0 when all
    const char* message;
  };
  for (const Form& form : kForms) {
    const std::string raw = ManyEvents(form.fFormat);
    const std::string packed = Compressed(raw, form);
    const std::size_t middle = packed.size() / 2;
    // The checksum of the data: gzip's CRC-32 before the size, the last 4 bytes of zstd's last frame (before
    // the seek table of 8 bytes, 8 per frame and a footer of 9, which starts with the frame count).
    const std::size_t seekTable = 8 + 8 * std::size_t{static_cast<unsigned char>(packed[packed.size() - 9])} + 9;
    const std::size_t trailer = form.fCompression == EventCompression::kGzip ? 8 : 4 + seekTable;
    const Damage damages[] = {
        {"cut in the middle", [&](const std::string& f) { return f.substr(0, middle); }, middle, "data end inside "},
        {"cut in the trailer", [&](const std::string& f) { return f.substr(0, f.size() - 2); }, packed.size() - 2,
         "data end inside "},
        {"corrupted in the middle",
         [&](const std::string& f) {
           std::string s = f;
           for (std::size_t i = middle; i < middle + 16; ++i) s[i] = static_cast<char>(s[i] ^ 0x5a);
           return s;
         },
         middle, nullptr},
        {"checksum damaged",
         [&](const std::string& f) {
           std::string s = f;
           s[f.size() - trailer] = static_cast<char>(s[f.size() - trailer] ^ 1);
           return s;
         },
         packed.size() - trailer, "checksum"},
        {"garbage after the data", [](const std::string& f) { return f + "not compressed\n"; }, 0,
         "of the compressed file, after "},
    };
    for (const Damage& damage : damages) {
      SCOPED_TRACE(FormName(form) + ": " + damage.what);
      const ReadAll all = Read(damage.spoil(packed), "run.z");
      ASSERT_TRUE(all.fOpened) << all.fOpenError;
      const std::vector<std::string> every = Read(raw).fEvents;
      const std::vector<std::string> intact =
          damage.intactBytes ? Read(ReferencePrefix(packed, damage.intactBytes, form.fCompression)).fEvents : every;
      ASSERT_GE(all.fEvents.size(), intact.size());
      EXPECT_GT(intact.size(), 10u);
      for (std::size_t i = 0; i < intact.size(); ++i) EXPECT_EQ(all.fEvents[i], intact[i]) << "event " << i;
      ASSERT_FALSE(all.fErrors.empty());
      const std::string report = Joined(all.fErrors);
      EXPECT_NE(report.find("run.z: "), std::string::npos) << report;
      EXPECT_NE(report.find(" of the compressed file"), std::string::npos) << report;
      if (damage.message) {
        EXPECT_NE(report.find(damage.message), std::string::npos) << report;
      }
    }
  }
}

}  // namespace
