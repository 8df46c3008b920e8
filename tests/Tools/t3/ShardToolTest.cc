// t3 classify --shard and --summary, t3 merge and t3 --version, run as the program: shards merged give what one
// run gives, sets of shards that are not one run are refused with nothing written, the summary holds its facts.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include "DamagedFiles.h"
#include "Run/PieceReader.h"
#include "Run/RunSummary.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

/// What a run of classify or merge printed and wrote, the mean times (which differ from run to run) left out.
struct RunOutputs {
  int fStatus = -1;
  // fOut, fLog and fReport have passed through Untimed, while fErr and the two tables, fEvents
  // from --csv and fPixels from --pixels-csv, are kept as the run left them.
  std::string fOut, fErr, fEvents, fPixels, fLog, fReport;
};

// Drops whole lines, label and value together, since the measured figure differs between two runs
// of the same input. The labels are looked for with a plain ">" and with "&gt;", because the HTML
// report escapes that character.
std::string Untimed(const std::string& text) {
  std::string kept;
  for (const std::string& line : Lines(text))
    if (line.find("Real time>") == std::string::npos && line.find("CPU time>") == std::string::npos &&
        line.find("Real time&gt;") == std::string::npos && line.find("CPU time&gt;") == std::string::npos &&
        line.find("Mean classification time") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// Adds the four output options to a run of either command and collects what it leaves. The file
// names are fixed, so two runs that are to be compared need a directory each. The arguments are
// taken by value, which leaves the caller's vector free for another run.
RunOutputs RunWithOutputs(std::vector<std::string> args, const std::string& dir) {
  for (const char* option : {"--csv", "--pixels-csv", "--log", "--report"}) {
    args.emplace_back(option);
    // Adding 2 to the pointer skips the leading dashes, so "--pixels-csv" writes to
    // dir/pixels-csv. The reads below rely on these names.
    args.push_back(dir + "/" + (option + 2));
  }
  const ToolResult r = RunTool(args);
  // The values fill RunOutputs by position, so their order must stay that of its fields.
  return {r.fStatus,
          Untimed(r.fOut),
          r.fErr,
          ReadFile(dir + "/csv"),
          ReadFile(dir + "/pixels-csv"),
          Untimed(ReadFile(dir + "/log")),
          Untimed(ReadFile(dir + "/report"))};
}

// True when stat succeeds. It follows symbolic links and reports any failure of stat as absence,
// which is enough for files in a scratch directory.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Gives each test a directory of its own and a list of inputs chosen to be awkward to split, with
// a helper that runs one shard of them.
class ShardTool : public ToolTest {
 protected:
  void SetUp() override {
    fDir = Dir();
    // Both forms, a damaged event, an empty file, a stream cut short (without its end marker), the same file twice.
    const std::string damaged = MakeDamagedStream(fDir);
    std::string stream = ReadFile(damaged);
    // Cuts at the start of the last marker, dropping the marker and what follows it. The literal
    // is in two pieces because a hex escape takes as many hex digits as it finds, so an "E"
    // straight after \xd1 would be read as part of it. Were the marker not found, rfind would give
    // npos and resize would throw instead of leaving the stream whole.
    stream.resize(
        stream.rfind("\xf3\x8eK\xd1"
                     "EVNT"));
    WriteFile(fDir + "/cut.evs", stream);
    // The order counts: one run and its shards must be given the same files in the same order for
    // their outputs to be comparable.
    fFiles = {SampleFile(),
              damaged,
              DataDir() + "/events/corpus.jsonl",
              fDir + "/empty.jsonl",
              MakeDamagedJson(fDir),
              fDir + "/cut.evs",
              SampleFile()};
    // The list above holds only this path, so the file may be made after it, as long as it exists
    // before a test starts the tool.
    WriteFile(fDir + "/empty.jsonl", "");
  }

  /// Runs shard k of n into dir/shard-k.
  ToolResult Shard(unsigned k, unsigned n, const std::vector<std::string>& files, std::vector<std::string> extra = {}) {
    // The files come first, then the extra options, then the shard's own. Shards are numbered from
    // 0, so k = 1 of n = 3 adds "--shard 1/3 --shard-dir <fDir>/shard-1".
    std::vector<std::string> args = {"classify"};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& a :
         {std::string("--shard"), std::to_string(k) + "/" + std::to_string(n), std::string("--shard-dir"), ShardDir(k)})
      args.push_back(a);
    return RunTool(args);
  }
  // The name depends on k alone, not on n or the options. A later round of shards therefore writes
  // into the same directories, and a test has to merge one round before it starts the next.
  std::string ShardDir(unsigned k) const { return fDir + "/shard-" + std::to_string(k); }

  std::string fDir;
  std::vector<std::string> fFiles;
};

TEST_F(ShardTool, MergedShardsPrintAndWriteWhatOneRunDoes) {
  // Each shard in one process, and on workers that take small parts of its pieces.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-j", "1"},
        std::vector<std::string>{"-j", "1", "--print-level", "1", "--show-pixels", "--show-settings"},
        std::vector<std::string>{"-j", "3", "--part-size", "3000", "--print-level", "1", "--show-pixels"}}) {
    std::vector<std::string> single = {"classify"};
    single.insert(single.end(), fFiles.begin(), fFiles.end());
    single.insert(single.end(), options.begin(), options.end());
    // Made anew for each set of options and apart from the merge's directory below, as both runs
    // use the same file names.
    const ScratchDir oneDir;
    const RunOutputs one = RunWithOutputs(single, oneDir.Dir());
    // Status 1 comes from the damaged events in the inputs. This check and the two after it make
    // sure that the single run really produced a report and the warning; otherwise the comparisons
    // below could pass on outputs that lack them both times.
    ASSERT_EQ(one.fStatus, 1) << one.fErr;
    ASSERT_NE(one.fReport.find("</html>"), std::string::npos);
    ASSERT_NE(one.fErr.find("cut.evs: byte"), std::string::npos) << "the cut stream's warning: " << one.fErr;
    for (unsigned n : {1u, 3u, 5u, 24u}) {  // 24: cuts inside the last event of a stream too
      SCOPED_TRACE("n = " + std::to_string(n) + (options.empty() ? "" : ", with options"));
      std::vector<std::string> merge = {"merge"};
      // The test compares before it decrements, so the body sees n - 1 down to 0: for n = 3 it
      // runs shards 2, 1 and 0. A condition of k >= 0 would always hold for an unsigned k.
      for (unsigned k = n; k-- > 0;) {  // in any order
        std::vector<std::string> shardOptions = options;
        // The merge below asks for --report, which needs the data that this option makes a shard
        // keep.
        shardOptions.emplace_back("--shard-report");
        const ToolResult shard = Shard(k, n, fFiles, shardOptions);
        EXPECT_EQ(shard.fStatus, 0) << "a shard that did its work succeeds: " << shard.fErr;
        merge.push_back(ShardDir(k));
      }
      const ScratchDir mergedDir;
      // The merge is given only directories and output files. The print level, the pixel display
      // and the settings shown must come from what the shards stored, or its output would differ
      // from the single run's.
      const RunOutputs merged = RunWithOutputs(merge, mergedDir.Dir());
      // The shards ended with 0 in spite of the damage; it is the merge that ends with the single
      // run's status 1.
      EXPECT_EQ(merged.fStatus, one.fStatus);
      EXPECT_EQ(merged.fOut, one.fOut);
      EXPECT_EQ(merged.fErr, one.fErr);
      EXPECT_EQ(merged.fEvents, one.fEvents);
      EXPECT_EQ(merged.fPixels, one.fPixels);
      EXPECT_EQ(merged.fLog, one.fLog);
      EXPECT_EQ(merged.fReport, one.fReport);
    }
  }
}

