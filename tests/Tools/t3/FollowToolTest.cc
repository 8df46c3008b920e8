/// @file FollowToolTest.cc
/// @brief `t3 classify --follow`: files and a folder that grow while they are classified give the outputs of a
/// run over the finished files; truncated files and interrupts end as the documentation says.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Run/EventStarts.h"
#include "EventIO/EventStreamLayout.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

using FollowTool = ToolTest;

/// A simulated file of a few small events.
std::string Simulated(const std::string& path, unsigned seed, unsigned events = 8) {
  const ToolResult r = RunTool({"simulate", "-n", std::to_string(events), "--seed", std::to_string(seed), "--mix",
                                "shower=2,muon=1,noise=1,empty=1", "-o", path});
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  return ReadFile(path);
}

/// Where the frames of an event stream start (after its file header), hopping by their lengths.
std::vector<uint64_t> FrameStarts(const std::string& bytes) {
  std::vector<uint64_t> starts;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  using Layout = eventio::StreamLayout;
  for (std::size_t at = Layout::kFileHeaderSize; at + Layout::kFrameHeaderSize <= bytes.size();) {
    uint64_t frame = 0;
    if (!run::IsFrameHeader(data + at, frame)) {
      ++at;
      continue;
    }
    starts.push_back(at);
    at += frame;
  }
  return starts;
}

/// How a file is cut into the pieces it grows by.
enum class CutAt { kFrames, kLines, kAnywhere };

/// The places to cut a file at: inside each frame header and each event (an event stream), or just after a line's
/// first byte and in its middle (JSON Lines), with random places between (only those in compressed bytes).
std::vector<uint64_t> Cuts(const std::string& bytes, CutAt at, std::mt19937& random) {
  std::vector<uint64_t> cuts;
  if (at == CutAt::kFrames) {
    const std::vector<uint64_t> starts = FrameStarts(bytes);
    EXPECT_GE(starts.size(), 4u);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const uint64_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
      cuts.push_back(starts[i] + 5);                      // inside the frame header
      cuts.push_back(starts[i] + (end - starts[i]) / 2);  // inside the event
    }
  } else if (at == CutAt::kLines) {
    for (std::size_t line = 0; line < bytes.size();) {
      const std::size_t end = std::min(bytes.find('\n', line), bytes.size() - 1) + 1;
      cuts.push_back(line + 1);
      cuts.push_back(line + (end - line) / 2);
      line = end;
    }
  }
  std::uniform_int_distribution<uint64_t> anywhere(1, bytes.size() - 1);
  for (int i = 0; i < 10; ++i) cuts.push_back(anywhere(random));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

/// Appends `bytes` to `path` in pieces ending at `cuts`, with a pause after each (a few long ones).
void Grow(const std::string& path, const std::string& bytes, const std::vector<uint64_t>& cuts, std::mt19937& random) {
  FILE* out = std::fopen(path.c_str(), "ab");
  ASSERT_NE(out, nullptr);
  std::uniform_int_distribution<int> pause(0, 30);
  uint64_t at = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const uint64_t end = i < cuts.size() ? cuts[i] : bytes.size();
    if (end <= at || end > bytes.size()) continue;
    ASSERT_EQ(std::fwrite(bytes.data() + at, 1, end - at, out), end - at);
    std::fflush(out);
    at = end;
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 7 == 3 ? 250 : pause(random)));
  }
  std::fclose(out);
}

/// A text without the stopwatch lines of the statistics table, which differ from run to run.
std::string WithoutStopwatch(const std::string& text) {
  std::string kept;
  for (const std::string& line : Lines(text))
    if (line.find("Real time>") == std::string::npos && line.find("CPU time>") == std::string::npos)
      kept += line + "\n";
  return kept;
}

/// The outputs of a classify run, `prefix` naming its files in `dir`.
std::vector<std::string> Outputs(const std::string& dir, const std::string& prefix) {
  return {"--csv", dir + "/" + prefix + ".csv", "--pixels-csv", dir + "/" + prefix + "-pixels.csv",
          "--log", dir + "/" + prefix + ".log", "--explain",    dir + "/" + prefix + ".jsonl"};
}

