/// @file OutputFilesTest.cc
/// @brief The outputs of `t3 classify`: under their names only when whole, the leftovers of killed runs
/// removed, names that are not UTF-8 written as U+FFFD.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DamagedFiles.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

using OutputFiles = ToolTest;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

/// Runs a shell command line (for limits and redirections the runner does not make); its exit status.
int Shell(const std::string& line) {
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs a shell command line with its standard output read here (a pipe, past any file size limit).
ToolResult ShellOutput(const std::string& line) {
  ToolResult r;
  FILE* out = popen(line.c_str(), "r");
  if (!out) return r;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) r.fOut.append(buffer, n);
  const int status = pclose(out);
  r.fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TEST_F(OutputFiles, AnInputNameThatIsNotUtf8IsWrittenAsReplacementCharacters) {
  const std::string name = Path("l1\xff.jsonl");
  WriteFile(name, ReadFile(DataDir() + "/t3/missing-inputs.jsonl"));
  const ToolResult r = RunTool({"classify", name, "--summary", Path("l1.json"), "--explain", Path("l1.explain.jsonl"),
                                "--report", Path("l1.html")});
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  const nlohmann::json summary = nlohmann::json::parse(ReadFile(Path("l1.json")), nullptr, false);
  ASSERT_FALSE(summary.is_discarded());
  EXPECT_EQ(summary["inputs"][0]["path"], Path("l1\xEF\xBF\xBD.jsonl"));
  EXPECT_EQ(Entries(Dir()), (std::vector<std::string>{"l1.explain.jsonl", "l1.html", "l1.json", "l1\xff.jsonl"}))
      << "no temporary file is left";
}

TEST_F(OutputFiles, AFailedWriteLeavesTheOutputsNameAsItWas) {
  // A file size limit makes the writes past it fail (EFBIG) as a full disk would.
  const std::string input = SampleFile();
  for (const char* option : {"--csv", "--pixels-csv", "--explain", "--report", "--summary", "--log"}) {
    SCOPED_TRACE(option);
    const std::string out = Path("out");
    WriteFile(out, "an older file of that name\n");
    // Files may not grow past 512 bytes; standard error comes here through a pipe.
    const ToolResult r = ShellOutput("trap '' XFSZ; ulimit -f 1; exec " + Quoted(ToolPath()) + " classify " +
                                     Quoted(input) + " " + option + " " + Quoted(out) + " 2>&1 >/dev/null");
    EXPECT_EQ(r.fStatus, 2) << r.fOut;
    EXPECT_NE(r.fOut.find(": cannot write " + out + ": File too large"), std::string::npos) << r.fOut;
    EXPECT_EQ(ReadFile(out), "an older file of that name\n");
    EXPECT_EQ(Entries(Dir()), std::vector<std::string>{"out"}) << "no temporary file is left";
  }
}

TEST_F(OutputFiles, AReplacedFileKeepsItsPermissions) {
  WriteFile(Path("events.csv"), "an older file of that name\n");
  ASSERT_EQ(chmod(Path("events.csv").c_str(), 0640), 0);
  ASSERT_EQ(RunTool({"classify", DataDir() + "/t3/missing-inputs.jsonl", "--csv", Path("events.csv")}).fStatus, 0);
  struct stat st {};
  ASSERT_EQ(stat(Path("events.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(Path("events.csv")).rfind("file,index,event,eye,class,", 0), 0u);
}

TEST_F(OutputFiles, SpecialFilesAreWrittenInPlace) {
  // /dev/stdout that is a regular file: the descriptor's file gets the table, no rename goes past it.
  const std::string input = DataDir() + "/t3/missing-inputs.jsonl";
  ASSERT_EQ(Shell(Quoted(ToolPath()) + " classify " + Quoted(input) + " --csv /dev/stdout --quiet >" +
                  Quoted(Path("out")) + " 2>/dev/null </dev/null"),
            0);
  EXPECT_EQ(ReadFile(Path("out")).rfind("file,index,event,eye,class,", 0), 0u) << ReadFile(Path("out"));
  // A FIFO is written as it is read.
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(Shell("cat " + Quoted(fifo) + " >" + Quoted(Path("read")) + " & " + Quoted(ToolPath()) + " classify " +
                  Quoted(input) + " --csv " + Quoted(fifo) + " >/dev/null 2>&1; s=$?; wait; exit $s"),
            0);
  EXPECT_EQ(Lines(ReadFile(Path("read"))).size(), 4u) << "the header and one row per event";
  EXPECT_EQ(Entries(Dir()), (std::vector<std::string>{"fifo", "out", "read"}));
}

TEST_F(OutputFiles, TheTemporaryFilesOfAKilledRunAreRemovedByTheNextRunAndByClean) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(ReadFile(SampleFile())))
    if (!line.empty()) lines.push_back(line);
  {
    ToolRun run;
    run.fArgs = {"classify", "-", "-j", "1", "--csv", Path("events.csv"), "--explain", Path("why.jsonl")};
    run.fStdinPipe = true;
    RunningTool tool(run);
    ASSERT_TRUE(tool.Feed(lines[0] + "\n"));
    ASSERT_TRUE(tool.WaitForOutput("T3 results", 1, 30.0));
    tool.Signal(SIGKILL);
    tool.CloseInput();
    EXPECT_EQ(tool.Wait().fStatus, 128 + SIGKILL);
  }
  std::vector<std::string> left = Entries(Dir());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].rfind(".events.csv.partial-", 0), 0u) << left[0];
  EXPECT_EQ(left[1].rfind(".why.jsonl.partial-", 0), 0u) << left[1];

  // The next run over one of the outputs removes that output's leftovers, and names them.
  const std::string input = DataDir() + "/t3/missing-inputs.jsonl";
  const ToolResult again = RunTool({"classify", input, "--csv", Path("events.csv")});
  EXPECT_EQ(again.fStatus, 0) << again.fErr;
  EXPECT_NE(again.fErr.find("t3: removed " + Path(left[0]) + ", left by a run of " + Path("events.csv")),
            std::string::npos)
      << again.fErr;
  EXPECT_EQ(Entries(Dir()), (std::vector<std::string>{left[1], "events.csv"}));

  // clean takes every leftover no running process holds, and nothing else.
  const std::string held = Path(".held.csv.partial-AbC123");
  WriteFile(held, "being written\n");
  const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  for (const char* other : {"x.partial-abcdef", ".x.partial-abcde", ".partial-abcdef", ".x.partial-abc-ef"})
    WriteFile(Path(other), "not a leftover\n");
  const ToolResult clean = RunTool({"clean", Dir()});
  close(fd);
  EXPECT_EQ(clean.fStatus, 0) << clean.fErr;
  EXPECT_EQ(clean.fOut, "removed " + Path(left[1]) + "\n");
  EXPECT_EQ(Entries(Dir()),
            (std::vector<std::string>{".held.csv.partial-AbC123", ".partial-abcdef", ".x.partial-abc-ef",
                                      ".x.partial-abcde", "events.csv", "x.partial-abcdef"}));
  EXPECT_EQ(RunTool({"clean", Path("missing")}).fStatus, 2);
}

}  // namespace
}  // namespace eyet3::test
