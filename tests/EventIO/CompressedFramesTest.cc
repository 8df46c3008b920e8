/// @file CompressedFramesTest.cc
/// The frames of compressed files: the writer's frames and their index, ranges read by the index, and
/// the files of the standard tools (gzip, pigz, zstd, pzstd, xz) against the library's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "CompressedFixtures.h"
#include "EventIO/CompressedFrames.h"
#include "EventIO/CompressedOutput.h"
#include "EventFileHelpers.h"

using namespace eyet3::eventio;
using namespace eyet3::eventio::test;

namespace {

/// A file in the test's temporary directory, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& name)
      : fPath(::testing::TempDir() + "/frames-" + std::to_string(getpid()) + "-" + name) {}
  TempFile(const std::string& name, const std::string& bytes) : TempFile(name) { Write(bytes); }
  ~TempFile() { std::remove(fPath.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return fPath; }
  void Write(const std::string& bytes) const { std::ofstream(fPath, std::ios::binary) << bytes; }
  std::string Bytes() const {
    std::ifstream in(fPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string fPath;
};

/// Runs a command line of the shell; its exit status.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Whether the standard tools the tests compare with are on PATH.
bool HaveTools() { return Shell("command -v gzip pigz zstd pzstd xz >/dev/null") == 0; }
constexpr const char* kToolsWhere = "gzip, pigz, zstd, pzstd and xz are installed by scripts/install-deps.sh";

/// Events with noisy traces (which compress about 2:1 as real ones do), about `mib` MiB of the
/// event stream: several frames of the writer.
std::string NoisyEvents(EventFormat format, unsigned mib) {
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "noisy", format);
  std::mt19937 rng(11);
  const unsigned events = mib * 85;  // about 12 KiB each in the stream
  for (unsigned n = 0; n < events; ++n) EXPECT_TRUE(writer->Write(NoisyEvent(n + 1, rng))) << writer->Error();
  writer->Close();
  return out.str();
}

/// The bytes a source gives up to its end or its failure (then `error` is set).
std::string Drain(ByteSource& source, std::string& error) {
  std::string bytes;
  std::vector<char> chunk(100000);  // not a divisor of the frames: reads end anywhere inside them
  for (;;) {
    const long n = source.Read(chunk.data(), chunk.size(), error);
    if (n <= 0) return bytes;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

std::string ReadRange(const std::string& path, const FrameList& list, std::size_t first, std::size_t last,
                      std::string& error) {
  auto range = OpenFrameRange(path, list, first, last, error);
  if (!range) return "(not opened: " + error + ")";
  return Drain(*range, error);
}

/// Where the events of a file start (decompressed offsets).
std::set<uint64_t> EventStarts(const std::string& raw) {
  std::istringstream in(raw);
  std::string error;
  auto reader = EventReader::FromStream(in, "raw", error);
  std::set<uint64_t> starts;
  TEyeEvent event;
  while (reader && reader->Next(event)) starts.insert(reader->Offset());
  return starts;
}

// The writer's files are frames of a few MiB that start at events, listed from the index without
// decompressing; every range of frames gives exactly its bytes of the uncompressed file.
TEST(CompressedFrames, OwnFilesSplitAtEventsAndRangesGiveTheirBytes) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(FormName(form));
    const std::string raw = NoisyEvents(form.fFormat, 12);
    const TempFile file("own", Compressed(raw, form));
    std::string error;
    const FrameList list = ListCompressedFrames(file.Path(), error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(list.Splittable()) << list.fNotSplittable;
    EXPECT_EQ(list.fCompression, form.fCompression);
    ASSERT_GE(list.fFrames.size(), 3u);
    EXPECT_EQ(list.DecompressedSize(), raw.size());

    const std::set<uint64_t> starts = EventStarts(raw);
    uint64_t offset = 0, out = 0;
    for (std::size_t i = 0; i < list.fFrames.size(); ++i) {
      const CompressedFrame& f = list.fFrames[i];
      EXPECT_EQ(f.fOffset, offset) << "frame " << i;
      EXPECT_EQ(f.fOutOffset, out) << "frame " << i;
      if (i > 0) {
        EXPECT_EQ(starts.count(f.fOutOffset), 1u) << "frame " << i << " does not start at an event";
      }
      if (i + 1 < list.fFrames.size()) {
        EXPECT_GE(f.fOutSize, kFrameBytes) << "frame " << i;
      }
      EXPECT_LE(f.fOutSize, kFrameBytes + (std::size_t{2} << 20)) << "frame " << i;
      offset += f.fSize;
      out += f.fOutSize;
    }

    const std::size_t n = list.fFrames.size();
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, 1}, {1, 2}, {n - 1, n}, {1, n - 1}, {0, n}};
    for (const auto& [first, last] : ranges) {
      SCOPED_TRACE("frames " + std::to_string(first) + " to " + std::to_string(last));
      const uint64_t from = list.fFrames[first].fOutOffset;
      const uint64_t to = list.fFrames[last - 1].fOutOffset + list.fFrames[last - 1].fOutSize;
      error.clear();
      const std::string bytes = ReadRange(file.Path(), list, first, last, error);
      EXPECT_TRUE(error.empty()) << error;
      EXPECT_TRUE(bytes == raw.substr(from, to - from)) << bytes.size() << " bytes, not " << to - from;
    }
  }
}

// A file of no events is still a compressed file, of one empty frame with its index: an empty .gz or
// .zst is a cut one.
TEST(CompressedFrames, AFileOfNoEventsIsOneEmptyFrame) {
  for (const EventCompression compression : {EventCompression::kGzip, EventCompression::kZstd}) {
    SCOPED_TRACE(GetEventCompressionName(compression));
    const TempFile file(compression == EventCompression::kGzip ? "none.jsonl.gz" : "none.jsonl.zst");
    std::string error;
    auto writer = EventWriter::Create(file.Path(), EventFormat::kJsonLines, compression, error);
    ASSERT_TRUE(writer && writer->Close()) << error;
    const FrameList list = ListCompressedFrames(file.Path(), error);
    ASSERT_EQ(list.fFrames.size(), 1u) << list.fNotSplittable << error;
    EXPECT_EQ(list.fFrames[0].fOutSize, 0u);
    auto reader = EventReader::Open(file.Path(), error);
    ASSERT_TRUE(reader) << error;
    TEyeEvent event;
    EXPECT_FALSE(reader->Next(event));
    EXPECT_EQ(reader->ErrorCount(), 0u);
  }
}

// gzip, pigz and zstd take the writer's files as any of theirs and give exactly the uncompressed bytes:
// the index is passed over.
TEST(CompressedFrames, StandardToolsReadTheWritersFiles) {
  ASSERT_TRUE(HaveTools()) << kToolsWhere;
  const std::string raw = NoisyEvents(EventFormat::kEventStream, 9);
  const TempFile plain("plain.evs", raw);
  const TempFile gz("tools.evs.gz", Compressed(raw, {EventFormat::kEventStream, EventCompression::kGzip}));
  const TempFile zst("tools.evs.zst", Compressed(raw, {EventFormat::kEventStream, EventCompression::kZstd}));
  const std::string commands[] = {
      "gzip -t " + gz.Path(),
      "gzip -dc " + gz.Path() + " | cmp -s - " + plain.Path(),
      "pigz -dc " + gz.Path() + " | cmp -s - " + plain.Path(),
      "zstd -q -t " + zst.Path(),
      "zstd -q -dc " + zst.Path() + " | cmp -s - " + plain.Path(),
  };
  for (const std::string& command : commands) EXPECT_EQ(Shell(command), 0) << command;
}

// Files the standard tools write are read whole, and their list says why they cannot be split; pzstd's
// start with a skippable frame.
TEST(CompressedFrames, FilesOfOtherToolsAreReadButNotSplit) {
  ASSERT_TRUE(HaveTools()) << kToolsWhere;
  const std::string raw = NoisyEvents(EventFormat::kEventStream, 6);
  const TempFile plain("other.evs", raw);
  const std::size_t expected = EventStarts(raw).size();
  struct Case {
    const char* name;
    std::string command;  // writes the file from the plain one
  };
  const std::string& in = plain.Path();
  const Case cases[] = {
      {"zstd", "zstd -q -c " + in},
      {"zstd from a pipe", "cat " + in + " | zstd -q -c"},
      {"pzstd", "pzstd -q -p 3 -c " + in},
      {"gzip", "gzip -c " + in},
      {"pigz", "pigz -c " + in},
      {"two gzip members", "(head -c 1000000 " + in + " | gzip -c; tail -c +1000001 " + in + " | gzip -c)"},
      {"uncompressed", "cat " + in},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFile file("other.z");
    ASSERT_EQ(Shell(c.command + " > " + file.Path()), 0);
    std::string error;
    const FrameList list = ListCompressedFrames(file.Path(), error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_FALSE(list.Splittable());
    EXPECT_FALSE(list.fNotSplittable.empty());

    auto reader = EventReader::Open(file.Path(), error);
    ASSERT_TRUE(reader) << error;
    TEyeEvent event;
    while (reader->Next(event)) {
    }
    EXPECT_EQ(reader->EventsRead(), expected);
    EXPECT_EQ(reader->ErrorCount(), 0u) << reader->Errors().front().ToString();
  }
}

/// A file source that records the offsets it is read at.
class RecordingSource : public ByteSource {
 public:
  explicit RecordingSource(std::unique_ptr<ByteSource> file) : fFile(std::move(file)) {}
  long Read(char* dst, std::size_t n, std::string& error) override { return fFile->Read(dst, n, error); }
  uint64_t Size() const override { return fFile->Size(); }
  bool CanReadAt() const override { return true; }
  long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string& error) override {
    const long got = fFile->ReadAt(dst, n, offset, error);
    if (got > 0) {
      fLow = std::min(fLow, offset);
      fHigh = std::max(fHigh, offset + static_cast<uint64_t>(got));
    }
    return got;
  }
  uint64_t fLow = UINT64_MAX, fHigh = 0;

 private:
  std::unique_ptr<ByteSource> fFile;
};

// The index is a hint: a range whose frames do not decompress to what the list says is damage, named
// with the frame and the compressed byte; damage in one frame is no concern of a range without it; and a
// range reads no compressed byte outside its frames.
TEST(CompressedFrames, ARangeChecksItsFramesAndStaysInsideThem) {
  for (const EventCompression compression : {EventCompression::kGzip, EventCompression::kZstd}) {
    SCOPED_TRACE(GetEventCompressionName(compression));
    const std::string raw = NoisyEvents(EventFormat::kEventStream, 14);
    const std::string packed = Compressed(raw, {EventFormat::kEventStream, compression});
    const TempFile file("hint", packed);
    std::string error;
    const FrameList list = ListCompressedFrames(file.Path(), error);
    ASSERT_GE(list.fFrames.size(), 3u) << list.fNotSplittable;

    struct Lie {
      const char* what;
      std::function<void(FrameList&)> tell;
      const char* message;
    };
    const Lie lies[] = {
        {"more bytes", [](FrameList& l) { ++l.fFrames[1].fOutSize; }, "decompressed bytes, not"},
        {"fewer bytes", [](FrameList& l) { --l.fFrames[1].fOutSize; }, "holds more than"},
        {"a later end", [](FrameList& l) { ++l.fFrames[1].fSize; }, "ends at byte"},
        {"an earlier end", [](FrameList& l) { --l.fFrames[1].fSize; }, "end inside"},
    };
    for (const Lie& lie : lies) {
      SCOPED_TRACE(lie.what);
      FrameList told = list;
      lie.tell(told);
      error.clear();
      const std::string bytes = ReadRange(file.Path(), told, 1, 2, error);
      EXPECT_NE(error.find(lie.message), std::string::npos) << error;
      EXPECT_NE(error.find(compression == EventCompression::kGzip ? "member 2" : "frame 2"), std::string::npos)
          << error;
      EXPECT_LE(bytes.size(), list.fFrames[1].fOutSize);
    }

    // Damage inside frame 3 (index 2): ranges before it read cleanly, a range over it reports it.
    std::string spoilt = packed;
    const CompressedFrame& third = list.fFrames[2];
    for (uint64_t i = third.fOffset + third.fSize / 2; i < third.fOffset + third.fSize / 2 + 16; ++i)
      spoilt[i] = static_cast<char>(spoilt[i] ^ 0x5a);
    file.Write(spoilt);
    error.clear();
    EXPECT_TRUE(ReadRange(file.Path(), list, 0, 2, error) == raw.substr(0, list.fFrames[2].fOutOffset));
    EXPECT_TRUE(error.empty()) << error;
    const std::string damaged = ReadRange(file.Path(), list, 1, 3, error);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_NE(error.find(std::string(compression == EventCompression::kGzip ? "member" : "frame") + " 3"),
              std::string::npos)
        << error;
    ASSERT_GE(damaged.size(), list.fFrames[1].fOutSize);
    EXPECT_TRUE(
        damaged.compare(0, list.fFrames[1].fOutSize, raw, list.fFrames[1].fOutOffset, list.fFrames[1].fOutSize) == 0);

    // The frames' offsets bound what a range reads.
    auto recorder = std::make_shared<RecordingSource>(OpenFileSource(file.Path(), error));
    auto range = OpenFrameRange(recorder, list, 1, 2, error);
    ASSERT_TRUE(range) << error;
    Drain(*range, error);
    EXPECT_GE(recorder->fLow, list.fFrames[1].fOffset);
    EXPECT_LE(recorder->fHigh, list.fFrames[1].fOffset + list.fFrames[1].fSize);
  }
}

// An index that does not hold is found when the frames are listed: the file is then not splittable
// (and is read whole, where its frames' own checks tell damage from sound data).
TEST(CompressedFrames, AnIndexThatDoesNotHoldIsNotUsed) {
  const std::string raw = NoisyEvents(EventFormat::kEventStream, 9);
  const std::string gz = Compressed(raw, {EventFormat::kEventStream, EventCompression::kGzip});
  const std::string zst = Compressed(raw, {EventFormat::kEventStream, EventCompression::kZstd});
  const auto poke = [](std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  // The gzip header: 10 fixed bytes, XLEN, the subfield's id and length, then the two lengths.
  const std::size_t memberLength = 16, dataLength = 24;
  // The seek table ends with the frame count, the descriptor and the magic; the entries are before.
  const auto frames = static_cast<unsigned char>(zst[zst.size() - 9]);  // fewer than 256 here
  const std::size_t firstEntry = zst.size() - 9 - 8 * std::size_t{frames};
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  const Case cases[] = {
      {"gzip member length one too long", poke(gz, memberLength, static_cast<char>(gz[memberLength] + 1)), "does not"},
      {"gzip data length changed", poke(gz, dataLength, static_cast<char>(gz[dataLength] + 1)), "another size"},
      {"gzip data cut", gz.substr(0, gz.size() - 100), "does not fit"},
      {"zstd entry changed", poke(zst, firstEntry + 4, static_cast<char>(zst[firstEntry + 4] + 1)), "does not hold"},
      {"zstd frame count changed", poke(zst, zst.size() - 9, static_cast<char>(zst[zst.size() - 9] + 1)), "does not"},
      {"zstd reserved bits set", poke(zst, zst.size() - 5, 0x04), "no seek table"},
      {"zstd data cut before the table", zst.substr(0, 1000) + zst.substr(zst.size() - 41), "does not hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile file("lie", c.file);
    std::string error;
    const FrameList list = ListCompressedFrames(file.Path(), error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_FALSE(list.Splittable());
    EXPECT_NE(list.fNotSplittable.find(c.message), std::string::npos) << list.fNotSplittable;
  }
}

// Files of the standard tools the reader once refused or misnamed: a window above the decoder's limit
// is named with the way out (not damage); an xz file is refused naming what is read; an empty .gz or
// .zst is a cut file, as the tools say; gzip's zero padding ends the file as gzip takes it.
TEST(CompressedFiles, StandardToolsFilesAndTheirMessages) {
  ASSERT_TRUE(HaveTools()) << kToolsWhere;
  const std::string raw = NoisyEvents(EventFormat::kJsonLines, 1);
  const TempFile plain("msg.jsonl", raw);
  const std::size_t events = EventStarts(raw).size();
  struct Case {
    const char* what;
    std::string command;            // writes the file from the plain one
    const char* name;               // the file's name
    bool opens;                     // else the open fails with the message
    std::size_t events;             // read before the first error
    std::vector<const char*> says;  // the open's failure or the first error; none when all is read
    std::vector<const char*> neverSays;
  };
  const std::string& in = plain.Path();
  const Case cases[] = {
      {"zstd --long=31",
       "cat " + in + " | zstd -q --long=31 -c",
       "long.zst",
       false,
       0,
       {"window of 2048 MiB", "128 MiB", "--long=31"},
       {"damaged", "read error"}},
      {"xz", "xz -c " + in, "x.xz", false, 0, {"xz-compressed", "gzip or zstd"}, {}},
      {"empty .gz", "true", "empty.gz", false, 0, {"unexpected end of file"}, {}},
      {"empty .zst", "true", "empty.zst", false, 0, {"unexpected end of file"}, {}},
      {"gzip with 512 zero bytes", "(gzip -c " + in + "; head -c 512 /dev/zero)", "pad.gz", true, events, {}, {}},
      {"gzip, zero bytes, then others",
       "(gzip -c " + in + "; head -c 512 /dev/zero; echo x)",
       "pad.gz",
       true,
       events,
       {"after the gzip member and zero bytes, are not gzip data"},
       {}},
      {"pzstd", "pzstd -q -p 2 -c " + in, "p.zst", true, events, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile file(c.name);
    ASSERT_EQ(Shell(c.command + " > " + file.Path()), 0);
    std::string message;
    auto reader = EventReader::Open(file.Path(), message);
    EXPECT_EQ(bool(reader), c.opens) << message;
    if (reader) {
      TEyeEvent event;
      while (reader->Next(event)) {
      }
      EXPECT_EQ(reader->EventsRead(), c.events);
      message = reader->Errors().empty() ? "" : reader->Errors().front().ToString();
      EXPECT_EQ(reader->ErrorCount(), c.says.empty() ? 0u : 1u) << message;
    }
    if (!c.says.empty()) {
      EXPECT_NE(message.find(file.Path() + ": "), std::string::npos) << message;
    }
    for (const char* words : c.says) EXPECT_NE(message.find(words), std::string::npos) << message;
    for (const char* words : c.neverSays) EXPECT_EQ(message.find(words), std::string::npos) << message;
  }
}

}  // namespace