// A file that mixes eyes, cut into pieces of several shards: each shard counts its pieces' events by eye, the merge
// adds them up and warns once, where one run does (after the file's damage, before the next file's).
TEST_F(ShardTool, MergeWarnsOnceOfAFilesEventsOfAnotherEye) {
  const std::vector<std::string> files = {DataDir() + "/events/corpus.jsonl", MakeDamagedJson(fDir)};
  std::vector<std::string> single = {"classify", "--quiet", "--eye", "2"};
  single.insert(single.end(), files.begin(), files.end());
  const ToolResult one = RunTool(single);
  // The four events of other eyes (1 + 1 + 1 + 1) leave two of the six for the configured eye.
  // Checking the single run's text first pins down what the merge is compared with.
  ASSERT_EQ(Count(one.fErr,
                  "corpus.jsonl: 4 of 6 events are of eyes 1 (1 event), 3 (1 event), 4 (1 event) and 5 "
                  "(1 event), but the configured eye is 2 (--eye 2)\n"),
            1u)
      << one.fErr;
  std::vector<std::string> merge = {"merge"};
  for (unsigned k = 0; k < 4; ++k) {
    ASSERT_EQ(Shard(k, 4, files, {"--quiet", "--eye", "2"}).fStatus, 0);
    merge.push_back(ShardDir(k));
  }
  const ToolResult merged = RunTool(merge);
  EXPECT_EQ(merged.fStatus, one.fStatus);
  // Comparing the whole error output checks the counts added up over the shards, that the warning
  // comes once, and its place among the other messages.
  EXPECT_EQ(merged.fErr, one.fErr);
}

