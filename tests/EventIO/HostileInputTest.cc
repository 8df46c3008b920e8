/// @file HostileInputTest.cc
/// @brief Files made to cost a reader as much as possible are read in linear work and bounded memory:
/// the work is counted (bytes checksummed, buffer growths and bytes moved), not timed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "EventFileHelpers.h"
#include "EventIO/EventStreamReader.h"
#include "HostileFiles.h"
#include "EventIO/InputBuffer.h"
#include "EventIO/detail/FileAhead.h"

using namespace eyet3::eventio::test;
namespace hostile = eyet3::eventio::hostile;

namespace {

struct Outcome {
  ReadCost fCost;
  uint64_t fRead = 0, fSkipped = 0, fBytesRead = 0;
  bool fInterrupted = false;
  std::vector<ReadError> fErrors;
};

/// How the bytes reach the reader: a stream (read once, in order), or a regular file (whose bytes ahead
/// can be read by offset).
enum class Route { kStream, kFile, kStandardInputAfterOthers };

Outcome ReadCounting(const std::string& bytes, EventReader::InterruptCheck interrupt = {},
                     Route route = Route::kStream) {
  Outcome out;
  std::istringstream in(bytes);
  std::string error;
  int stdinSaved = -1;
  struct Restore {  // standard input as it was, once the read is over
    int& saved;
    ~Restore() {
      if (saved < 0) return;
      dup2(saved, 0);
      close(saved);
    }
  } restore{stdinSaved};
  std::unique_ptr<EventReader> reader;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("hostile-" + std::to_string(getpid()) + ".evs")).string();
  if (route == Route::kFile) {
    std::ofstream(path, std::ios::binary) << bytes;
    reader = EventReader::Open(path, error);
    std::filesystem::remove(path);  // the open file stays readable
  } else if (route == Route::kStandardInputAfterOthers) {
    // Standard input a regular file that others have read from before: the file's offsets and the
    // reader's differ by where reading started.
    std::ofstream(path, std::ios::binary) << std::string(100, 'x') << bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    stdinSaved = dup(0);
    dup2(fd, 0);
    close(fd);
    lseek(0, 100, SEEK_SET);
    reader = EventReader::Open("-", error);
    std::filesystem::remove(path);
  } else {
    reader = EventReader::FromStream(in, "hostile", error);
  }
  EXPECT_TRUE(reader) << error;
  if (!reader) return out;
  reader->SetInterruptCheck(std::move(interrupt));
  TEyeEvent event;
  while (reader->Next(event)) ++out.fRead;
  out.fCost = reader->Cost();
  out.fSkipped = reader->EventsSkipped();
  out.fBytesRead = reader->BytesRead();
  out.fInterrupted = reader->WasInterrupted();
  out.fErrors = reader->Errors();
  return out;
}

// Before, each of these headers cost a checksum of its whole claim: 256 MiB for a file of 1 MiB.
TEST(HostileInput, ClaimsOverDamagedBytesAreChecksummedOnce) {
  constexpr uint32_t kClaim = 1u << 20;
  for (std::size_t headers : {16u, 256u}) {
    const std::string file = hostile::ClaimsOverFiller(headers, kClaim);
    const Outcome r = ReadCounting(file);
    EXPECT_EQ(r.fRead, 1u) << headers;
    // The first header is reported; the others, inside the bytes it claimed, together after it.
    ASSERT_EQ(r.fErrors.size(), 2u) << headers;
    EXPECT_EQ(r.fErrors[1].ToString(), "hostile: index 1, byte 40: " + std::to_string(headers - 1) +
                                           " more damaged frames (from byte 40 to byte " +
                                           std::to_string(20 + 20 * (headers - 1)) +
                                           ") inside the bytes claimed by a damaged frame before, reported together");
    EXPECT_LE(r.fCost.fChecksumBytes, 3 * file.size()) << headers;
    EXPECT_LE(r.fCost.fBytesMoved, 2 * file.size()) << headers;
    EXPECT_LE(r.fCost.fPeakBuffer, 3 * file.size() / 2 + (1u << 20)) << headers;
  }
}

