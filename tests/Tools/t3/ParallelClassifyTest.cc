/// @file ParallelClassifyTest.cc
/// @brief `t3 classify --jobs N` against `-j 1`: every output byte for byte, and the prefix left by an
/// interrupt or a killed worker.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "DamagedFiles.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

const std::string kSync(
    "\xF3\x8E\x4B\xD1"
    "EVNT",
    8);

/// Everything a run leaves, with the statistics table's two time lines taken out (they are measured).
struct Outputs {
  int fStatus = -1;
  std::string fOut, fErr, fCsv, fPixels, fLog;
};

std::string WithoutTimes(const std::string& text) {
  std::string kept;
  for (const std::string& line : Lines(text))
    if (line.find("time>") == std::string::npos) kept += line + "\n";
  return kept;
}

Outputs Classify(const std::string& dir, std::vector<std::string> args, const std::string& stdinFile = "") {
  for (const char* output : {"--csv", "--pixels-csv", "--log"}) {
    args.emplace_back(output);
    args.push_back(dir + "/out" + output);
  }
  ToolRun run;
  run.fArgs = args;
  run.fStdinFile = stdinFile;
  const ToolResult r = RunTool(run);
  return {r.fStatus,
          WithoutTimes(r.fOut),
          r.fErr,
          ReadFile(dir + "/out--csv"),
          ReadFile(dir + "/out--pixels-csv"),
          WithoutTimes(ReadFile(dir + "/out--log"))};
}

void ExpectSame(const Outputs& one, const Outputs& many, const std::string& what) {
  EXPECT_EQ(one.fStatus, many.fStatus) << what;
  EXPECT_EQ(one.fOut, many.fOut) << what;
  EXPECT_EQ(one.fErr, many.fErr) << what;
  EXPECT_EQ(one.fCsv, many.fCsv) << what;
  EXPECT_EQ(one.fPixels, many.fPixels) << what;
  EXPECT_EQ(one.fLog, many.fLog) << what;
}

/// Offsets of the frames of an event stream (its sync markers; the test files hold none elsewhere).
std::vector<std::size_t> Frames(const std::string& stream) {
  std::vector<std::size_t> at;
  for (std::size_t p = stream.find(kSync); p != std::string::npos; p = stream.find(kSync, p + 1)) at.push_back(p);
  return at;
}

class ParallelClassify : public ::testing::Test {
 protected:
  void SetUp() override {
    fDir = TempDir();
    const std::string stream = Path("sample.evs");
    ASSERT_EQ(RunTool({"convert", SampleFile(), stream, "--to", "binary"}).fStatus, 0);
    fStream = ReadFile(stream);
    fFrames = Frames(fStream);
    ASSERT_GE(fFrames.size(), 6u);
  }
  std::string Path(const std::string& name) const { return fDir + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }

  std::string fDir;
  std::string fStream;
  std::vector<std::size_t> fFrames;
};