TEST_F(ShardTool, MergeRefusesWhatIsNotOneRunAndWritesNothing) {
  for (unsigned k = 0; k < 3; ++k) ASSERT_EQ(Shard(k, 3, fFiles).fStatus, 0);
  // Shard 1 again, of other inputs.
  const std::string other = fDir + "/other";
  {
    // The share, 1/3, is the same as that of the shard it stands in for, so only the list of
    // inputs tells the two apart.
    std::vector<std::string> args = {"classify", SampleFile(), "--shard", "1/3", "--shard-dir", other};
    ASSERT_EQ(RunTool(args).fStatus, 0);
  }
  // Shard 2 marked as failed, as a shard whose write failed leaves it.
  const std::string failed = fDir + "/failed";
  ASSERT_EQ(Shard(2, 3, fFiles).fStatus, 0);
  // The target does not exist yet, so cp -r makes it the copy itself; with an existing directory
  // the copy would land inside it.
  ASSERT_EQ(std::system(("cp -r " + ShardDir(2) + " " + failed).c_str()), 0);
  std::string record = ReadFile(failed + "/shard.json");
  // The lengths are those of the texts searched for: 9 for the quoted key, 2 for the colon and
  // space and 10 for the quoted value make 21 here, and 9 + 2 + 2 make 13 below. If the record
  // were written differently, find would give npos and replace would throw, so the test cannot go
  // on with an unchanged record.
  record.replace(record.find("\"outcome\": \"complete\""), 21, "\"outcome\": \"failed\"");
  record.replace(record.find("\"failure\": \"\""), 13, "\"failure\": \"--csv: No space left on device\"");
  WriteFile(failed + "/shard.json", record);

  struct Case {
    std::vector<std::string> dirs;
    std::string message;
  };
  // Each set breaks one rule: a share missing, a share given twice in an otherwise full set, a
  // shard of other inputs, a shard recorded as failed, and a directory that no shard wrote.
  const std::vector<Case> cases = {
      {{ShardDir(0), ShardDir(2)}, "incomplete set of shards: missing 1/3"},
      {{ShardDir(0), ShardDir(1), ShardDir(1), ShardDir(2)}, "shard 1/3 given twice"},
      {{ShardDir(0), other, ShardDir(2)}, "shards of different inputs"},
      {{ShardDir(0), ShardDir(1), failed},
       "failed shards (rerun them, then merge again):\n  shard 2/3 in " + failed + ": --csv: No space left on device"},
      {{ShardDir(0), ShardDir(1), fDir + "/never-ran"}, "never-ran: no shard record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), c.dirs.begin(), c.dirs.end());
    for (const char* option : {"--csv", "--pixels-csv", "--log", "--summary"}) {
      args.emplace_back(option);
      args.push_back(fDir + "/merged" + option);
    }
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 2);
    EXPECT_NE(r.fErr.find(c.message), std::string::npos) << r.fErr;
    // Nothing may reach standard output either, so the sets have to be refused before the first
    // result is printed.
    EXPECT_EQ(r.fOut, "");
    for (const char* option : {"--csv", "--pixels-csv", "--log", "--summary"})
      EXPECT_FALSE(Exists(fDir + "/merged" + option)) << option;
  }
}