// A claim is only a claim: the buffer grows with the bytes that come in, not to the length a header names.
TEST(HostileInput, ClaimedLengthDoesNotSizeTheBuffer) {
  const std::string file = hostile::FileHeader() + hostile::ClaimingHeader(64u << 20) + std::string(1000, 'x') +
                           hostile::Frame(hostile::SmallPayload(5));
  const Outcome r = ReadCounting(file);
  EXPECT_EQ(r.fRead, 1u);
  ASSERT_EQ(r.fErrors.size(), 1u);
  EXPECT_NE(r.fErrors[0].fMessage.find("truncated event: the frame announces 67108864 bytes"), std::string::npos);
  EXPECT_LE(r.fCost.fPeakBuffer, std::size_t{1} << 20);
}

// Before, a file of headers each claiming half of it grew quadratically (8 MiB: 82 s).
TEST(HostileInput, HeadersClaimingHalfTheFileCostLinearWork) {
  for (std::size_t size : {std::size_t{256} << 10, std::size_t{2} << 20}) {
    const std::string file = hostile::HeadersClaimingHalf(size);
    const Outcome r = ReadCounting(file);
    const uint64_t headers = (file.size() - 20) / 20;
    EXPECT_EQ(r.fRead, 0u);
    EXPECT_EQ(r.fSkipped, 2u) << size;
    ASSERT_EQ(r.fErrors.size(), 2u);
    EXPECT_NE(r.fErrors[1].fMessage.find(std::to_string(headers - 1) + " more damaged frames"), std::string::npos);
    // Per header: at most a few steps of running values around its start and its claim.
    EXPECT_LE(r.fCost.fChecksumBytes, 3 * file.size() + 64 * headers) << size;
    EXPECT_LE(r.fCost.fBytesMoved, 2 * file.size()) << size;
    EXPECT_LE(r.fCost.fPeakBuffer, 3 * file.size() / 2 + (1u << 20)) << size;
  }
}

TEST(HostileInput, LeadingBlankLinesAreLookedAtOnceAndNotHeld) {
  const std::string file = hostile::BlankLinesThenEvent(std::size_t{4} << 20);
  std::istringstream in(file);
  std::string error;
  auto reader = EventReader::FromStream(in, "blank.jsonl", error);
  ASSERT_TRUE(reader) << error;
  TEyeEvent event;
  ASSERT_TRUE(reader->Next(event));
  EXPECT_EQ(reader->Line(), (std::size_t{4} << 20) + 1);
  EXPECT_LE(reader->Cost().fPeakBuffer, std::size_t{1} << 20);
  EXPECT_LE(reader->Cost().fBytesMoved, file.size());
}

