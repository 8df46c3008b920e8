/// @file InputCutterTest.cc
/// @brief The parent's cut of a spooled JSON Lines input (a pipe, a compressed file) into parts: parts that
/// tile the input at line starts, and the bytes looked at for line ends at most twice the input, whatever
/// the lengths of its lines, an over-limit one included.
///
/// The seed is printed; T3_CUT_SEED replays it, T3_CUT_COUNT sets how many layouts are drawn.

#include <gtest/gtest.h>
#include <zstd.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "EventIO/EventFormat.h"
#include "Run/InputCutter.h"
#include "Run/PartJob.h"
#include "Run/RunControl.h"
#include "support/PipeFeed.h"

using eyet3::run::InputCutter;
using eyet3::run::PartJob;
using eyet3::run::Spool;

namespace {

/// Normal lines of a few bytes to a few kB, mixed with long ones of up to `longest` bytes.
std::string DrawLines(std::mt19937_64& rng, std::size_t bytes, std::size_t longest) {
  std::string text;
  for (unsigned n = 0; text.size() < bytes; ++n) {
    const std::size_t length = rng() % 6 == 0 ? 1 + rng() % longest : 20 + rng() % (rng() % 4 == 0 ? 4000 : 200);
    std::string line = "{\"event\":" + std::to_string(n);
    line.resize(std::max(line.size(), length), ' ');
    text += line + "}\n";
  }
  return text;
}

struct Outcome {
  uint64_t parts = 0, searched = 0, cutTo = 0;
  std::string fault;  // the first part that does not follow the one before or ends inside a line
};

/// Cuts the input at `path` into parts of about `partBytes`, as the parent of a -j run does.
Outcome Cut(const std::string& path, const std::string& text, uint64_t partBytes) {
  Outcome out;
  const eyet3::run::UnattendedRun control;
  Spool spool;
  InputCutter cutter(control);
  std::string error;
  EXPECT_TRUE(InputCutter::NeedsSpool(path)) << path;
  if (!cutter.Open(path, &spool, 0, error)) {
    out.fault = "not opened: " + error;
    return out;
  }
  for (;;) {
    PartJob job;
    const InputCutter::Cut cut = cutter.Next(partBytes, job);
    if (cut == InputCutter::kDone) break;
    if (cut == InputCutter::kNeedData) {
      if (cutter.Stalled()) {
        pollfd ready{cutter.InputFd(), POLLIN, 0};
        poll(&ready, 1, 100);
      }
      if (!cutter.ReadMore() && !cutter.Error().empty()) {
        out.fault = "read error: " + cutter.Error();
        break;
      }
      continue;
    }
    ++out.parts;
    const bool atLineStart = job.fEnd == text.size() || (job.fEnd > 0 && text[job.fEnd - 1] == '\n');
    if (out.fault.empty() && (job.fBegin != out.cutTo || job.fEnd <= job.fBegin || !atLineStart))
      out.fault = "part " + std::to_string(out.parts) + " [" + std::to_string(job.fBegin) + ", " +
                  std::to_string(job.fEnd) + ") after " + std::to_string(out.cutTo);
    out.cutTo = job.fEnd;
  }
  out.searched = cutter.LineBytesSearched();
  return out;
}

/// Through a pipe, written in pieces of random sizes with pauses now and then (the parent then finds it
/// stalled and cuts at the known end).
Outcome CutFromPipe(const std::string& text, uint64_t partBytes, uint64_t seed) {
  const eyet3::test::PipeFeed feed(text, seed, 100000, 3);
  return feed.Made() ? Cut(feed.Path(), text, partBytes) : Outcome{};
}

/// From a file compressed as one zstd frame (no index: read through the spool).
Outcome CutFromZstd(const std::string& text, uint64_t partBytes) {
  std::string packed(ZSTD_compressBound(text.size()), '\0');
  packed.resize(ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(), 1));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("cut-" + std::to_string(getpid()) + ".jsonl.zst")).string();
  std::ofstream(path, std::ios::binary) << packed;
  Outcome out = Cut(path, text, partBytes);
  std::filesystem::remove(path);
  return out;
}

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

void ExpectCutOnce(const Outcome& out, const std::string& text, const char* route) {
  EXPECT_EQ(out.fault, "") << route;
  EXPECT_EQ(out.cutTo, text.size()) << route;
  EXPECT_LE(out.searched, 2 * text.size()) << route << ", " << out.parts << " parts";
}

TEST(InputCutter, LinesOfAnyLengthAreSearchedAtMostTwice) {
  const uint64_t seed = FromEnvironment("T3_CUT_SEED", std::random_device{}());
  const uint64_t count = FromEnvironment("T3_CUT_COUNT", 12);
  std::printf("cuts: T3_CUT_SEED=%llu T3_CUT_COUNT=%llu\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(count));
  std::mt19937_64 rng(seed);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t layoutSeed = rng();
    std::mt19937_64 draw(layoutSeed);
    // Parts of 16 kB to 1 MB against lines of up to 4 MB.
    const uint64_t partBytes = (uint64_t{16} << 10) + draw() % (uint64_t{1} << 20);
    const std::string text =
        DrawLines(draw, (std::size_t{1} << 20) + draw() % (std::size_t{6} << 20), std::size_t{1} << (12 + draw() % 11));
    SCOPED_TRACE("layout " + std::to_string(i) + " (" + std::to_string(text.size()) + " bytes, parts of " +
                 std::to_string(partBytes) + "): T3_CUT_SEED=" + std::to_string(seed));
    ExpectCutOnce(CutFromPipe(text, partBytes, layoutSeed), text, "pipe");
    ExpectCutOnce(CutFromZstd(text, partBytes), text, "zstd");
    if (HasFailure()) break;
  }
}

TEST(InputCutter, AnOverLimitLineIsSearchedAtMostTwice) {
  // A line longer than any event may be, between normal ones, in parts as the parent cuts a spool.
  std::mt19937_64 draw(3);
  const std::string text = DrawLines(draw, 200000, 300) + "{" + std::string(EventFileLimits::kMaxEventBytes + 1, 'x') +
                           "}\n" + DrawLines(draw, 200000, 300);
  const uint64_t partBytes = uint64_t{4} << 20;
  ExpectCutOnce(CutFromPipe(text, partBytes, 5), text, "pipe");
  ExpectCutOnce(CutFromZstd(text, partBytes), text, "zstd");
}

}  // namespace
