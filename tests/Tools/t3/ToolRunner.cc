/*
 * Runs the built tool as a child process and gathers its output for the tests to check. The
 * RunningTool constructor makes a temporary directory and forks; the child ties its standard
 * streams to files there or to pipes, then becomes the tool. Until Wait, a test may feed it,
 * signal it or poll its output file; Wait reaps the process, reads the files back and removes the
 * directory. Because output goes to files, a talkative tool does not block on a test that is not
 * reading.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace eyet3::test {

std::string ToolPath() { return T3_TOOL_PATH; }

std::string DataDir() { return std::string(T3_SOURCE_DATA_DIR); }

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so this string becomes the
  // path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/t3tool-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;  // what cannot be removed stays; a test's result does not depend on it
  std::filesystem::remove_all(fDir, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

RunningTool::RunningTool(const ToolRun& run) : fDir(TempDir()) {
  const std::string outPath = fDir + "/stdout", errPath = fDir + "/stderr";
  int stdinPipe[2] = {-1, -1}, stdoutPipe[2] = {-1, -1}, fd3Pipe[2] = {-1, -1};
  if (run.fStdinPipe && pipe(stdinPipe) != 0) throw std::runtime_error("pipe failed");
  if (run.fStdoutClosedPipe && pipe(stdoutPipe) != 0) throw std::runtime_error("pipe failed");
  if (run.fFd3ClosedPipe && pipe(fd3Pipe) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> args{ToolPath()};
  args.insert(args.end(), run.fArgs.begin(), run.fArgs.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A feed to a tool that has ended must fail, not kill the test.
  signal(SIGPIPE, SIG_IGN);
  fPid = fork();
  if (fPid < 0) throw std::runtime_error("fork failed");
  if (fPid == 0) {
    const int in =
        run.fStdinPipe ? stdinPipe[0] : open(run.fStdinFile.empty() ? "/dev/null" : run.fStdinFile.c_str(), O_RDONLY);
    const int out = run.fStdoutClosedPipe ? stdoutPipe[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Descriptor 3 comes last because a pipe end copied to 0 or 1 above may itself have number 3.
    if (run.fFd3ClosedPipe) dup2(fd3Pipe[1], 3);
    // Only the tool's own ends stay open: a reading end left here would keep its pipe alive.
    for (int fd : {stdinPipe[0], stdinPipe[1], stdoutPipe[0], stdoutPipe[1], fd3Pipe[0], fd3Pipe[1]}) {
      // Unused pipes are -1, and 0 to 2 are already the tool's streams.
      if (fd > 2 && !(run.fFd3ClosedPipe && fd == 3)) close(fd);
    }
    signal(SIGPIPE, SIG_DFL);
    // Both _exit codes reach the test as fStatus: 126 for the working directory, 127 for a tool
    // that did not start. A relative fStdinFile was opened before this, from the test's own
    // directory.
    if (!run.fWorkDir.empty() && chdir(run.fWorkDir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The reading ends of the output pipes close in the parent: a write by the tool meets a closed pipe.
  for (int fd : {stdinPipe[0], stdoutPipe[0], stdoutPipe[1], fd3Pipe[0], fd3Pipe[1]}) {
    if (fd >= 0) close(fd);
  }
  fStdin = stdinPipe[1];
}

RunningTool::~RunningTool() {
  // Once Wait has reaped the process, its id may belong to another one and must not be killed.
  if (!fDone) {
    kill(fPid, SIGKILL);
    Wait();
  }
}

bool RunningTool::Feed(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fStdin, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void RunningTool::CloseInput() {
  if (fStdin >= 0) close(fStdin);
  fStdin = -1;
}

bool RunningTool::WaitForOutput(const std::string& needle, std::size_t count, double seconds) {
  // Only the sleeps are counted, so one second means about 200 checks and may last longer.
  for (double waited = 0; waited < seconds; waited += 0.005) {
    if (Count(ReadFile(fDir + "/stdout"), needle) >= count) return true;
    usleep(5000);
  }
  return false;
}

std::string RunningTool::ErrorSoFar() const { return ReadFile(fDir + "/stderr"); }

void RunningTool::Signal(int signal) { kill(fPid, signal); }

ToolResult RunningTool::Wait() {
  // A tool that reads to the end of its input would never finish while this end is open, and
  // waitpid would hang.
  CloseInput();
  int wstatus = 0;
  waitpid(fPid, &wstatus, 0);
  fDone = true;
  ToolResult result;
  result.fStatus = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.fOut = ReadFile(fDir + "/stdout");
  result.fErr = ReadFile(fDir + "/stderr");
  std::remove((fDir + "/stdout").c_str());
  std::remove((fDir + "/stderr").c_str());
  rmdir(fDir.c_str());
  return result;
}

ToolResult RunTool(const ToolRun& run) { return RunningTool(run).Wait(); }

ToolResult RunTool(const std::vector<std::string>& args) {
  ToolRun run;
  run.fArgs = args;
  return RunTool(run);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> CsvFields(const std::string& line) {
  // Starting with one field makes an empty line give one empty field. The line a,"b,""c""", gives
  // three: a, then b,"c" and an empty one after the last comma.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // Matches do not overlap: "aa" occurs once in "aaa". The needle must not be empty, or the search
  // would not advance.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace eyet3::test
