/*
 * Runs the helper program as a separate process, because the table it checks is printed only when
 * that process ends. RunHelper captures the standard output, Exists reads back the log file, and
 * both are matched against one expected table. LogPath gives each test its own file, which the
 * tests that create one remove at their end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Runs the helper program and gives back its standard output.
std::string RunHelper(int events, const std::string& logfile) {
  // Standard error is dropped, so the logger's lines can't mix with the table in the captured
  // text.
  const std::string command =
      std::string(CLASSIFIER_AT_EXIT) + " " + std::to_string(events) + " '" + logfile + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // The pipe is read to its end first; status 0 then means that the helper returned 0 from main,
  // so a usage error fails the test.
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

bool Exists(const std::string& path, std::string* content = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (content) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    *content = s.str();
  }
  return true;
}

// The process number keeps test processes running at the same time from sharing a file.
std::string LogPath(const char* name) {
  return testing::TempDir() + "atexit_" + std::to_string(::getpid()) + "_" + name;
}

// Used with regex_match, so the text must be exactly one table with nothing before or after it.
// The two times differ from run to run and are matched only as six digits, dots or blanks.
const std::regex kTableOfThreeEmpty(
    "\\*{12} T3 Statistics \\*{13}\n"
    "\\*        Large Event       0           \\*\n"
    "\\*              Muons       0           \\*\n"
    "\\*              Noise       0           \\*\n"
    "\\*              Empty       3           \\*\n"
    "\\*         Long Muons       0           \\*\n"
    "\\*     Muon and noise       0           \\*\n"
    "\\*      Close showers       0           \\*\n"
    "\\* Horizontal Showers       0           \\*\n"
    "\\*  Shower candidates       0           \\*\n"
    "\\*       Unclassified       0           \\*\n"
    "\\*                                      \\*\n"
    "\\*              Total       3           \\*\n"
    "\\*                                      \\*\n"
    "\\* <Real time> \\[msec\\]  [ 0-9.]{6}           \\*\n"
    "\\* <CPU time>  \\[msec\\]  [ 0-9.]{6}           \\*\n"
    "\\*{40}\n");

TEST(ClassifierAtExit, StatisticsGoToStandardOutputAndTheLogFile) {
  const std::string log = LogPath("events.log");
  const std::string out = RunHelper(3, log);
  EXPECT_TRUE(std::regex_match(out, kTableOfThreeEmpty)) << out;
  std::string content;
  ASSERT_TRUE(Exists(log, &content));
  // Empty events are not reported at log level 1: the file holds the table alone.
  EXPECT_TRUE(std::regex_match(content, kTableOfThreeEmpty)) << content;
  std::remove(log.c_str());
}

TEST(ClassifierAtExit, NoEventNoTable) {
  const std::string log = LogPath("none.log");
  EXPECT_EQ(RunHelper(0, log), "");
  // The starting value shows that an empty result really came from reading the file.
  std::string content = "unread";
  ASSERT_TRUE(Exists(log, &content));  // opened (and truncated) all the same
  EXPECT_EQ(content, "");
  std::remove(log.c_str());
}

TEST(ClassifierAtExit, UnwritableLogFileLeavesStandardOutputOnly) {
  EXPECT_TRUE(std::regex_match(RunHelper(3, "/nonexistent-directory/t3.log"), kTableOfThreeEmpty));
}

}  // namespace