// A regular file is read as a stream is, event for event and report for report, but its claims of a
// megabyte and more are checksummed from the bytes ahead in the file instead of being held: a hostile
// file of claims costs no buffer of their length. A whole frame of megabytes is still read, also inside
// a damaged claim, and a claim past the end of the file is reported as truncated, as from a stream. The
// bytes ahead of a whole frame, wherever the one before it left the window ahead, cost no piece.
TEST(HostileInput, ARegularFileIsReadAsAStreamWithoutHoldingClaims) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // A section of a tag this reader does not know is passed over: a frame of megabytes, quick to decode.
  const std::string bigFrame =
      hostile::Frame(hostile::SmallPayload(4) + hostile::Section(0x7F00, std::string(3 * kMiB, '\x01')));
  // Whole frames of megabytes far apart, the window ahead left behind by the frames between them.
  std::string apart = hostile::FileHeader() + bigFrame;
  for (uint32_t k = 0; k < 24; ++k)
    apart += hostile::Frame(hostile::SmallPayload(10 + k) + hostile::Section(0x7F00, std::string(kMiB / 8, '\x02')));
  apart += bigFrame;
  struct Case {
    const char* what;
    std::string file;
    bool hostile;  // the file route holds no claim
  };
  const std::vector<Case> cases = {
      {"claims over filler", hostile::ClaimsOverFiller(16, 8 * kMiB), true},
      {"headers claiming half", hostile::HeadersClaimingHalf(8 * kMiB), true},
      {"a claim past the end", hostile::FileHeader() + hostile::ClaimingHeader(16 * kMiB) + std::string(6 * kMiB, 'x'),
       true},
      {"a whole frame of megabytes", hostile::FileHeader() + bigFrame + hostile::Frame(hostile::SmallPayload(5)),
       false},
      {"a whole frame inside a claim",
       hostile::FileHeader() + hostile::ClaimingHeader(8 * kMiB) + bigFrame + std::string(6 * kMiB, '\0') +
           hostile::Frame(hostile::SmallPayload(6)),
       false},
      {"whole frames of megabytes far apart", apart, false},
  };
  for (const Case& c : cases) {
    const Outcome stream = ReadCounting(c.file), file = ReadCounting(c.file, {}, Route::kFile);
    const Outcome later = ReadCounting(c.file, {}, Route::kStandardInputAfterOthers);
    EXPECT_EQ(later.fRead, stream.fRead) << c.what;
    ASSERT_EQ(later.fErrors.size(), stream.fErrors.size()) << c.what;
    for (std::size_t i = 0; i < later.fErrors.size(); ++i)
      EXPECT_EQ(later.fErrors[i].fMessage, stream.fErrors[i].fMessage) << c.what << " " << i;
    EXPECT_EQ(file.fRead, stream.fRead) << c.what;
    EXPECT_EQ(file.fSkipped, stream.fSkipped) << c.what;
    EXPECT_EQ(file.fBytesRead, stream.fBytesRead) << c.what;
    ASSERT_EQ(file.fErrors.size(), stream.fErrors.size()) << c.what;
    for (std::size_t i = 0; i < file.fErrors.size(); ++i)
      EXPECT_EQ(file.fErrors[i].fMessage, stream.fErrors[i].fMessage) << c.what << " " << i;
    if (c.hostile) {
      EXPECT_LE(file.fCost.fPeakBuffer, 3 * kMiB) << c.what;
      EXPECT_GE(stream.fCost.fPeakBuffer, 6 * kMiB) << c.what;
    } else {
      // A whole frame's bytes ahead pass through the window alone: no piece of them is held or zeroed.
      EXPECT_LE(file.fCost.fPeakBuffer, stream.fCost.fPeakBuffer + eyet3::eventio::detail::FileAhead::kWindow +
                                            eyet3::eventio::InputBuffer::kPadding)
          << c.what;
    }
    EXPECT_LE(file.fCost.fChecksumBytes, 3 * c.file.size() + 64 * (c.file.size() / 20)) << c.what;
  }
  EXPECT_EQ(ReadCounting(cases[3].file, {}, Route::kFile).fRead, 2u);
  EXPECT_EQ(ReadCounting(cases[4].file, {}, Route::kFile).fRead, 2u);
}

/// What a reader tells of a file: each event's line and byte, and each error.
std::vector<std::string> Positions(EventReader& reader) {
  std::vector<std::string> out;
  TEyeEvent event;
  while (reader.Next(event))
    out.push_back("event " + std::to_string(event.GetEventHeader()->GetEventNo()) + " line " +
                  std::to_string(reader.Line()) + " byte " + std::to_string(reader.Offset()));
  for (const ReadError& e : reader.Errors()) out.push_back(e.ToString());
  return out;
}

