/// @file OutputsAndSignalsTest.cc
/// @brief What a first-time user meets: option ranges, "-" outputs, interrupted runs, failed writes, messages.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DamagedFiles.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

using OutputsAndSignals = ToolTest;

std::string Fixture(const std::string& name) { return DataDir() + "/t3/" + name; }

/// Names in `dir` (the temporary files of an unfinished output among them).
std::vector<std::string> Entries(const std::string& dir) {
  // The order of a directory iterator is unspecified and the names are not sorted here, so callers
  // compare the result only with an empty list or with a single name. A test that expects two or
  // more files must sort first.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

/// Waits until a file of `dir` whose name holds `part` has at least `bytes` bytes; false after 30 s.
bool WaitForFile(const std::string& dir, const std::string& part, std::uintmax_t bytes) {
  // The deadline is taken from the steady clock, so a change of the system time during a test can
  // neither shorten nor stretch the 30 seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    // Each pass opens a new iterator, since the file waited for may be created after an earlier
    // pass has listed the directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::error_code error;
      // The tool may rename or remove the file between the listing and the size query, so the
      // overload that takes an error code is used instead of the throwing one. On failure it
      // returns the largest uintmax_t, which would pass the comparison with `bytes`; the check of
      // `error` rejects that, and it must stand after the call that sets it.
      if (entry.path().filename().string().find(part) != std::string::npos &&
          std::filesystem::file_size(entry.path(), error) >= bytes && !error)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Each refused value lies just outside its type or is not a plain number: 18446744073709551616 is
// 2^64, one more than an unsigned 64-bit count holds, and 2147483648 is one more than the largest
// 32-bit int. fMessage is searched as a substring, so a case may give only the part of the message
// that matters to it.
TEST_F(OutputsAndSignals, CountIndexAndSeedOptionsAreRangeChecked) {
  struct Case {
    std::vector<std::string> fArgs;
    std::string fMessage;
  };
  // Outputs to /dev/full: without the check a wrapped count would fail on the write (or never stop).
  const std::vector<Case> cases = {
      {{"simulate", "-n", "-5", "-o", "/dev/full"},
       "--events: must be an integer from 0 to 18446744073709551615, not -5"},
      {{"simulate", "-n", "18446744073709551616", "-o", "/dev/full"}, "from 0 to 18446744073709551615"},
      {{"simulate", "-n", "2x", "-o", "/dev/full"}, "not 2x"},
      {{"simulate", "-n", "1", "--seed", "-1", "-o", "/dev/full"}, "--seed: must be an integer from 0 to"},
      {{"display", "--index", "-1"}, "--index: must be an integer from 0 to 18446744073709551615, not -1"},
      {{"display", "--event", "2147483648"}, "--event: must be an integer from -2147483648 to 2147483647"},
      {{"dump", Fixture("missing-inputs.jsonl"), "--index", "-1"}, "--index: must be an integer from 0 to"},
      {{"dump", Fixture("missing-inputs.jsonl"), "--event", "-2147483649"}, "--event: must be an integer from"},
      {{"classify", "--print-level", "-1"}, "--print-level: must be an integer from 0 to 4294967295, not -1"},
      {{"classify", "--log", "/dev/full", "--log-level", "-2"}, "--log-level: must be an integer from 0 to"},
  };
  // The failure text reads fArgs[2], so a new case needs at least three arguments.
  for (const Case& c : cases) {
    const ToolResult r = RunTool(c.fArgs);
    EXPECT_EQ(r.fStatus, 2) << c.fArgs[0] << " " << c.fArgs[2];
    EXPECT_NE(r.fErr.find(c.fMessage), std::string::npos) << r.fErr;
    EXPECT_EQ(r.fOut.find("T3 Statistics"), std::string::npos) << "no event was classified";
  }
  // The ends of a range are taken.
  EXPECT_EQ(RunTool({"simulate", "-n", "0", "--seed", "18446744073709551615", "-o", Path("none.evs")}).fStatus, 0);
  // The smallest int passes the range check, so the run gets as far as looking for that event. The
  // message about a missing event, in place of one about the range, is what shows that the value
  // was accepted.
  EXPECT_NE(RunTool({"display", "--event", "-2147483648"}).fErr.find("no event with number -2147483648"),
            std::string::npos);
}

// The cases run inside the scratch directory, because a tool that took "-" for an ordinary name
// would create the file there, where Path("-") finds it. The second case also sends the event
// table to a file, which shows that one output on standard output does not stop another from going
// elsewhere.
TEST_F(OutputsAndSignals, DashIsStandardOutputForEveryOutputThatCanBe) {
  const std::string input = Fixture("missing-inputs.jsonl");
  struct Case {
    std::vector<std::string> fArgs;
    std::string fStdoutStart;  // what standard output starts with
  };
  const std::vector<Case> cases = {
      {{"classify", input, "--csv", "-"}, "file,index,event,eye,class,"},
      {{"classify", input, "--pixels-csv", "-", "--csv", Path("events.csv")}, "file,index,event,i,mirror,"},
      {{"classify", input, "--report", "-"}, "<!DOCTYPE html>"},
      {{"classify", input, "--explain", "-"}, "{"},
      {{"display", input, "--index", "0", "-o", "-"}, "<svg "},
  };
  for (const Case& c : cases) {
    ToolRun run;
    run.fArgs = c.fArgs;
    run.fWorkDir = Dir();
    const ToolResult r = RunTool(run);
    EXPECT_EQ(r.fStatus, 0) << r.fErr;
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with fStdoutStart; a report printed ahead of the data would fail here.
    EXPECT_EQ(r.fOut.rfind(c.fStdoutStart, 0), 0u) << r.fOut.substr(0, 200);
    // Nothing else on standard output: the reports and the statistics went to standard error.
    EXPECT_EQ(r.fOut.find("T3 results"), std::string::npos);
    EXPECT_EQ(r.fOut.find("* <Real time>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Path("-"))) << "a file named - was made";
  }
  // Without --quiet the statistics and the count of events read are still printed, and they must
  // move to standard error so that the table can be piped on. The fixture has 3 events, hence 3
  // rows and the header: 4 lines.
  const ToolResult csv = RunTool({"classify", input, "--csv", "-"});
  EXPECT_NE(csv.fErr.find("T3 Statistics"), std::string::npos);
  EXPECT_NE(csv.fErr.find(input + ": 3 events read, 0 skipped"), std::string::npos) << csv.fErr;
  EXPECT_EQ(Lines(csv.fOut).size(), 4u) << "the header and one row per event";

  // Two outputs cannot share standard output; the log is the library's file, opened by its name.
  const std::vector<std::vector<std::string>> refused = {
      {"classify", input, "--csv", "-", "--pixels-csv", "-"},
      {"classify", input, "--csv", "-", "--report", "-"},
      {"classify", input, "--log", "-"},
  };
  // A refusal must come before anything is written: standard output stays empty, although one of
  // the two outputs alone would have been valid, and no file named "-" appears.
  for (const auto& args : refused) {
    ToolRun run;
    run.fArgs = args;
    run.fWorkDir = Dir();
    const ToolResult r = RunTool(run);
    EXPECT_EQ(r.fStatus, 2);
    EXPECT_NE(r.fErr.find("standard output"), std::string::npos) << r.fErr;
    EXPECT_EQ(r.fOut, "");
    EXPECT_FALSE(std::filesystem::exists(Path("-")));
  }
}

// Relative names resolve against the run's work directory, which is the scratch directory, so
// "x.csv", "./x.csv", "sub/../x.csv" and the absolute Path("x.csv") all name one file. That file
// does not exist yet, so the tool cannot find the clash by comparing existing files; it has to
// resolve the names.
TEST_F(OutputsAndSignals, OutputsAreComparedByTheirResolvedNamesWhetherTheyExistOrNot) {
  std::filesystem::create_directory(Path("sub"));
  // The link points back to the scratch directory itself, so "link/x.csv" and "x.csv" meet only if
  // symbolic links are followed; tidying the text of the path would keep them apart.
  std::filesystem::create_directory_symlink(Dir(), Path("link"));
  const std::string input = Fixture("missing-inputs.jsonl");
  const std::vector<std::vector<std::string>> cases = {
      {"classify", input, "--csv", "x.csv", "--pixels-csv", "./x.csv"},
      {"classify", input, "--csv", "x.csv", "--log", Path("x.csv")},
      {"classify", input, "--csv", "sub/../x.csv", "--report", "x.csv"},
      {"classify", input, "--pixels-csv", "link/x.csv", "--csv", "x.csv"},
      {"convert", input,
       "link/../" + std::filesystem::path(Dir()).filename().string() + "/../" +
           std::filesystem::path(Dir()).filename().string() + "/x.jsonl"},
  };
  // The input is a copy in the scratch directory because one case names it as the output too. If
  // the refusal failed, the copy would be overwritten and not the shared fixture, and the
  // comparison at the end of the test would show it.
  WriteFile(Path("in.jsonl"), ReadFile(input));
  for (std::vector<std::string> args : cases) {
    if (args[0] == "convert") args = {"convert", "in.jsonl", "./sub/../in.jsonl"};
    ToolRun run;
    run.fArgs = args;
    run.fWorkDir = Dir();
    const ToolResult r = RunTool(run);
    EXPECT_EQ(r.fStatus, 2) << args[3];
    // Two messages are possible, depending on the clash: two outputs with one name, or an output
    // that is also an input.
    EXPECT_TRUE(r.fErr.find("given for two outputs") != std::string::npos ||
                r.fErr.find("is an input") != std::string::npos)
        << r.fErr;
    EXPECT_FALSE(std::filesystem::exists(Path("x.csv")));
  }
  EXPECT_EQ(ReadFile(Path("in.jsonl")), ReadFile(input));
}

// The command line gives the input only as "-", so no comparison of names can find the clash; the
// tool has to recognise that the file open on standard input is the one the option names. The
// contents are compared after each run, since opening the output with truncation would already
// have emptied the input.
TEST_F(OutputsAndSignals, AnOutputThatIsTheFileOnStandardInputIsRefusedBeforeItIsTouched) {
  WriteFile(Path("in.jsonl"), ReadFile(Fixture("missing-inputs.jsonl")));
  for (const char* option : {"--csv", "--pixels-csv", "--log", "--summary", "--report", "--explain"}) {
    ToolRun run;
    run.fArgs = {"classify", "-", option, "in.jsonl", "-j", "2"};
    run.fStdinFile = Path("in.jsonl");
    run.fWorkDir = Dir();
    const ToolResult r = RunTool(run);
    EXPECT_EQ(r.fStatus, 2) << option;
    EXPECT_NE(r.fErr.find(std::string(option) + ": in.jsonl is standard input"), std::string::npos) << r.fErr;
    EXPECT_EQ(ReadFile(Path("in.jsonl")), ReadFile(Fixture("missing-inputs.jsonl"))) << option;
  }
}

// The expected status follows the shell's convention of 128 plus the signal's number: 130 for
// SIGINT, 143 for SIGTERM, 129 for SIGHUP. All three passes use the same output names, so each one
// writes over the files of the pass before.
TEST_F(OutputsAndSignals, InterruptedClassifyExitsWithTheSignalsStatusAfterWritingWhatItHas) {
  const std::string sample = SampleFile();
  std::vector<std::string> lines;
  for (const std::string& line : Lines(ReadFile(sample)))
    if (!line.empty()) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ToolRun run;
    run.fArgs = {"classify", "-", "-j", "1", "--csv", Path("events.csv"), "--report", Path("report.html")};
    run.fStdinPipe = true;
    RunningTool tool(run);
    // The first event is fed alone and its results awaited before the signal is sent. This order
    // makes sure that the run is under way and has one event classified, so at least one row is
    // expected in the table.
    ASSERT_TRUE(tool.Feed(lines[0] + "\n"));
    ASSERT_TRUE(tool.WaitForOutput("T3 results", 1, 30.0));
    tool.Signal(signal);
    tool.Signal(signal);  // a second one is noted too: it must not kill the run before its outputs are written
    // The result of this Feed is not checked, because the tool may already have stopped reading
    // and closed its end of the pipe.
    tool.Feed(lines[1] + "\n" + lines[2] + "\n");
    tool.CloseInput();
    const ToolResult r = tool.Wait();
    EXPECT_EQ(r.fStatus, 128 + signal) << r.fErr;
    const std::vector<std::string> rows = Lines(ReadFile(Path("events.csv")));
    // How many events get through depends on whether the tool sees the signal before or after it
    // reads the next one: n is 1 or 2, but not 3. An empty table would make the unsigned
    // subtraction wrap to a huge number, which the next check rejects as well.
    const std::size_t n = rows.size() - 1;
    EXPECT_TRUE(n == 1 || n == 2) << n;
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(CsvFields(rows[i]).size(), 19u) << "a whole row";
    EXPECT_NE(r.fErr.find("interrupted (SIG"), std::string::npos) << r.fErr;
    // The number in the message must agree with the rows in the table. The newline is part of the
    // search text, so "after 1 event" cannot match the beginning of a longer wording.
    EXPECT_NE(r.fErr.find(n == 1 ? "after 1 event\n" : "after 2 events\n"), std::string::npos) << r.fErr;
    EXPECT_NE(r.fOut.find("-: " + std::to_string(n) + (n == 1 ? " event" : " events") + " read"), std::string::npos);
    EXPECT_NE(r.fOut.find("T3 Statistics"), std::string::npos);
    EXPECT_NE(ReadFile(Path("report.html")).find("the run was interrupted"), std::string::npos);
  }
}

TEST_F(OutputsAndSignals, InterruptedConvertLeavesNothingTornAndKeepsThePartOnlyWhenAsked) {
  // The input is made in a scratch directory of its own, so that the listing of Dir() shows just
  // what convert leaves behind.
  const ScratchDir inputs;
  ASSERT_EQ(RunTool({"simulate", "-n", "20", "-o", inputs.Path("in.jsonl")}).fStatus, 0);
  const std::vector<std::string> lines = Lines(ReadFile(inputs.Path("in.jsonl")));
  ASSERT_EQ(lines.size(), 20u);
  for (bool keep : {false, true}) {
    // The older file is put back in each pass. Without --keep-partial it must survive unchanged;
    // with it, the events converted so far take its place.
    WriteFile(Path("out.evs"), "an older file of that name\n");
    ToolRun run;
    run.fArgs = {"convert", "-", Path("out.evs")};
    if (keep) run.fArgs.emplace_back("--keep-partial");
    run.fStdinPipe = true;
    RunningTool tool(run);
    // The stream's writer holds events until it has a buffer's worth: feed enough that some reach the file.
    std::string part;
    // Lines are joined until they reach 3 MiB (3 << 20 = 3145728 bytes), but one is always held
    // back: with 20 lines `fed` stops at 19 at the latest. That keeps lines[fed] valid when one
    // more line is sent after the signal.
    std::size_t fed = 0;
    while (part.size() < (std::size_t{3} << 20) && fed + 1 < lines.size()) part += lines[fed++] + "\n";
    ASSERT_TRUE(tool.Feed(part));
    // The signal is sent only after the temporary file has grown to at least one byte, so the
    // interruption falls in the middle of writing and not before it.
    ASSERT_TRUE(WaitForFile(Dir(), ".out.evs.partial-", 1));
    tool.Signal(SIGTERM);
    tool.Feed(lines[fed] + "\n");
    tool.CloseInput();
    const ToolResult r = tool.Wait();
    EXPECT_EQ(r.fStatus, 128 + SIGTERM) << r.fErr;
    EXPECT_EQ(Entries(Dir()), std::vector<std::string>{"out.evs"}) << "no temporary file is left";
    if (!keep) {
      EXPECT_EQ(ReadFile(Path("out.evs")), "an older file of that name\n");
      EXPECT_NE(r.fErr.find(Path("out.evs") + " not written"), std::string::npos) << r.fErr;
      continue;
    }
    // The events converted before the signal, each whole: the file reads back without a damaged event.
    const ToolResult back = RunTool({"convert", Path("out.evs"), Path("back.jsonl")});
    EXPECT_EQ(back.fStatus, 0) << back.fErr;
    const std::vector<std::string> kept = Lines(ReadFile(Path("back.jsonl")));
    // The reader looks at the interrupt while it reads, so it may stop before the last lines fed.
    EXPECT_GE(kept.size(), 1u);
    // The upper bound is fed + 1 because the line sent after the signal may still have been read.
    // Those kept must be the first ones in their original order, which the loop checks text by
    // text.
    EXPECT_LE(kept.size(), fed + 1);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], lines[i]) << i;
    EXPECT_NE(r.fErr.find("holds them"), std::string::npos) << r.fErr;
    std::filesystem::remove(Path("back.jsonl"));
  }
}

// The event count is far too high for the run to finish before the signal. Waiting for 1 MiB in
// the temporary file makes sure that events have really reached the disk, so the pass with
// --keep-partial has something to keep.
TEST_F(OutputsAndSignals, InterruptedSimulateLeavesNoFileUnlessAsked) {
  for (bool keep : {false, true}) {
    ToolRun run;
    run.fArgs = {"simulate", "-n", "100000000", "-o", Path("big.jsonl")};
    if (keep) run.fArgs.emplace_back("--keep-partial");
    RunningTool tool(run);
    ASSERT_TRUE(WaitForFile(Dir(), ".big.jsonl.partial-", std::uintmax_t{1} << 20));
    tool.Signal(SIGINT);
    const ToolResult r = tool.Wait();
    EXPECT_EQ(r.fStatus, 128 + SIGINT) << r.fErr;
    if (!keep) {
      EXPECT_TRUE(Entries(Dir()).empty());
      continue;
    }
    EXPECT_EQ(Entries(Dir()), std::vector<std::string>{"big.jsonl"});
    const std::string kept = ReadFile(Path("big.jsonl"));
    ASSERT_FALSE(kept.empty());
    // A final newline shows that the last line was completed, and the dump that follows shows that
    // the whole file can be read. Both are needed, since a newline says nothing about damage
    // further up.
    EXPECT_EQ(kept.back(), '\n') << "the last event is whole";
    const ToolResult back = RunTool({"dump", Path("big.jsonl")});
    EXPECT_EQ(back.fStatus, 0) << back.fErr.substr(0, 300);
    std::filesystem::remove(Path("big.jsonl"));
  }
  // A finished run gets the permissions of a new file, not those of a private temporary one.
  const mode_t mask = umask(022);
  // umask can be read only by setting it, so the old value is put back at once; the tool started
  // next inherits it from this process. With a mask of 022 the expected mode is 0666 & ~022 =
  // 0644, whereas a file made by mkstemp would have 0600.
  umask(mask);
  ASSERT_EQ(RunTool({"simulate", "-n", "2", "-o", Path("two.evs")}).fStatus, 0);
  struct stat st {};
  ASSERT_EQ(stat(Path("two.evs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// /dev/full accepts being opened and fails each write with ENOSPC, so these runs fail while
// writing and not while opening. Messages are counted and not just searched for, because a failure
// noticed at a write and again at the close, or by several workers, could easily be reported
// twice.
TEST_F(OutputsAndSignals, FailedWritesAreReportedOnceWithTheirReason) {
  const std::string input = Fixture("missing-inputs.jsonl");
  // The log file: a failed write is an error like that of any other output, with workers or without.
  for (const char* jobs : {"1", "3"}) {
    const ToolResult log = RunTool({"classify", input, "-j", jobs, "--log", "/dev/full"});
    EXPECT_EQ(log.fStatus, 2) << "-j " << jobs;
    EXPECT_EQ(Count(log.fErr, "t3: --log: cannot write /dev/full: No space left on device\n"), 1u)
        << "-j " << jobs << ": " << log.fErr;
  }
  const ToolResult report = RunTool({"classify", input, "--report", "/dev/full"});
  EXPECT_EQ(report.fStatus, 2);
  EXPECT_NE(report.fErr.find("--report: cannot write /dev/full: No space left on device"), std::string::npos)
      << report.fErr;
  // The writer names the output once, then where the event came from.
  const ToolResult convert = RunTool({"convert", input, "/dev/full"});
  EXPECT_EQ(convert.fStatus, 2);
  EXPECT_EQ(Count(convert.fErr, "/dev/full"), 1u) << convert.fErr;
  // One newline in the whole of standard error means one line of message, so the output's name and
  // the origin of the event must share that line.
  EXPECT_EQ(Count(convert.fErr, "\n"), 1u) << convert.fErr;

  // A closed pipe: one message and status 2, for every command that writes standard output.
  struct Case {
    std::vector<std::string> fArgs;
  };
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"dump", SampleFile()}, {"geometry"}, {"simulate", "-n", "2000", "-o", "-"}, {"convert", input, "-"}}) {
    ToolRun run;
    run.fArgs = args;
    run.fStdoutClosedPipe = true;
    const ToolResult r = RunTool(run);
    // Status 2 also shows that SIGPIPE did not end the process: a write to a pipe without a reader
    // raises that signal by default, and the tool could then print no message of its own.
    EXPECT_EQ(r.fStatus, 2) << args[0] << ": " << r.fErr;
    EXPECT_EQ(Count(r.fErr, "\n"), 1u) << args[0] << ": " << r.fErr;
    EXPECT_NE(r.fErr.find("Broken pipe"), std::string::npos) << args[0] << ": " << r.fErr;
  }
}

TEST_F(OutputsAndSignals, OutputFormIsChosenByNameUnlessNamedAndAContradictionIsRefused) {
  const std::string input = Fixture("missing-inputs.jsonl");
  EXPECT_EQ(RunTool({"convert", input, Path("same.jsonl")}).fStatus, 0);
  EXPECT_EQ(ReadFile(Path("same.jsonl"))[0], '{') << "a .jsonl name gets JSON Lines";
  EXPECT_EQ(RunTool({"convert", input, Path("other.dat")}).fStatus, 0);
  EXPECT_NE(ReadFile(Path("other.dat"))[0], '{') << "a name that says nothing: the other form";
  // Here the name's ending and the form asked for disagree. The refusal must come before the
  // output is made, so neither name may exist afterwards.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"convert", input, Path("x.jsonl"), "--to", "binary"},
                                             {"convert", input, Path("x.evs"), "--to", "json"},
                                             {"simulate", "-n", "1", "-o", Path("x.evs"), "--format", "json"}}) {
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 2);
    EXPECT_NE(r.fErr.find("is named as"), std::string::npos) << r.fErr;
    EXPECT_FALSE(std::filesystem::exists(Path("x.jsonl")) || std::filesystem::exists(Path("x.evs")));
  }
}