/// Expects the follow's outputs byte for byte those of the run over the finished inputs, stopwatches aside.
void ExpectSameOutputs(const std::string& dir, const ToolResult& followed, const ToolResult& finished) {
  EXPECT_EQ(WithoutStopwatch(followed.fOut), WithoutStopwatch(finished.fOut));
  EXPECT_EQ(followed.fErr, finished.fErr);
  for (const char* suffix : {".csv", "-pixels.csv", ".jsonl"})
    EXPECT_EQ(ReadFile(dir + "/follow" + suffix), ReadFile(dir + "/whole" + suffix)) << suffix;
  EXPECT_EQ(WithoutStopwatch(ReadFile(dir + "/follow.log")), WithoutStopwatch(ReadFile(dir + "/whole.log")));
}

TEST_F(FollowTool, FileGrownInPiecesGivesTheOutputsOfTheFinishedFile) {
  struct Case {
    const char* name;
    CutAt cuts;
    const char* poll;  // "" told of changes, else the milliseconds between looks
  };
  for (const Case& c : {Case{"run.evs", CutAt::kFrames, ""}, Case{"run.jsonl", CutAt::kLines, ""},
                        Case{"polled.evs", CutAt::kFrames, "10"}, Case{"compressed.jsonl.gz", CutAt::kAnywhere, ""}}) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    const std::string bytes = Simulated(Path(std::string("source-") + c.name), 7);
    WriteFile(path, "");
    std::mt19937 random(11);
    const std::vector<uint64_t> cuts = Cuts(bytes, c.cuts, random);
    ToolRun run;
    run.fArgs = {"classify", "--follow", "--follow-idle", "1.5", path};
    if (*c.poll) run.fArgs.insert(run.fArgs.end(), {"--follow-poll", c.poll});
    for (const std::string& arg : Outputs(Dir(), "follow")) run.fArgs.push_back(arg);
    RunningTool tool(run);
    Grow(path, bytes, cuts, random);
    const ToolResult followed = tool.Wait();
    EXPECT_EQ(followed.fStatus, 0) << followed.fErr;
    std::vector<std::string> args = {"classify", "-j", "1", path};
    for (const std::string& arg : Outputs(Dir(), "whole")) args.push_back(arg);
    ExpectSameOutputs(Dir(), followed, RunTool(args));
  }
}

TEST_F(FollowTool, FolderThatReceivesThreeRunFilesGivesTheOutputsOfTheFinishedFiles) {
  const std::string folder = Path("runs");
  std::filesystem::create_directory(folder);
  WriteFile(folder + "/notes.txt", "not a run file");
  const std::vector<std::string> names = {"run-001.evs", "run-002.jsonl", "run-003.evs"};
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < names.size(); ++i)
    contents.push_back(Simulated(Path("source-" + names[i]), static_cast<unsigned>(20 + i), 5));
  ToolRun run;
  run.fArgs = {"classify", "--follow", "--follow-idle", "1.5", folder};
  for (const std::string& arg : Outputs(Dir(), "follow")) run.fArgs.push_back(arg);
  RunningTool tool(run);
  std::mt19937 random(5);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = folder + "/" + names[i];
    const CutAt at = names[i].find(".evs") != std::string::npos ? CutAt::kFrames : CutAt::kLines;
    Grow(path, contents[i], Cuts(contents[i], at, random), random);
  }
  const ToolResult followed = tool.Wait();
  EXPECT_EQ(followed.fStatus, 0) << followed.fErr;
  std::vector<std::string> args = {"classify", "-j", "1"};
  for (const std::string& name : names) args.push_back(folder + "/" + name);
  for (const std::string& arg : Outputs(Dir(), "whole")) args.push_back(arg);
  ExpectSameOutputs(Dir(), followed, RunTool(args));
}

/// Waits until the table at `path` holds `rows` rows after its header; false after 30 s.
bool WaitForRows(const std::string& path, std::size_t rows) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (Lines(ReadFile(path)).size() >= rows + 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(FollowTool, TableIsReadUnderItsNameWithWholeRowsAndAnInterruptLeavesTheUnfinishedEventUncounted) {
  const std::string bytes = Simulated(Path("source.jsonl"), 3, 4);
  const std::size_t third = bytes.find('\n', bytes.find('\n', bytes.find('\n') + 1) + 1) + 1;
  const std::string path = Path("run.jsonl");
  WriteFile(path, bytes.substr(0, third));
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ToolRun run;
    run.fArgs = {"classify", "--follow", path, "--csv", Path("events.csv")};
    RunningTool tool(run);
    ASSERT_TRUE(WaitForRows(Path("events.csv"), 3));
    for (const std::string& row : Lines(ReadFile(Path("events.csv")))) EXPECT_EQ(CsvFields(row).size(), 19u);
    // Half of the fourth event: waited for, never called damaged.
    std::mt19937 random(2);
    Grow(path, bytes.substr(third, (bytes.size() - third) / 2), {}, random);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tool.Signal(signal);
    const ToolResult r = tool.Wait();
    EXPECT_EQ(r.fStatus, 128 + signal) << r.fErr;
    EXPECT_NE(r.fOut.find(path + ": 3 events read, 0 skipped"), std::string::npos) << r.fOut;
    EXPECT_NE(r.fErr.find("the follow ended while an event was being written; it is not classified"), std::string::npos)
        << r.fErr;
    EXPECT_EQ(r.fErr.find("index 3"), std::string::npos) << "no damaged event: " << r.fErr;
    EXPECT_EQ(Lines(ReadFile(Path("events.csv"))).size(), 4u);
    WriteFile(path, bytes.substr(0, third));
    std::filesystem::remove(Path("events.csv"));
  }
}