// Runs of blank lines (any white space, short and long runs, a last line without its newline) are
// passed in bulk: the line numbers and bytes stay those of a line-by-line reading, also when the runs
// arrive in pieces through a pipe and reads end anywhere inside them.
TEST(HostileInput, BlankLineRunsKeepEveryLineNumberHoweverTheyArrive) {
  std::mt19937 rng(2025);
  const std::string dir = testing::TempDir();
  for (unsigned round = 0; round < 6; ++round) {
    std::string file;
    std::vector<std::string> expected;
    uint64_t line = 0;
    for (unsigned piece = 0; piece < 40; ++piece) {
      const auto blank = static_cast<unsigned>(rng() % 4 == 0 ? 20000 + rng() % 70000 : rng() % 40);
      for (unsigned b = 0; b < blank; ++b) {
        static const char* const kBlank[] = {"", " ", "\t", "\r", " \t \r", "                    "};
        file += kBlank[rng() % std::size(kBlank)];
        file += '\n';
        ++line;
      }
      const std::size_t at = file.size();
      ++line;
      if (rng() % 5 == 0) {
        file += std::string(rng() % 3, ' ') + "{\"event\":" + std::to_string(piece) + "}\n";
        expected.push_back("blank: line " + std::to_string(line) + " (index " + std::to_string(piece) + ", byte " +
                           std::to_string(at) + "): eye: missing");
      } else {
        file += std::string(rng() % 3, ' ') + "{\"event\":" + std::to_string(piece) + ",\"eye\":1}\n";
        expected.push_back("event " + std::to_string(piece) + " line " + std::to_string(line) + " byte " +
                           std::to_string(at));
      }
    }
    file += std::string(rng() % 2 ? 0 : 5000, '\n') + " \t";
    std::stable_partition(expected.begin(), expected.end(), [](const std::string& e) { return e[0] == 'e'; });
    SCOPED_TRACE(round);
    {
      std::istringstream in(file);
      std::string error;
      auto reader = EventReader::FromStream(in, "blank", error);
      ASSERT_TRUE(reader) << error;
      EXPECT_EQ(Positions(*reader), expected);
    }
    {
      // Named by the process: several runs of the suite may share the temporary folder.
      const std::string path = dir + "/blank-runs-" + std::to_string(::getpid()) + ".jsonl";
      std::ofstream(path, std::ios::binary) << file;
      std::string error;
      auto reader = EventReader::Open(path, error);
      ASSERT_TRUE(reader) << error;
      std::vector<std::string> fromFile = expected;
      for (std::string& e : fromFile)
        if (e.rfind("blank:", 0) == 0) e.replace(0, 5, path);
      EXPECT_EQ(Positions(*reader), fromFile);
      std::remove(path.c_str());
    }
    // Through a pipe, written in pieces of any size.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&file, fds, seed = rng()] {
      std::mt19937 pieces(seed);
      for (std::size_t at = 0; at < file.size();) {
        const std::size_t n = std::min<std::size_t>(file.size() - at, 1 + pieces() % 30000);
        const ssize_t put = write(fds[1], file.data() + at, n);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      close(fds[1]);
    });
    {
      const std::string path = "/dev/fd/" + std::to_string(fds[0]);
      std::string error;
      auto reader = EventReader::Open(path, error);
      EXPECT_TRUE(reader) << error;
      if (reader) {
        std::vector<std::string> fromPipe = expected;
        for (std::string& e : fromPipe)
          if (e.rfind("blank:", 0) == 0) e.replace(0, 5, path);
        EXPECT_EQ(Positions(*reader), fromPipe);
      }
    }
    char rest[1 << 16];
    while (read(fds[0], rest, sizeof rest) > 0) {
    }
    writer.join();
    close(fds[0]);
  }
}

// A file that changes between the read ahead of a large frame's checksum and the buffer's read of it:
// the event decoded is made of the bytes that were checked, or it is not decoded at all.
TEST(HostileInput, AFrameReadAheadIsCheckedAgainWhenTheBufferTakesIt) {
  // Read gives `now`; reads by offset give `before`, as a file rewritten in between would.
  class ChangingFile : public eyet3::eventio::ByteSource {
   public:
    ChangingFile(std::string before, std::string now) : fBefore(std::move(before)), fNow(std::move(now)) {}
    long Read(char* dst, std::size_t n, std::string&) override {
      n = std::min(n, fNow.size() - fAt);
      std::memcpy(dst, fNow.data() + fAt, n);
      fAt += n;
      return static_cast<long>(n);
    }
    uint64_t Size() const override { return fNow.size(); }
    bool CanReadAt() const override { return true; }
    long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string&) override {
      if (offset >= fBefore.size()) return 0;
      n = std::min<std::size_t>(n, fBefore.size() - offset);
      std::memcpy(dst, fBefore.data() + offset, n);
      return static_cast<long>(n);
    }

   private:
    std::string fBefore, fNow;
    std::size_t fAt = 0;
  };
  const std::string frame =
      hostile::Frame(hostile::SmallPayload(4) + hostile::Section(0x7F00, std::string(2 << 20, 'a')));
  const std::string before = hostile::FileHeader() + frame;
  std::string now = before;
  now[now.size() / 2] = 'b';  // inside the unknown section: the frame would decode as well
  std::string error;
  auto reader = eyet3::eventio::EventStreamReader::Create(
      eyet3::eventio::InputBuffer(std::make_unique<ChangingFile>(before, now)), "changing", error);
  ASSERT_TRUE(reader) << error;
  TEyeEvent event;
  EXPECT_FALSE(reader->Next(event));
  ASSERT_EQ(reader->Errors().size(), 1u);
  EXPECT_NE(reader->Errors()[0].fMessage.find("checksum mismatch"), std::string::npos);
}