// A file is the same under another spelling of its name and under another name of it (a hard link); each
// naming of it warns once for every naming before it.
TEST_F(OutputsAndSignals, WarnsOfAFileGivenTwiceWithoutFailing) {
  const std::string eye2 = Path("eye2.jsonl");  // events of eye 2
  std::filesystem::copy_file(Fixture("missing-inputs.jsonl"), eye2);
  // The copy has the same bytes but is a separate file, so it must not be reported: files are
  // matched by identity and not by content.
  std::filesystem::copy_file(eye2, Path("copy.jsonl"));
  std::filesystem::create_hard_link(eye2, Path("link.jsonl"));
  struct Case {
    std::vector<std::string> inputs;
    std::size_t warnings;
  };
  // In the last case three names lead to one file. The second naming warns once, the third warns
  // twice as two came before it, and the copy adds nothing: 1 + 2 = 3.
  const std::vector<Case> cases = {
      {{eye2, "./eye2.jsonl"}, 1},
      {{eye2, "link.jsonl"}, 1},
      {{eye2, "copy.jsonl"}, 0},
      {{eye2, "./eye2.jsonl", "link.jsonl", "copy.jsonl"}, 3},
  };
  for (const Case& c : cases) {
    ToolRun run;
    run.fArgs = {"classify"};
    run.fArgs.insert(run.fArgs.end(), c.inputs.begin(), c.inputs.end());
    run.fArgs.insert(run.fArgs.end(), {"--eye", "2", "--quiet"});
    run.fWorkDir = std::filesystem::path(eye2).parent_path();
    const ToolResult r = RunTool(run);
    EXPECT_EQ(r.fStatus, 0) << r.fErr;
    EXPECT_EQ(Count(r.fErr, "is given twice; its events are classified twice"), c.warnings) << r.fErr;
  }
}

