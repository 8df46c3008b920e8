#pragma once
/// @file ClassifyRun.h
/// @brief A classification run as a whole: its description, the choice of where it runs (this process or `-j`
/// workers), its log, and what it comes to.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Run/Classification.h"
#include "Run/ClassifyObserver.h"
#include "Run/ConfusionTable.h"
#include "Run/ExitStatus.h"
#include "Run/ResultTables.h"
#include "Run/RunControl.h"
#include "Run/RunSummary.h"
#include "Run/ShardRecord.h"
#include "T3/EyeEventClassifier.h"
#include "T3/T3Statistics.h"

namespace eyet3::run {

/// What to classify, on how many workers, and where the results go.
struct RunDescription {
  ClassifyInputs fInputs;
  /// Worker processes asked for. The run takes them when every part of it can be split over workers (no followed
  /// inputs, every writer split, a spool for pipes, no pipe with a selection by position); else it runs here. A
  /// shard's workers classify parts of its pieces, and the shard's record is filled as one process fills it.
  unsigned fJobs = 1;
  /// Bytes of input per worker's part; 0 chooses from the inputs' sizes.
  uint64_t fPartBytes = 0;
  /// Where the classifier's log is written (empty: no log), and its name in messages.
  std::string fLogPath;
  std::string fLogName;
  bool fLogLevelSet = false;
  unsigned fLogLevel = 1;
  /// When set, the classifier's settings are written here before the first event.
  std::ostream* fSettings = nullptr;
  /// The result writers, open with their headers written, or null when not asked for; then the others, in order.
  EventTable* fEvents = nullptr;
  PixelTable* fPixels = nullptr;
  ConfusionTable* fConfusion = nullptr;
  std::vector<ClassifyObserver*> fWriters;
};

/// What a run came to.
struct RunOutcome {
  int fStatus = kExitOk;
  /// The statistics of all its events, as the one classifier of a single process holds them.
  T3Statistics fStatistics;
  /// Processes that classified: the workers, or 1.
  unsigned fJobs = 1;
  /// A write to the log failed (and was reported).
  bool fLogFailed = false;
};

/// Runs `run` with `classifier`, which must not have classified anything yet; `control` tells of interrupts and
/// shows the progress.
RunOutcome ClassifyRun(const RunDescription& run, EyeEventClassifier& classifier, RunControl& control);

/// Fills in what the summary says of the run once its events are done: its processes, statistics and status, and
/// its inputs' counts (a shard's from its pieces); a file's checksum that the run did not join from its parts is
/// read anew. The program's own facts (command line, options, host) are the caller's.
void CompleteSummary(RunSummary& summary, const ShardRecord* shard, const RunOutcome& outcome);

/// Lists every file the shard wrote in `dir` in its record, with its size and checksum (the merge takes them only
/// as they are now), and writes the record; false with `error` set when it cannot be written.
bool WriteShardRecord(const std::string& dir, ShardRecord& shard, std::string& error);

}  // namespace eyet3::run