TEST(HostileInput, InterruptIsHonouredInsideDamage) {
  const std::string file = hostile::HeadersClaimingHalf(std::size_t{2} << 20);
  int asked = 0;
  const Outcome r = ReadCounting(file, [&asked] { return ++asked > 100; });
  EXPECT_TRUE(r.fInterrupted);
  EXPECT_EQ(asked, 101);
  EXPECT_LE(r.fSkipped, 2u);
  EXPECT_LT(r.fBytesRead, file.size() / 2);
  // No interrupt: the whole file, and the check is asked at every frame.
  asked = 0;
  EXPECT_FALSE(ReadCounting(file, [&asked] { return ++asked < 0; }).fInterrupted);
  EXPECT_GT(asked, 100000);
}

TEST(HostileInput, HugeArraysAndTruthsAreHeldOnceInTheBuffer) {
  constexpr std::size_t kSize = std::size_t{4} << 20;
  struct Case {
    const char* what;
    std::string file;
    uint64_t read;
    const char* message;  // of the one error, if any
  };
  const Case cases[] = {
      {"trace array", hostile::HugeTraceLine(kSize), 0, "words, more than the 4000 of the finest resolution"},
      {"JSON truth", hostile::HugeTruthLine(kSize), 1, nullptr},
      {"stream truth", hostile::HugeTruthStream(kSize), 1, nullptr},
  };
  for (const Case& c : cases) {
    const Outcome r = ReadCounting(c.file);
    EXPECT_EQ(r.fRead, c.read) << c.what;
    if (c.message) {
      ASSERT_EQ(r.fErrors.size(), 1u) << c.what;
      EXPECT_NE(r.fErrors[0].fMessage.find(c.message), std::string::npos) << r.fErrors[0].fMessage;
    } else {
      EXPECT_TRUE(r.fErrors.empty()) << c.what << ": " << r.fErrors.front().ToString();
    }
    EXPECT_LE(r.fCost.fPeakBuffer, 3 * c.file.size() / 2 + (1u << 20)) << c.what;
    EXPECT_LE(r.fCost.fBytesMoved, 2 * c.file.size()) << c.what;
  }
}

// A valid frame of 2.4 million pixel list entries is 4.8 MB; as a JSON line it would be 70 MB, which no
// reader accepts: the writer refuses it before writing any of it, and goes on with the next event.
TEST(HostileInput, JsonWriterRefusesALineTooLongToReadBack) {
  const std::string file = hostile::PixelListStream(2400000);
  std::istringstream in(file);
  std::string error;
  auto reader = EventReader::FromStream(in, "pixels.evs", error);
  ASSERT_TRUE(reader) << error;
  TEyeEvent event;
  ASSERT_TRUE(reader->Next(event)) << reader->Errors().front().ToString();
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "out.jsonl", EventFormat::kJsonLines);
  EXPECT_FALSE(writer->Write(event));
  EXPECT_FALSE(writer->Failed());
  EXPECT_NE(writer->Error().find("out.jsonl: event 3 not written: the event takes at least"), std::string::npos)
      << writer->Error();
  event.RemovePixelList();
  EXPECT_TRUE(writer->Write(event));
  EXPECT_TRUE(writer->Close());
  EXPECT_EQ(out.str(), "{\"event\":3,\"run\":0,\"eye\":1,\"trigger\":null,\"pixels\":null,\"fadc_data\":false}\n");
}

}  // namespace