TEST_F(ShardTool, MergeRefusesAShardWhoseFilesChangedAfterItAndWritesNothing) {
  const std::vector<std::string> files = {SampleFile(), MakeDamagedStream(fDir)};
  // The report data is asked for because one of the cases below edits report-events.txt.
  for (unsigned k = 0; k < 2; ++k) ASSERT_EQ(Shard(k, 2, files, {"--shard-report"}).fStatus, 0);
  // Rewrites a file in place: reads it whole, lets the change work on the text and writes it back
  // under the same name.
  const auto edit = [](const std::string& path, const std::function<void(std::string&)>& change) {
    std::string text = ReadFile(path);
    change(text);
    WriteFile(path, text);
  };
  struct Case {
    std::string file;                          // in shard 1's directory
    std::function<void(std::string&)> change;  // what is done to it
    std::string message;
  };
  // The first change flips one bit and keeps the size, so comparing sizes would not find it. The
  // third erases the first row after the header: the distance between the first two newlines is
  // that row's length with its own newline. In the last, the key with its colon and space takes 14
  // characters, so the 15th is the count's first digit: 12 would become 92, and the record stays
  // valid JSON.
  const std::vector<Case> cases = {
      {"events.csv", [](std::string& t) { t[t.rfind(',') - 1] ^= 1; }, "events.csv: not as the shard left it"},
      {"events.csv", [](std::string& t) { t.resize(t.size() - 7); }, "events.csv: not as the shard left it"},
      {"pixels.csv", [](std::string& t) { t.erase(t.find('\n') + 1, t.find('\n', t.find('\n') + 1) - t.find('\n')); },
       "pixels.csv: not as the shard left it"},
      {"report-events.txt", [](std::string& t) { t += "0 11 0 3 0 0x0p+0 0x0p+0 0x0p+0 shower\n"; },
       "report-events.txt: not as the shard left it"},
      {"shard.json", [](std::string& t) { t.replace(t.find("\"event_rows\": "), 15, "\"event_rows\": 9"); },
       "shard.json: changed since the shard wrote it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ": " + c.message);
    const std::string path = ShardDir(1) + "/" + c.file;
    // Kept so that the file can be put back at the end of the round; each case then meets a single
    // change, and the final merge meets none.
    const std::string kept = ReadFile(path);
    edit(path, c.change);
    std::vector<std::string> args = {"merge", ShardDir(0), ShardDir(1)};
    for (const char* option : {"--csv", "--pixels-csv", "--log", "--summary", "--report"}) {
      args.emplace_back(option);
      args.push_back(fDir + "/merged" + option);
    }
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 2);
    // The message has to name the file with its shard's directory, so that the user can tell which
    // shard to run again.
    EXPECT_NE(r.fErr.find(ShardDir(1) + "/" + c.message), std::string::npos) << r.fErr;
    EXPECT_EQ(r.fOut, "");
    for (const char* option : {"--csv", "--pixels-csv", "--log", "--summary", "--report"})
      EXPECT_FALSE(Exists(fDir + "/merged" + option)) << option;
    WriteFile(path, kept);
  }
  // As the shards left them, they merge.
  EXPECT_EQ(RunTool({"merge", ShardDir(0), ShardDir(1)}).fStatus, 1) << "the damaged event";
}

TEST_F(ShardTool, AMergeWhoseWriteFailsNamesNoneOfItsOutputs) {
  for (unsigned k = 0; k < 2; ++k) ASSERT_EQ(Shard(k, 2, fFiles).fStatus, 0);
  const std::string merged = fDir + "/merged";
  // Built as a shell command because the second run needs a trap and a limit set in the shell that
  // starts it. The quotes keep paths with spaces whole.
  const std::string merge = "'" + ToolPath() + "' merge '" + ShardDir(0) + "' '" + ShardDir(1) + "' --csv '" + merged +
                            ".csv' --summary '" + merged + ".json' >/dev/null 2>&1";
  // This first run has no limit; it shows that the merge works and gives the sizes of both
  // outputs.
  ASSERT_EQ(WEXITSTATUS(std::system(merge.c_str())), 1);  // the inputs' damaged events
  struct stat csv {
  }, summary{};
  ASSERT_EQ(::stat((merged + ".csv").c_str(), &csv), 0);
  ASSERT_EQ(::stat((merged + ".json").c_str(), &summary), 0);
  // Both files are removed so that the checks at the end see only what the limited run leaves.
  std::remove((merged + ".csv").c_str());
  std::remove((merged + ".json").c_str());
  // Files may grow to between the two sizes (in blocks of 512 bytes): the larger one's write fails.
  const auto small = std::min(csv.st_size, summary.st_size), large = std::max(csv.st_size, summary.st_size);
  // The limit is small / 512 + 1 blocks. With a small size of 1000 bytes that is 2 blocks, or 1024
  // bytes, which the smaller file fits in; the larger must then have at least 1536 bytes to pass
  // this check, well over the limit.
  ASSERT_GT(large / 512, small / 512 + 1) << "the outputs' sizes are too close for the test";
  // Going over the limit raises SIGXFSZ, which by default ends the process. An ignored signal
  // stays ignored in the programs the shell starts, so the tool gets a failed write instead and
  // can report it. The limit holds only for this shell and its children, not for the test.
  const std::string limited = "trap '' XFSZ; ulimit -f " + std::to_string(small / 512 + 1) + "; " + merge;
  EXPECT_EQ(WEXITSTATUS(std::system(limited.c_str())), 2);
  EXPECT_FALSE(Exists(merged + ".csv"));
  EXPECT_FALSE(Exists(merged + ".json")) << "the output that was whole is not named either";
}