// Small parts, so that every file is cut in many places, each input against one process.
TEST_F(ParallelClassify, EveryOutputIsTheSameAsInOneProcess) {
  std::string cutShort = fStream;
  // A frame whose second half is missing: its announced length runs into the next frame, which the
  // reader finds again by its sync marker; the file's last frame is cut short too.
  cutShort.erase(fFrames[2] + (fFrames[3] - fFrames[2]) / 2, (fFrames[3] - fFrames[2]) / 2);
  cutShort.resize(cutShort.size() - 100);
  const std::string truncated = Write("cut.evs", cutShort);
  std::string quiet = fStream;
  // A damaged frame inside the bytes that the cut frame claims: reported together with it, past them.
  quiet[fFrames[3] + 100] = static_cast<char>(quiet[fFrames[3] + 100] ^ 0xFF);
  quiet.erase(fFrames[2] + (fFrames[3] - fFrames[2]) / 2, (fFrames[3] - fFrames[2]) / 2);
  const std::string inside = Write("quiet.evs", quiet);
  std::string noSync = fStream;
  noSync[fFrames[4]] = 'x';  // a frame without its marker: bytes skipped to the next event
  const std::string skipped = Write("nosync.evs", noSync);
  const std::string damagedJson = MakeDamagedJson(fDir);
  std::string jsonEnd = ReadFile(damagedJson);
  jsonEnd += "{\"event\": 7\n\n";  // a bad last line without its end, after a blank line
  const std::string badEnd = Write("end.jsonl", jsonEnd);
  const std::string corpus = DataDir() + "/events/corpus.evs";
  // A compressed input is read once, decompressed into the spool.
  const std::string gz = Path("cut.evs.gz");
  gzFile out = gzopen(gz.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, cutShort.data(), static_cast<unsigned>(cutShort.size()));
  gzclose(out);

  const std::vector<std::vector<std::string>> inputs = {
      {SampleFile()},
      {Path("sample.evs")},
      {truncated},
      {gz},
      {inside},
      {skipped},
      {damagedJson},
      {badEnd},
      {corpus, damagedJson, Path("missing.jsonl"), truncated, DataDir() + "/events/corpus.jsonl"},
      {},  // the built-in sample
  };
  for (const std::vector<std::string>& files : inputs) {
    std::vector<std::string> args = {"classify"};
    args.insert(args.end(), files.begin(), files.end());
    const std::string what = files.empty() ? "<sample>" : files.front() + " and " + std::to_string(files.size() - 1);
    std::vector<std::string> one = args;
    one.emplace_back("-j1");
    const Outputs single = Classify(fDir, one);
    for (const char* jobs : {"2", "3", "7"}) {
      std::vector<std::string> many = args;
      many.insert(many.end(), {"-j", jobs, "--part-size", "30000"});
      ExpectSame(single, Classify(fDir, many), what + " -j " + jobs);
    }
  }
}

void PutU32(std::string& bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
/// A frame header for `length` payload bytes with the payload checksum `payloadCrc`, its own checksum right.
std::string FrameHeader(std::size_t length, uint32_t payloadCrc) {
  std::string header = kSync;
  PutU32(header, static_cast<uint32_t>(length));
  PutU32(header, payloadCrc);
  PutU32(header, Crc(header));
  return header;
}

// A whole valid frame held inside another valid frame (whose contents do not decode), reached by a damaged
// frame whose length points at it: where parts are cut by frame lengths, the reader's walk goes elsewhere,
// and the part after is done again from where the walk truly is.
TEST_F(ParallelClassify, AFrameInsideAFrameIsWalkedOverAsInOneProcess) {
  const std::string inner = fStream.substr(fFrames[0], fFrames[1] - fFrames[0]);
  const std::string junk(8, 'x');
  const std::string outerPayload = junk + inner + junk;
  const std::string outer = FrameHeader(outerPayload.size(), Crc(outerPayload)) + outerPayload;
  const std::string damagedPayload(100, 'x');
  const std::string damaged = FrameHeader(damagedPayload.size() + kSync.size() + 12 + junk.size(), 0) + damagedPayload;
  std::string stream = fStream;
  stream.insert(fFrames[1], damaged + outer);
  const std::string path = Write("nested.evs", stream);
  const Outputs single = Classify(fDir, {"classify", path, "-j", "1"});
  EXPECT_EQ(single.fStatus, 1);
  for (const char* size : {"1", "100", "70000"})
    ExpectSame(single, Classify(fDir, {"classify", path, "-j", "3", "--part-size", size}), size);
}

TEST_F(ParallelClassify, EveryPrintLevelAndStandardInputAreTheSame) {
  const std::string damaged = MakeDamagedStream(fDir);
  for (const char* level : {"0", "1", "2"}) {
    for (const std::string& input : {damaged, MakeDamagedJson(fDir)}) {
      const Outputs single =
          Classify(fDir, {"classify", "--print-level", level, "--show-pixels", "-j", "1", "-"}, input);
      const Outputs many = Classify(
          fDir, {"classify", "--print-level", level, "--show-pixels", "-j", "3", "--part-size", "20000", "-"}, input);
      ExpectSame(single, many, input + " on standard input, print level " + std::string(level));
    }
  }
}

TEST_F(ParallelClassify, SimulateWritesTheSameEventsOnAnyNumberOfThreads) {
  for (const char* form : {"binary", "json"}) {
    for (const char* jobs : {"1", "3"}) {
      ASSERT_EQ(RunTool({"simulate", "-n", "12", "--seed", "5", "--format", form, "-j", jobs, "-o",
                         Path(std::string("sim-") + jobs)})
                    .fStatus,
                0);
    }
    EXPECT_EQ(ReadFile(Path("sim-1")), ReadFile(Path("sim-3"))) << form;
  }
}

/// Rows of a CSV table: their index column must count 0, 1, 2, ... without a gap (a prefix of the input).
std::size_t PrefixRows(const std::string& csv) {
  std::size_t n = 0;
  const std::vector<std::string> lines = Lines(csv);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = CsvFields(lines[i]);
    EXPECT_EQ(fields.at(1), std::to_string(n)) << "row " << i;
    ++n;
  }
  return n;
}

