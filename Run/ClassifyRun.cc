#include "Run/ClassifyRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "Run/InputCutter.h"
#include "Run/OutputFile.h"
#include "Run/PieceReader.h"
#include "Run/ParallelClassification.h"

namespace eyet3::run {

namespace {

bool RunsOnWorkers(const RunDescription& run) {
  const ClassifyInputs& inputs = run.fInputs;
  bool split = run.fJobs > 1 && !inputs.fFollower;
  for (const ClassifyObserver* writer : run.fWriters) split = split && writer->Splits();
  // Standard input and pipes go through a spool file; where none can be made, one process reads them. A selection
  // by position walks each input once before its parts are cut, which a pipe does not allow.
  for (const std::string& path : inputs.fFiles) {
    if (split && InputCutter::NeedsSpool(path)) split = !inputs.fSelection.ByIndex() && Spool().Fd() >= 0;
  }
  return split;
}

void ReportLogFailure(const RunDescription& run, int error, RunOutcome& outcome) {
  std::fprintf(stderr, "t3: --log: cannot write %s: %s\n", run.fLogName.c_str(), std::strerror(error));
  outcome.fStatus = WorseStatus(outcome.fStatus, kExitFailure);
  outcome.fLogFailed = true;
}

// The workers' lines are written to the log here, in input order; the classifier opens none.
void RunOnWorkers(const RunDescription& run, EyeEventClassifier& classifier, RunControl& control, RunOutcome& outcome) {
  ParallelOutputs results;
  if (run.fEvents) results.fEvents = &run.fEvents->Table();
  if (run.fPixels) results.fPixels = &run.fPixels->Table();
  results.fConfusion = run.fConfusion;
  results.fObservers = run.fWriters;
  results.fStatistics = &outcome.fStatistics;
  FILE* log = nullptr;
  if (!run.fLogPath.empty()) {
    log = std::fopen(run.fLogPath.c_str(), "w");
    if (!log) {
      ReportLogFailure(run, errno, outcome);
      return;
    }
    results.fLog = log;
  }
  ParallelOptions options;
  options.fJobs = run.fJobs;
  options.fPartBytes = run.fPartBytes;
  options.fLogLevelSet = run.fLogLevelSet;
  options.fLogLevel = run.fLogLevel;
  outcome.fJobs = run.fJobs;
  outcome.fStatus = RunParallelClassification(run.fInputs, options, results, classifier, control);
  // As in one process: the log's failed writes show when it is closed, and are a failure with their reason.
  if (log) {
    const bool written = std::fflush(log) == 0 && std::ferror(log) == 0;
    const int savedErrno = errno;
    if (std::fclose(log) != 0 || !written) ReportLogFailure(run, written ? errno : savedErrno, outcome);
  }
}

}  // namespace

RunOutcome ClassifyRun(const RunDescription& run, EyeEventClassifier& classifier, RunControl& control) {
  RunOutcome outcome;
  const bool onWorkers = RunsOnWorkers(run);
  if (!run.fLogPath.empty() && !onWorkers) {
    classifier.OpenLogfile(run.fLogPath.c_str());
    // The log level only holds once the file is open.
    if (run.fLogLevelSet) classifier.SetLogLevel(run.fLogLevel);
  }
  if (run.fSettings) classifier.ShowSettings(*run.fSettings);
  std::vector<ClassifyObserver*> observers;
  if (run.fEvents) observers.push_back(run.fEvents);
  if (run.fPixels) observers.push_back(run.fPixels);
  if (run.fConfusion) observers.push_back(run.fConfusion);
  observers.insert(observers.end(), run.fWriters.begin(), run.fWriters.end());
  for (ClassifyObserver* observer : observers) observer->OnStart(classifier);
  if (onWorkers) {
    RunOnWorkers(run, classifier, control, outcome);
    return outcome;
  }
  outcome.fStatus = RunClassification(run.fInputs, classifier, observers, control);
  // The log is the library's file: its failed writes show when it is closed.
  if (!classifier.CloseLogfile()) ReportLogFailure(run, errno, outcome);
  outcome.fStatistics = classifier.GetStatistics();
  return outcome;
}

void CompleteSummary(RunSummary& summary, const ShardRecord* shard, const RunOutcome& outcome) {
  summary.fJobs = outcome.fJobs;
  summary.fStatistics = outcome.fStatistics;
  summary.fClassified = static_cast<uint64_t>(summary.fStatistics.GetTotal());
  summary.fExitStatus = outcome.fStatus;
  if (shard) {
    for (const PieceRecord& p : shard->fPieces) {
      SummaryInput& input = summary.fInputs[p.fPiece.fInput];
      if (p.fPiece.fBegin == 0) input.fOpened = p.fOpened;
      input.fEventsRead += p.fEventsRead;
      input.fEventsSkipped += p.fEventsSkipped;
      // The shard knows a file's checksum only when it read all of it.
      if (p.fCounts.fComplete && p.fCounts.fStoredBegin == 0 && p.fCounts.fStoredEnd == input.fSize)
        input.fCrc32 = Crc32Hex(p.fCounts.fCrc32);
    }
  } else {
    for (SummaryInput& input : summary.fInputs) {
      // The workers' parts have joined the checksum of a file they read all of; another is read again here.
      if (!input.fCrc32.empty()) continue;
      uint32_t crc = 0;
      std::string ignored;
      if (input.fOpened && input.fPath != "-" && FileCrc32(input.fPath, crc, ignored)) input.fCrc32 = Crc32Hex(crc);
    }
  }
  for (const SummaryInput& input : summary.fInputs) summary.fSkipped += input.fEventsSkipped;
  summary.fEndTime = UtcNow();
}

bool WriteShardRecord(const std::string& dir, ShardRecord& shard, std::string& error) {
  for (const char* name : {kShardEventsFile, kShardPixelsFile, kShardReportsFile, kShardLogFile, kShardWarningsFile,
                           kShardReportEventsFile, kShardReportPicturesFile, kShardExplanationsFile}) {
    const std::string path = dir + "/" + name;
    struct stat st {};
    uint32_t crc = 0;
    std::string ignored;
    if (::stat(path.c_str(), &st) == 0 && FileCrc32(path, crc, ignored))
      shard.fFiles.push_back({name, static_cast<uint64_t>(st.st_size), crc});
  }
  return WriteJsonFile(dir + "/" + kShardRecordFile, ShardRecordToJson(shard), error);
}

}  // namespace eyet3::run