TEST_F(ShardTool, AShardRunAgainLeavesNothingOfItsEarlierRun) {
  ASSERT_EQ(Shard(0, 2, fFiles, {"--shard-report"}).fStatus, 0);
  ASSERT_EQ(Shard(0, 2, fFiles).fStatus, 0);  // again, without the report data
  ASSERT_EQ(Shard(1, 2, fFiles).fStatus, 0);
  const std::string report = fDir + "/merged.html";
  // Asks for a report although the latest run of neither shard kept data for one. The merge has to
  // refuse, name the option the shards lack, and leave no report file.
  const ToolResult r = RunTool({"merge", ShardDir(0), ShardDir(1), "--report", report});
  EXPECT_EQ(r.fStatus, 2);
  EXPECT_NE(r.fErr.find("--shard-report"), std::string::npos) << r.fErr;
  EXPECT_FALSE(Exists(report));
}

TEST_F(ShardTool, ShardUsageErrors) {
  // The list holds only paths, so the gzip file named in it can be written after it, before the
  // loop runs.
  const std::vector<std::vector<std::string>> cases = {
      {"classify", SampleFile(), "--shard", "0/2"},                                        // no directory
      {"classify", SampleFile(), "--shard-dir", fDir},                                     // no shard
      {"classify", SampleFile(), "--shard", "2/2", "--shard-dir", fDir},                   // no such share
      {"classify", "--shard", "0/2", "--shard-dir", fDir},                                 // the built-in sample
      {"classify", "-", "--shard", "0/2", "--shard-dir", fDir},                            // standard input
      {"classify", SampleFile(), "--shard", "0/2", "--shard-dir", fDir, "--csv", "x"},     // tables go to the directory
      {"classify", SampleFile(), "--shard", "0/2", "--shard-dir", fDir, "--report", "x"},  // the merge's
      {"classify", SampleFile(), "--shard-report"},                                        // only for a shard
      {"classify", fDir + "/sample.jsonl.gz", "--shard", "0/2", "--shard-dir", fDir},      // one gzip member
      {"merge"},
  };
  // Compressed as other tools do it, in one member, which has no place to cut at.
  gzFile single = gzopen((fDir + "/sample.jsonl.gz").c_str(), "wb");
  ASSERT_TRUE(single);
  const std::string text = ReadFile(SampleFile());
  gzwrite(single, text.data(), static_cast<unsigned>(text.size()));
  // Closing writes out the remaining compressed data and the gzip trailer, so it has to come
  // before the tool reads the file.
  gzclose(single);
  for (const std::vector<std::string>& args : cases) {
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 2) << args.back();
    EXPECT_FALSE(r.fErr.empty());
  }
  const std::string path = fDir + "/sample.jsonl.gz";
  // The loop accepts any message with status 2. Here the whole text is compared, which shows that
  // the file was refused for how it is compressed and not for another mistake in the arguments.
  EXPECT_EQ(RunTool({"classify", path, "--shard", "0/2", "--shard-dir", fDir}).fErr,
            "t3: --shard: " + path +
                " cannot be split into shards: its gzip members do not carry their lengths (as gzip and pigz write "
                "them); t3 convert " +
                path +
                " OUT.gz writes its events as independent frames that shards can split (or classify it without "
                "--shard)\n");
}