// One warning per file at its end, counting its events by eye; results and status as without it, in one process
// and with workers (each worker counts its parts' events, the parent adds them up for the file).
TEST_F(OutputsAndSignals, WarnsOnceOfAFilesEventsOfAnotherEyeThanTheConfiguredOne) {
  // The eye's number serves as the seed too, so the files are reproducible and come from different
  // seeds. The lambda returns the file's text for joining below, which is why it uses EXPECT_EQ:
  // ASSERT_EQ returns without a value and would not compile here.
  const auto simulate = [this](const std::string& name, const char* eye, const char* n) {
    EXPECT_EQ(RunTool({"simulate", "-n", n, "--eye", eye, "--seed", eye, "-o", Path(name)}).fStatus, 0);
    return ReadFile(Path(name));
  };
  const std::string eye1 = simulate("eye1.jsonl", "1", "3");
  const std::string eye2 = simulate("eye2.jsonl", "2", "1");
  const std::string eye5 = simulate("eye5.jsonl", "5", "2");
  WriteFile(Path("mixed.jsonl"), eye1 + eye5);         // the eye-5 events after the configured eye's
  WriteFile(Path("three.jsonl"), eye5 + eye1 + eye2);  // and another eye at the end
  struct Case {
    std::vector<std::string> fArgs;
    std::string fWarning;  // empty: none
  };
  const std::string tail = ", but the configured eye is ";
  // In the third file eye 5 comes first and eye 2 last, yet the warning lists eye 2 before eye 5,
  // so the list is ordered by number and not by appearance. Its count is 2 + 1 = 3 of 6 events.
  // The advice to use another --eye is expected only where all events of the file share one eye.
  const std::vector<Case> cases = {
      {{"eye1.jsonl", "--eye", "1"}, ""},
      {{"eye5.jsonl", "--eye", "5"}, ""},
      {{"eye1.jsonl", "--eye", "2"},
       "t3: warning: eye1.jsonl: all 3 events are of eye 1" + tail + "2 (--eye 2); use --eye 1 for this file\n"},
      {{"eye2.jsonl", "--eye", "3"},
       "t3: warning: eye2.jsonl: its one event is of eye 2" + tail + "3 (--eye 3); use --eye 2 for this file\n"},
      {{"eye5.jsonl"},
       "t3: warning: eye5.jsonl: all 2 events are of eye 5" + tail +
           "1 (the default, no --eye given); use --eye 5 for this file\n"},
      {{"mixed.jsonl", "--eye", "1"}, "t3: warning: mixed.jsonl: 2 of 5 events are of eye 5" + tail + "1 (--eye 1)\n"},
      {{"mixed.jsonl", "--eye", "5"}, "t3: warning: mixed.jsonl: 3 of 5 events are of eye 1" + tail + "5 (--eye 5)\n"},
      {{"three.jsonl"},
       "t3: warning: three.jsonl: 3 of 6 events are of eyes 2 (1 event) and 5 (2 events)" + tail +
           "1 (the default, no --eye given)\n"},
  };
  for (const Case& c : cases) {
    const std::string what = c.fArgs.front() + (c.fArgs.size() > 1 ? " --eye " + c.fArgs.back() : "");
    std::vector<std::string> base = {"classify", "--quiet"};
    base.insert(base.end(), c.fArgs.begin(), c.fArgs.end());
    ToolRun run;
    run.fWorkDir = Dir();
    run.fArgs = base;
    run.fArgs.insert(run.fArgs.end(), {"-j", "1", "--csv", "one.csv"});
    const ToolResult one = RunTool(run);
    EXPECT_EQ(one.fStatus, 0) << what << ": " << one.fErr;
    // Every "warning:" is counted, so a second warning of another kind fails the case as well.
    EXPECT_EQ(Count(one.fErr, "warning:"), c.fWarning.empty() ? 0u : 1u) << what << ": " << one.fErr;
    if (!c.fWarning.empty()) {
      EXPECT_NE(one.fErr.find(c.fWarning), std::string::npos) << what << ": " << one.fErr;
    }
    // Parts of two events or fewer: a file's events lie in several parts of different workers.
    run.fArgs = base;
    run.fArgs.insert(run.fArgs.end(), {"-j", "2", "--part-size", "1", "--csv", "jobs.csv"});
    const ToolResult jobs = RunTool(run);
    EXPECT_EQ(jobs.fStatus, one.fStatus) << what;
    // Standard error is compared whole, so a warning repeated by each worker, or with the counts
    // of one part only, would show. The two runs write to different names, so this holds only as
    // long as a quiet run does not print the name of its output.
    EXPECT_EQ(jobs.fErr, one.fErr) << what;
    EXPECT_EQ(ReadFile(Path("jobs.csv")), ReadFile(Path("one.csv"))) << what;
  }
}

