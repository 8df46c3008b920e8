#pragma once
/// @file ToolRunner.h
/// @brief Runs the built t3 program and collects what it wrote and its exit status.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace eyet3::test {

/// What one run of the tool left behind.
struct ToolResult {
  int fStatus = -1;  ///< exit status; 128 + signal number when it was killed
  std::string fOut;  ///< standard output
  std::string fErr;  ///< standard error
};

/// How to start the tool.
struct ToolRun {
  std::vector<std::string> fArgs;  ///< arguments after the program name
  std::string fStdinFile;          ///< file given as standard input (empty: /dev/null)
  bool fStdoutClosedPipe = false;  ///< standard output is a pipe whose reading end is closed
  bool fFd3ClosedPipe = false;     ///< descriptor 3 is a pipe whose reading end is closed (/dev/fd/3)
  bool fStdinPipe = false;         ///< standard input is a pipe the test feeds (RunningTool only)
  std::string fWorkDir;            ///< working directory of the tool (empty: the test's own)
};

/// Path of the built tool.
std::string ToolPath();
/// Directory of the tool's test fixtures (tests/data).
std::string DataDir();
/// A fresh, empty directory for one test's files.
std::string TempDir();

/// A fresh, empty directory (TempDir) that is removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir() : fDir(TempDir()) {}
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Dir() const { return fDir; }
  /// The path of a file in the directory.
  std::string Path(const std::string& name) const { return fDir + "/" + name; }

 private:
  std::string fDir;
};

/// Base of the tests that write files: each test gets a ScratchDir of its own.
class ToolTest : public ::testing::Test {
 protected:
  const std::string& Dir() const { return fScratch.Dir(); }
  std::string Path(const std::string& name) const { return fScratch.Path(name); }

 private:
  ScratchDir fScratch;
};

/// A started run of the tool, which the test may feed and signal.
class RunningTool {
 public:
  explicit RunningTool(const ToolRun& run);
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  /// Writes bytes to the tool's standard input (with fStdinPipe); false when the tool stopped reading first.
  bool Feed(const std::string& bytes);
  /// Closes the tool's standard input.
  void CloseInput();
  /// Waits until standard output holds `needle` at least `count` times; false after `seconds`.
  bool WaitForOutput(const std::string& needle, std::size_t count, double seconds);
  /// What the tool has written to standard error so far.
  std::string ErrorSoFar() const;
  /// Sends a signal.
  void Signal(int signal);
  /// Process id of the tool.
  int Pid() const { return fPid; }
  /// Waits for the end and collects the outputs.
  ToolResult Wait();

 private:
  std::string fDir;
  int fPid = -1;
  int fStdin = -1;
  bool fDone = false;
};

/// Runs the tool to its end.
ToolResult RunTool(const ToolRun& run);
/// Runs the tool with these arguments, standard input /dev/null.
ToolResult RunTool(const std::vector<std::string>& args);

/// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
/// Writes a file.
void WriteFile(const std::string& path, const std::string& content);
/// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
/// The fields of one CSV line (quoted fields unquoted).
std::vector<std::string> CsvFields(const std::string& line);
/// Number of times `needle` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& needle);

}  // namespace eyet3::test