// Inside a claim, frames are taken in runs while each plainly fails: a valid frame among them, or one
// whose claim the held bytes do not reach yet, ends the run and is read or checked as any other.
TEST(HostileInput, AValidFrameInsideARunOfDamagedFramesIsRead) {
  for (uint32_t inner : {300u, 20000u}) {  // claims within the outer claim, and past it
    std::string file = hostile::FileHeader() + hostile::ClaimingHeader(4000);
    for (int i = 0; i < 10; ++i) file += hostile::ClaimingHeader(inner);
    const std::size_t valid = file.size();
    file += hostile::Frame(hostile::SmallPayload(5));
    const std::size_t after = file.size();
    for (int i = 0; i < 5; ++i) file += hostile::ClaimingHeader(64u << 20);
    const std::size_t lastQuiet = file.size() - 20;
    file += std::string(4100, '\0') + hostile::Frame(hostile::SmallPayload(6));
    const Outcome r = ReadCounting(file);
    EXPECT_EQ(r.fRead, 2u) << inner;
    ASSERT_EQ(r.fErrors.size(), 3u) << inner;
    EXPECT_NE(r.fErrors[0].fMessage.find("checksum mismatch"), std::string::npos) << r.fErrors[0].ToString();
    EXPECT_EQ(r.fErrors[1].fMessage, "10 more damaged frames (from byte 40 to byte " + std::to_string(valid - 20) +
                                         ") inside the bytes claimed by a damaged frame before, reported together");
    EXPECT_EQ(r.fErrors[2].fMessage, "5 more damaged frames (from byte " + std::to_string(after) + " to byte " +
                                         std::to_string(lastQuiet) +
                                         ") inside the bytes claimed by a damaged frame before, reported together");
  }
}

namespace {

// A regular file that grows while it is read: when the reader's reads in order reach its end, it has
// grown to its next stage (a writer appending); reads by offset see the stage of the moment.
class GrowingFile : public eyet3::eventio::ByteSource {
 public:
  explicit GrowingFile(std::vector<std::string> stages) : fStages(std::move(stages)) {}
  long Read(char* dst, std::size_t n, std::string&) override {
    if (fAt == Now().size() && fStage + 1 < fStages.size()) ++fStage;
    n = std::min(n, Now().size() - fAt);
    std::memcpy(dst, Now().data() + fAt, n);
    fAt += n;
    return static_cast<long>(n);
  }
  uint64_t Size() const override { return fStages[0].size(); }  // as when opened
  bool CanReadAt() const override { return true; }
  long ReadAt(char* dst, std::size_t n, uint64_t offset, std::string&) override {
    if (offset >= Now().size()) return 0;
    n = std::min<std::size_t>(n, Now().size() - offset);
    std::memcpy(dst, Now().data() + offset, n);
    return static_cast<long>(n);
  }

 private:
  const std::string& Now() const { return fStages[fStage]; }
  std::vector<std::string> fStages;
  std::size_t fStage = 0, fAt = 0;
};

}  // namespace

// A file that grows while it is read: every event whole by the time the reader gets to it is read, and
// what is cut is named as cut, by the bytes there are. Before, the end learnt from a claim past it was
// kept after the file had grown: every frame beyond it was taken for cut, and the count of its bytes
// wrapped ("the file ends after 18446744073697050511").
TEST(HostileInput, AGrowingFileLosesNoWholeEventAndNamesWhatIsCut) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::string smalls;
  for (uint32_t e = 2; e < 6; ++e) smalls += hostile::Frame(hostile::SmallPayload(e));
  // A claim of 4 MiB past the end while the file was short; it grows by whole frames, then by a claim
  // past its last end.
  const std::string early = hostile::FileHeader() + hostile::ClaimingHeader(4 * kMiB) + std::string(kMiB, '\0');
  const std::string later = early + smalls + hostile::ClaimingHeader(64u << 20) + std::string(100, 'x');
  std::string error;
  auto reader = eyet3::eventio::EventStreamReader::Create(
      eyet3::eventio::InputBuffer(std::make_unique<GrowingFile>(std::vector<std::string>{early, later})), "growing",
      error);
  ASSERT_TRUE(reader) << error;
  TEyeEvent event;
  uint64_t read = 0;
  while (reader->Next(event)) ++read;
  EXPECT_EQ(read, 4u);
  ASSERT_EQ(reader->Errors().size(), 2u);
  EXPECT_EQ(reader->Errors()[0].fMessage,
            "truncated event: the frame announces 4194304 bytes, the file ends after " + std::to_string(kMiB));
  EXPECT_EQ(reader->Errors()[1].fMessage,
            "truncated event: the frame announces 67108864 bytes, the file ends after 100");
  EXPECT_EQ(reader->Errors()[1].fOffset, later.size() - 120);
}