TEST_F(OutputsAndSignals, ClassifyHelpStatesTheUnitsAndMarksOfTheColumns) {
  const std::string help = RunTool({"classify", "--help"}).fOut;
  // The texts are matched literally. One of them contains a line break, so wrapping that paragraph
  // of the help differently breaks the test even if the words stay the same.
  for (const char* text :
       {"sdp_theta, sdp_phi, sdp_phi_ground, azimuth_at_ground radians", "not wrapped into (-pi, pi]",
        "azimuth0 and the pixels' azimuth, elevation degrees", "time_at_ground, time0, t1, tpulse nanoseconds",
        "total_signal, integral, peak FADC counts", "tpulse -1 with integral, peak and\nsign_ov_sigm 0",
        "an event without a plane has 0 in its plane columns", "128 + signal when interrupted"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  const std::string simulate = RunTool({"simulate", "--help"}).fOut;
  EXPECT_NE(simulate.find("(default 0)"), std::string::npos) << "the default resolution";
}

TEST_F(OutputsAndSignals, SelectRerunsAPartOfAFileWithTheSameRows) {
  const std::string sample = SampleFile();
  // Returns the table's rows without the header, so that position i in an unfiltered run is the
  // event with index i. The check for an empty list comes first because erasing begin() of an
  // empty vector is undefined. Status 0 is expected even when the selection matches no event.
  const auto rows = [&](const std::vector<std::string>& select) {
    std::vector<std::string> args = {"classify", sample, "--quiet", "--csv", "-"};
    args.insert(args.end(), select.begin(), select.end());
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 0) << r.fErr;
    std::vector<std::string> lines = Lines(r.fOut);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  };
  const std::vector<std::string> all = rows({});
  ASSERT_EQ(all.size(), 6u);
  struct Case {
    std::vector<std::string> fSelect;
    std::vector<std::size_t> fIndexes;  // rows of the whole run expected
  };
  // Ranges include both ends, and a comma joins alternatives within one option. Repeated options
  // narrow each other: index=0-3 gives rows 0 to 3 and class=noise gives 3 and 4, so together only
  // row 3 is left. The class may be written in several ways, and "noise", "kNoise" and "8" select
  // the same rows.
  const std::vector<Case> cases = {
      {{"--select", "index=1-2"}, {1, 2}},
      {{"--select", "index=4-"}, {4, 5}},
      {{"--select", "index=0,5"}, {0, 5}},
      {{"--select", "event=8,90"}, {1, 3}},
      {{"--select", "event=30-200"}, {2, 3, 4}},
      {{"--select", "class=noise"}, {3, 4}},
      {{"--select", "class=Empty,Muon"}, {0, 5}},
      {{"--select", "class=kNoise"}, {3, 4}},
      {{"--select", "class=muons,EMPTY"}, {0, 5}},
      {{"--select", "class=8"}, {3, 4}},
      {{"--select", "index=0-3", "--select", "event=32-400"}, {2, 3}},
      {{"--select", "index=0-3", "--select", "class=noise"}, {3}},
      {{"--select", "event=1000"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (std::size_t i : c.fIndexes) expected.push_back(all[i]);
    EXPECT_EQ(rows(c.fSelect), expected) << c.fSelect.back();
  }
  // The bad values cover a negative index, a range that runs backwards, a number that is none, an
  // unknown class, an unknown key and an empty list.
  for (const char* bad : {"index=-1", "index=5-3", "event=x", "class=nothing", "kind=muon", "index="}) {
    const ToolResult r = RunTool({"classify", sample, "--select", bad, "--csv", Path("never.csv")});
    EXPECT_EQ(r.fStatus, 2) << bad;
    EXPECT_NE(r.fErr.find("--select"), std::string::npos) << r.fErr;
    EXPECT_FALSE(std::filesystem::exists(Path("never.csv"))) << "refused before any output is made";
  }
  // A name that is no class is refused with the names there are.
  const ToolResult refused = RunTool({"classify", sample, "--select", "class=horizontal"});
  EXPECT_NE(refused.fErr.find("\n  12  horizontal_shower, kHorizontalShower, Horizontal Shower"), std::string::npos)
      << refused.fErr;
}

TEST_F(OutputsAndSignals, TruthWithoutAKindIsKeptAndCountsAsNoTruth) {
  std::string line = Lines(ReadFile(Fixture("missing-inputs.jsonl")))[0];
  ASSERT_EQ(line.back(), '}');
  // The member is inserted just before the closing brace that the assertion above has checked, so
  // the line stays one valid JSON object with the truth as its last member. The truth has a
  // description but no kind.
  line.insert(line.size() - 1, R"(,"truth":{"description":"drawn by hand"})");
  WriteFile(Path("hand.jsonl"), line + "\n");
  // Kept through both forms, byte for byte.
  ASSERT_EQ(RunTool({"convert", Path("hand.jsonl"), Path("hand.evs")}).fStatus, 0);
  const ToolResult back = RunTool({"convert", Path("hand.evs"), Path("back.jsonl")});
  ASSERT_EQ(back.fStatus, 0) << back.fErr;
  EXPECT_EQ(ReadFile(Path("back.jsonl")), ReadFile(Path("hand.jsonl")));
  // Classified, with an empty truth column and no confusion table (no event has a kind).
  const ToolResult r = RunTool({"classify", Path("hand.jsonl"), "--eye", "2", "--csv", Path("e.csv")});
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  const std::vector<std::string> rows = Lines(ReadFile(Path("e.csv")));
  ASSERT_EQ(rows.size(), 2u);
  // The truth is the last column of the table, so back() picks it out without depending on the
  // number of columns before it.
  EXPECT_EQ(CsvFields(rows[1]).back(), "");
  EXPECT_EQ(r.fOut.find("truth kind"), std::string::npos) << r.fOut;
}

TEST_F(OutputsAndSignals, JsonLinesFileThatStartsWithAByteOrderMarkIsRead) {
  const std::string plain = ReadFile(Fixture("missing-inputs.jsonl"));
  // These three bytes are the byte order mark in UTF-8. The reader must skip them as content and
  // still count them in positions: the event found at byte 4303 below would be at 4300 in the
  // plain file.
  WriteFile(Path("bom.jsonl"), "\xEF\xBB\xBF" + plain);
  const ToolResult r = RunTool({"convert", Path("bom.jsonl"), Path("out.jsonl")});
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  ASSERT_EQ(RunTool({"convert", Fixture("missing-inputs.jsonl"), Path("plain.jsonl")}).fStatus, 0);
  EXPECT_EQ(ReadFile(Path("out.jsonl")), ReadFile(Path("plain.jsonl"))) << "the same events; no mark written";
  const ToolResult dump = RunTool({"dump", Path("bom.jsonl"), "--index", "1"});
  EXPECT_NE(dump.fOut.find("index 1 (line 2) at byte 4303:"), std::string::npos)
      << "offsets in the file, mark included";
}

}  // namespace
}  // namespace eyet3::test