TEST_F(FollowTool, EventsOfMegabytesAreClassifiedOnceWholeNotWhenTheFollowEnds) {
  // Two large events of some megabytes each: the first there from the start, the second appended once the first is
  // classified. Each is classified as soon as it is whole, while the follow still waits for more.
  const ToolResult simulated =
      RunTool({"simulate", "-n", "2", "--seed", "1", "--mix", "large=1", "-o", Path("source.evs")});
  ASSERT_EQ(simulated.fStatus, 0) << simulated.fErr;
  const std::string bytes = ReadFile(Path("source.evs"));
  const std::vector<uint64_t> starts = FrameStarts(bytes);
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_GT(starts[1] - starts[0], 1u << 20);
  WriteFile(Path("run.evs"), bytes.substr(0, starts[1]));
  ToolRun run;
  run.fArgs = {"classify", "--quiet", "--follow", Path("run.evs"), "--csv", Path("events.csv")};
  RunningTool tool(run);
  ASSERT_TRUE(WaitForRows(Path("events.csv"), 1));
  FILE* out = std::fopen(Path("run.evs").c_str(), "ab");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data() + starts[1], 1, bytes.size() - starts[1], out), bytes.size() - starts[1]);
  std::fclose(out);
  ASSERT_TRUE(WaitForRows(Path("events.csv"), 2));
  tool.Signal(SIGTERM);
  const ToolResult followed = tool.Wait();
  EXPECT_EQ(followed.fStatus, 128 + SIGTERM) << followed.fErr;
  EXPECT_EQ(followed.fErr.find("damaged"), std::string::npos) << followed.fErr;
  EXPECT_EQ(Lines(ReadFile(Path("events.csv"))).size(), 3u);
}

TEST_F(FollowTool, TruncatedFileIsReportedAndFollowedAnewFromItsStart) {
  const std::string first = Simulated(Path("first.jsonl"), 3, 3);
  const std::string second = Simulated(Path("second.jsonl"), 4, 2);
  const std::string path = Path("run.jsonl");
  WriteFile(path, first);
  ToolRun run;
  run.fArgs = {"classify", "--follow", "--follow-idle", "1", path, "--csv", Path("events.csv")};
  RunningTool tool(run);
  ASSERT_TRUE(WaitForRows(Path("events.csv"), 3));
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::mt19937 random(1);
  Grow(path, second, {second.size() / 3}, random);
  const ToolResult r = tool.Wait();
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  EXPECT_NE(r.fErr.find(path + ": truncated to 0 bytes while it was followed"), std::string::npos) << r.fErr;
  EXPECT_NE(r.fOut.find(path + ": 3 events read, 0 skipped\n" + path + ": 2 events read, 0 skipped"), std::string::npos)
      << r.fOut;
  const std::vector<std::string> rows = Lines(ReadFile(Path("events.csv")));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(CsvFields(rows[4])[1], "0") << "the new file's events count from its start";
  EXPECT_EQ(CsvFields(rows[5])[1], "1");
}

TEST_F(FollowTool, WhatCannotBeFollowedIsRefusedBeforeAnyEvent) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"classify", "--follow"}, std::vector<std::string>{"classify", "--follow", "-"},
        std::vector<std::string>{"classify", "--follow", Dir(), Dir()},
        std::vector<std::string>{"classify", "--follow", Dir(), "--explain", Path("explained.jsonl")},
        std::vector<std::string>{"classify", "--follow-idle", "2", Path("x.evs")}}) {
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 2) << args.back() << r.fErr;
    EXPECT_EQ(r.fOut.find("T3 results"), std::string::npos);
  }
}

}  // namespace
}  // namespace eyet3::test
