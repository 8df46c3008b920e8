/// @file ExplainOption.cc
/// @brief `t3 classify --explain FILE.jsonl`: the explanation of every classified event, one JSON object a line.

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "t3/DataOnStandardOutput.h"
#include "t3/ExplainCommand.h"
#include "t3/ExplanationJson.h"
#include "t3/FileChecks.h"
#include "Run/OutputFile.h"
#include "Run/RowRenumber.h"
#include "Run/ShardRecord.h"
#include "t3/ToolRecorder.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

// Writes one JSON line per event in either of two ways. OnEvent writes straight to the file; in a
// split run Record appends lines to a byte string, and Take renumbers such lines and writes them.
// OnFinish then closes the file and commits it.
class ExplainObserver : public ClassifyObserver {
 public:
  ExplainObserver(std::string path, FILE* file, std::unique_ptr<OutputFile> output)
      : fPath(std::move(path)), fFile(file), fOutput(std::move(output)) {}
  // Closes the file when OnFinish has not done so; OnFinish sets the pointer to null, which
  // prevents a second close.
  ~ExplainObserver() override {
    if (fFile) std::fclose(fFile);
  }
  ExplainObserver(const ExplainObserver&) = delete;
  ExplainObserver& operator=(const ExplainObserver&) = delete;

  // Has to run before OnEvent or Record, which both use the recorder without a check for null.
  void OnStart(EyeEventClassifier& classifier) override { fRecorder = &ListenToClassifier(classifier); }

  // The explanation comes from the recorder, not from the event passed in, so the call belongs
  // between this event's classification and the next.
  bool OnEvent(const std::string& file, uint64_t index, const TEyeEvent&, const EyeEventClassifier&) override {
    const std::string line = ExplanationJson(fRecorder->Get(), {file, index}) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), fFile) == line.size()) return true;
    fError = Failure(errno);
    return false;
  }

  bool OnFinish(const ClassifyTotals&) override {
    const int flushed = std::fflush(fFile);
    // The stream's error flag also tells of a write that failed earlier, even when the last flush
    // succeeds.
    const int failed = std::ferror(fFile);
    // Saved here because fclose may overwrite errno.
    const int savedErrno = errno;
    const int closed = std::fclose(fFile);
    fFile = nullptr;
    if (flushed == 0 && failed == 0 && closed == 0) {
      std::string error;
      // The output is committed only after a clean flush and close; on standard output there is
      // nothing to commit.
      if (!fOutput || fOutput->Commit(error)) return true;
      fError = "--explain: " + error;
      return false;
    }
    fError = Failure(savedErrno != 0 ? savedErrno : errno);
    if (fOutput) fOutput->Abandon();
    return false;
  }

  std::string Error() const override { return fError; }

  bool Splits() const override { return true; }
  bool ExplainsEvery() const override { return true; }

  // Touches no file: the line goes to the caller's buffer, ended by the newline at which Take
  // splits.
  bool Record(const std::string& file, uint64_t index, const TEyeEvent&, const EyeEventClassifier&,
              std::string& bytes) override {
    bytes += ExplanationJson(fRecorder->Get(), {file, index});
    bytes += '\n';
    return true;
  }

  bool Take(const std::string&, uint64_t indexBase, const std::string& bytes) override {
    std::string line;
    for (std::size_t at = 0; at < bytes.size();) {
      // JSON escapes newlines inside strings, so a raw one can only end an object. For "A\nB\n"
      // the first pass takes "A" and moves to 2, the second takes "B" and moves to 4, the size,
      // which ends the loop.
      const std::size_t end = bytes.find('\n', at);
      // Without a last newline, end is npos and the oversized count is cut to what remains.
      line.assign(bytes, at, end - at);
      at = end == std::string::npos ? bytes.size() : end + 1;
      if (!RenumberExplanation(line, indexBase)) {
        fError = "--explain: a worker's explanation has no index";
        return false;
      }
      line += '\n';
      if (std::fwrite(line.data(), 1, line.size(), fFile) != line.size()) {
        fError = Failure(errno);
        return false;
      }
    }
    return true;
  }

 private:
  // An error of 0 leaves out the reason instead of printing the text for success.
  std::string Failure(int error) const {
    return "--explain: cannot write " + fPath + (error != 0 ? std::string(": ") + std::strerror(error) : "");
  }

  std::string fPath;
  FILE* fFile;
  std::unique_ptr<OutputFile> fOutput;  // null on standard output
  const explain::ExplanationRecorder* fRecorder = nullptr;
  std::string fError;
};

/// The explanations written to `path` ("-": standard output; a file under its temporary name until the run's
/// end); null with `error` set, naming `option`, when it cannot be made.
std::unique_ptr<ClassifyObserver> ExplainTo(const std::string& path, const char* option, std::string& error) {
  std::unique_ptr<OutputFile> output;
  if (path != "-") {
    output = std::make_unique<OutputFile>(path);
    if (!output->Begin(error)) {
      error = std::string(option) + ": " + error;
      return nullptr;
    }
  }
  // "-" is standard output (ClassifyCommand has moved the reports aside).
  const int out = path == "-" ? fcntl(DataOutputDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
  FILE* file = path == "-" ? (out >= 0 ? fdopen(out, "w") : nullptr) : std::fopen(output->WritePath().c_str(), "w");
  if (!file) {
    error = std::string(option) + ": cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<ExplainObserver>(path, file, std::move(output));
}

}  // namespace

void AddExplainOption(ClassifyCommand& classify) {
  // Shared with the lambda below, because the parser fills the string after this function has
  // returned.
  auto path = std::make_shared<std::string>();
  CLI::App& app = classify.App();
  app.add_option("--explain", *path, "Write the explanation of every event to this file, one JSON object a line")
      ->type_name("OUT.jsonl");
  // Null with no error set means the option was not given.
  classify.AddObserverMaker([path](std::string& error) -> std::unique_ptr<ClassifyObserver> {
    if (path->empty()) return nullptr;
    // ClassifyCommand has checked it against the inputs and the other outputs before any file was made.
    return ExplainTo(*path, "--explain", error);
  });
  auto keep = std::make_shared<bool>(false);
  app.add_flag("--shard-explain", *keep, "Keep the explanations of the shard's events for t3 merge --explain")
      ->needs("--shard");
  // The shard folder is looked up when the maker runs, not here, where the command line is not
  // parsed yet.
  classify.AddObserverMaker([keep, &app](std::string& error) -> std::unique_ptr<ClassifyObserver> {
    if (!*keep) return nullptr;
    return ExplainTo(app.get_option("--shard-dir")->as<std::string>() + "/" + kShardExplanationsFile, "--shard-explain",
                     error);
  });
}

}  // namespace eyet3::tool