TEST_F(ShardTool, SummaryHoldsTheCountsTheErrorsAndTheProvenance) {
  const std::string summaryPath = fDir + "/summary.json";
  // One good input, one with a damaged event and one that does not exist, so that the summary has
  // to describe each kind.
  std::vector<std::string> args = {
      "classify",  "--quiet", SampleFile(), MakeDamagedJson(fDir), fDir + "/missing.evs", "--summary",
      summaryPath, "-j",      "3"};
  const ToolResult r = RunTool(args);
  // The damaged event alone would give status 1; the file that cannot be opened raises it to 2.
  // The summary is still written and records the same status.
  ASSERT_EQ(r.fStatus, 2) << "a missing file";
  const nlohmann::json s = nlohmann::json::parse(ReadFile(summaryPath));
  EXPECT_EQ(s["schema"], "eyet3-run-summary");
  EXPECT_EQ(s["schema_version"], 1);
  EXPECT_EQ(s["exit_status"], 2);
  int counted = 0;
  // Adding up the class rows must give the number of classified events, so an event left out of
  // the table or counted twice shows up here.
  for (const auto& row : s["classes"]) counted += row["events"].get<int>();
  EXPECT_EQ(s["classes"].size(), 10u);
  EXPECT_EQ(counted, s["events"]["classified"].get<int>());
  EXPECT_EQ(s["events"]["skipped"], 1);
  const auto& inputs = s["inputs"];
  ASSERT_EQ(inputs.size(), 3u);
  uint32_t crc = 0;
  std::string error;
  // The checksum is computed here from the file itself, so the summary is compared with the
  // input's real bytes and not with another output of the tool.
  ASSERT_TRUE(run::FileCrc32(SampleFile(), crc, error));
  EXPECT_EQ(inputs[0]["crc32"], run::Crc32Hex(crc));
  EXPECT_EQ(inputs[0]["size"], ReadFile(SampleFile()).size());
  EXPECT_EQ(inputs[1]["events_skipped"], 1);
  // A file that could not be opened keeps its place in the list, with a null checksum, so the
  // entries still match the arguments by position.
  EXPECT_EQ(inputs[2]["opened"], false);
  EXPECT_TRUE(inputs[2]["crc32"].is_null());
  // The reader's error as the run printed it.
  ASSERT_EQ(s["reader_errors"]["count"], 1);
  // The summary stores the message without the "t3: " that the printed line starts with, so it is
  // added before the search.
  EXPECT_NE(r.fErr.find("t3: " + s["reader_errors"]["first"][0].get<std::string>()), std::string::npos);
  EXPECT_FALSE(s["confusion"].empty()) << "the sample's events carry their truth";
  EXPECT_GT(s["mean_time_ms"]["real"].get<double>(), 0.0);
  const auto& run = s["run"];
  EXPECT_EQ(run["command_line"][1], "classify");
  // The level was not given on the command line, so the summary records defaults too, and as
  // strings.
  EXPECT_EQ(run["options"]["print_level"], "0");
  EXPECT_EQ(run["jobs"], 3) << "the worker processes that classified";
  EXPECT_FALSE(run["host"].get<std::string>().empty());
  EXPECT_EQ(run["start_time"].get<std::string>().size(), 20u);
  EXPECT_FALSE(s["program"]["git_commit"].get<std::string>().empty());
  for (const char* library : {"simdjson", "zlib", "CLI11", "zstd", "ISA-L"})
    EXPECT_TRUE(s["program"]["libraries"].contains(library));
}

TEST_F(ShardTool, VersionShowsTheProgramFacts) {
  const ToolResult r = RunTool({"--version"});
  EXPECT_EQ(r.fStatus, 0);
  for (const char* part : {"t3 ", "commit ", "build type ", "compiler ", "simdjson ", "zlib ", "CLI11 "})
    EXPECT_NE(r.fOut.find(part), std::string::npos) << part;
  // The libraries of the compressed files, each with a version number.
  for (const char* library : {"zstd", "ISA-L"})
    EXPECT_TRUE(std::regex_search(r.fOut, std::regex(std::string(" ") + library + R"( [0-9]+\.[0-9]+\.[0-9]+)")))
        << library << " in " << r.fOut;
}

}  // namespace
}  // namespace eyet3::test
