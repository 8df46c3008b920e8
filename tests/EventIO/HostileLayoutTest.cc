/// @file HostileLayoutTest.cc
/// @brief Damaged streams laid out at random, of every family, read from a regular file, through a pipe
/// and gzip-compressed: the same events and reports every way, and the work counted (bytes summed,
/// searched, copied, moved, held) within the bound the reader's design gives (docs/event-stream.md,
/// "What reading costs").
///
/// The seed is printed; T3_LAYOUT_SEED replays it, T3_LAYOUT_COUNT sets how many layouts are drawn (a few
/// hundred by default; thousands for a longer run).

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "EventFileHelpers.h"
#include "EventIO/EventReader.h"
#include "HostileLayouts.h"
#include "support/PipeFeed.h"

namespace hostile = eyet3::eventio::hostile;
using hostile::L;

namespace {

struct Outcome {
  ReadCost fCost;
  std::vector<std::string> fSeen;  // each event read and each report, in order
};

Outcome ReadFrom(const std::string& path) {
  Outcome out;
  std::string error;
  auto reader = EventReader::Open(path, error);
  EXPECT_TRUE(reader) << error;
  if (!reader) return out;
  reader->SetErrorHandler([&out](const ReadError& e) {
    out.fSeen.push_back(std::to_string(e.fIndex) + " " + std::to_string(e.fOffset) + " " + e.fField + ": " +
                        e.fMessage);
  });
  TEyeEvent event;
  while (reader->Next(event))
    out.fSeen.push_back("event " + std::to_string(event.GetEventHeader()->GetEventNo()) + " at " +
                        std::to_string(reader->Offset()));
  out.fSeen.push_back(reader->Summary());
  out.fCost = reader->Cost();
  return out;
}

/// The bytes as one gzip member (zlib's, at its quickest level).
std::string Gzip(const std::string& bytes) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return done == Z_STREAM_END ? out : std::string();
}

Outcome ReadByFile(const std::string& bytes, const char* suffix = ".evs") {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("layout-" + std::to_string(getpid()) + suffix)).string();
  std::ofstream(path, std::ios::binary) << bytes;
  Outcome out = ReadFrom(path);
  std::filesystem::remove(path);
  return out;
}

/// Through a pipe, written in pieces of random sizes.
Outcome ReadByPipe(const std::string& bytes, uint64_t seed) {
  const eyet3::test::PipeFeed feed(bytes, seed, 200000);
  return feed.Made() ? ReadFrom(feed.Path()) : Outcome{};
}

/// Frames a reader may have to check: sync markers whose header checksum holds, with a length within
/// the limit. No two are less than 12 bytes apart (a marker cannot overlap a length within the limit).
uint64_t CheckableFrames(const std::string& file) {
  uint64_t n = 0;
  for (std::size_t at = L::kFileHeaderSize; at + L::kFrameHeaderSize <= file.size(); ++at) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
    if (std::memcmp(p, L::kSync, sizeof L::kSync) == 0 &&
        eyet3::eventio::FrameHeaderCrc(p) == eyet3::eventio::LoadU32(p + 16) &&
        eyet3::eventio::LoadU32(p + 8) <= EventFileLimits::kMaxEventBytes)
      ++n;
  }
  return n;
}

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

TEST(HostileLayouts, RandomLayoutsReadAlikeEveryWayWithinTheBound) {
  const uint64_t seed = FromEnvironment("T3_LAYOUT_SEED", std::random_device{}());
  const uint64_t count = FromEnvironment("T3_LAYOUT_COUNT", 300);
  std::printf("layouts: T3_LAYOUT_SEED=%llu T3_LAYOUT_COUNT=%llu\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(count));
  std::mt19937_64 rng(seed);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t layoutSeed = rng();
    std::mt19937_64 draw(layoutSeed);
    const hostile::Family family = hostile::kFamilies[draw() % std::size(hostile::kFamilies)];
    // Mostly small files, now and then a few megabytes; claims up to the file's size or beyond it.
    const std::size_t bytes = draw() % 8 == 0 ? (std::size_t{1} << 20) + draw() % (std::size_t{3} << 20)
                                              : 1 + draw() % (std::size_t{96} << 10);
    const auto most = static_cast<uint32_t>(std::min<uint64_t>(EventFileLimits::kMaxEventBytes, 2 * bytes));
    const std::string file = hostile::Layout(family, bytes, draw, most);
    SCOPED_TRACE("layout " + std::to_string(i) + " (" + hostile::FamilyName(family) + ", " +
                 std::to_string(file.size()) + " bytes): T3_LAYOUT_SEED=" + std::to_string(seed));

    const Outcome byFile = ReadByFile(file), byPipe = ReadByPipe(file, layoutSeed);
    const Outcome compressed = ReadByFile(Gzip(file), ".evs.gz");
    ASSERT_EQ(byFile.fSeen, byPipe.fSeen);
    ASSERT_EQ(byFile.fSeen, compressed.fSeen);

    // The bound of the design (docs/event-stream.md): a byte is summed a fixed number of times, plus, for
    // each frame that has to be checked, two steps of running values and its header.
    const uint64_t n = file.size(), frames = CheckableFrames(file);
    const uint64_t summedAtMost = 8 * n + (2 * 128 + 20) * frames + (std::size_t{64} << 10);
    for (const Outcome* o : {&byFile, &byPipe, &compressed}) {
      const char* route = o == &byFile ? "file" : o == &byPipe ? "pipe" : "compressed";
      EXPECT_LE(o->fCost.fChecksumBytes, summedAtMost) << route << ", " << frames << " frames to check";
      EXPECT_LE(o->fCost.fSearchedBytes, 2 * n) << route;
      // A move drops at least half as many consumed bytes as it moves, and growing moves none.
      EXPECT_LE(o->fCost.fBytesMoved, 2 * n) << route;
    }
    // The file route reads the bytes ahead at most twice more (a window that moves on, pieces read once).
    EXPECT_LE(byFile.fCost.fCopiedBytes, 3 * n + (std::size_t{3} << 20));
    for (const Outcome* o : {&byPipe, &compressed}) {
      EXPECT_EQ(o->fCost.fCopiedBytes, 0u);
      EXPECT_LE(o->fCost.fPeakBuffer, 3 * n / 2 + (std::size_t{1} << 20));
    }
    if (HasFailure()) break;
  }
}

}  // namespace