int StatisticsTotal(const std::string& out) {
  const std::size_t at = out.find("*              Total    ");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 24);
}

/// A long input: the sample's events over and over, as JSON Lines fed through a pipe.
std::string ManyEvents(int copies) {
  const std::string sample = ReadFile(SampleFile());
  std::string text;
  for (int i = 0; i < copies; ++i) text += sample;
  return text;
}

/// Ids of the tool's worker processes.
std::vector<int> Children(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> ids;
  for (int id = 0; in >> id;) ids.push_back(id);
  return ids;
}

TEST_F(ParallelClassify, AnInterruptLeavesAPrefixAndItsSummary) {
  ToolRun run;
  run.fArgs = {"classify", "-j", "3", "--part-size", "20000", "--quiet", "-", "--csv", Path("events.csv")};
  run.fStdinPipe = true;
  RunningTool tool(run);
  const std::string events = ManyEvents(4);
  ASSERT_TRUE(tool.Feed(events.substr(0, events.size() / 2)));
  tool.Signal(SIGINT);
  tool.Feed(events.substr(events.size() / 2));
  tool.CloseInput();
  const ToolResult r = tool.Wait();
  const std::size_t n = PrefixRows(ReadFile(Path("events.csv")));
  EXPECT_EQ(r.fStatus, 128 + SIGINT) << r.fErr;
  EXPECT_NE(r.fErr.find("t3: interrupted (SIGINT) after " + std::to_string(n) + (n == 1 ? " event\n" : " events\n")),
            std::string::npos)
      << r.fErr;
  EXPECT_NE(r.fOut.find("-: " + std::to_string(n) + (n == 1 ? " event" : " events") + " read, 0 skipped"),
            std::string::npos)
      << r.fOut;
  EXPECT_EQ(StatisticsTotal(r.fOut), n == 0 ? -1 : static_cast<int>(n));
}

TEST_F(ParallelClassify, AKilledWorkerIsReportedAndLeavesAPrefix) {
  ToolRun run;
  run.fArgs = {"classify", "-j", "2", "--part-size", "20000", "--quiet", "-", "--csv", Path("events.csv")};
  run.fStdinPipe = true;
  RunningTool tool(run);
  const std::string events = ManyEvents(2);
  ASSERT_TRUE(tool.Feed(events.substr(0, events.size() / 3)));
  std::vector<int> workers;
  for (int i = 0; i < 100 && workers.size() < 2; ++i) {
    workers = Children(tool.Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(workers.size(), 2u);
  kill(workers[0], SIGKILL);
  tool.Feed(events.substr(events.size() / 3));
  tool.CloseInput();
  const ToolResult r = tool.Wait();
  const std::size_t n = PrefixRows(ReadFile(Path("events.csv")));
  EXPECT_EQ(r.fStatus, 2) << r.fErr;
  EXPECT_NE(r.fErr.find("a worker process was killed by signal 9"), std::string::npos) << r.fErr;
  EXPECT_NE(r.fErr.find("; the results end "), std::string::npos) << r.fErr;
  EXPECT_NE(r.fOut.find("-: " + std::to_string(n) + (n == 1 ? " event" : " events") + " read"), std::string::npos)
      << r.fOut;
  EXPECT_EQ(StatisticsTotal(r.fOut), n == 0 ? -1 : static_cast<int>(n));
}

}  // namespace
}  // namespace eyet3::test
