#pragma once
/// @file Classification.h
/// @brief The classification loop of `t3 classify`: inputs in order, one classifier, results to the observers.

#include <cstdint>
#include <string>
#include <vector>

#include "Run/ClassifyObserver.h"
#include "Run/GrowingInputs.h"
#include "Run/RunControl.h"
#include "Run/EventSelection.h"
#include "T3/EyeEventClassifier.h"
#include "Run/ResultTables.h"
#include "Run/RunSummary.h"
#include "Run/ShardRecord.h"

namespace eyet3::run {

class RunWatcher;

/// Name of the built-in sample in messages and in the file column.
extern const char* const kSampleName;
/// Seed of the built-in sample: `t3 simulate -n 2000 --seed 1` writes the same events.
constexpr uint64_t kSampleSeed = 1;

/// What to classify.
struct ClassifyInputs {
  /// Event files in either form, "-" for standard input; empty means the built-in sample.
  std::vector<std::string> fFiles;
  /// The configured eye: the eye of the built-in sample's events, and the one files' events are checked against.
  unsigned fSampleEye = 1;
  /// Whether `--eye` gave it (else it is the default), for the warning about events of another eye.
  bool fEyeGiven = false;
  /// List the selected pixels on standard output after each event.
  bool fShowPixels = false;
  /// When set, the run keeps what a summary says of the inputs here: their reader counts and reader errors.
  RunSummary* fSummary = nullptr;
  /// When set, the run is one shard: only the pieces listed here are read, their counts and the run's messages
  /// are kept here, and the per-event reports go to fReportsPath instead of standard output, what the library writes to
  /// standard error to fWarningsPath.
  ShardRecord* fShard = nullptr;
  std::string fReportsPath;
  std::string fWarningsPath;
  /// The tables of a shard, whose rows are counted per piece.
  const ResultTable* fEventTable = nullptr;
  const ResultTable* fPixelTable = nullptr;
  /// The events passed to the observers (`--select`); every event when empty.
  EventSelection fSelection;
  /// When set, the inputs are those it hands out, read as they grow (`--follow`), instead of fFiles.
  GrowingInputs* fFollower = nullptr;
  /// When set, told of the reading as the run goes, and asked for the status line a terminal shows.
  RunWatcher* fWatcher = nullptr;
};

/// Classifies every event of the inputs, in order, through `classifier`, and hands each to the observers.
/// Damaged events are reported on standard error and skipped; a file that cannot be opened is reported and the
/// next one is read. At each file's end a warning on standard error says how many of its events were of another
/// eye than the configured one (EyeTally.h), if any. An interrupt or a failed write stops the run after the current
/// event. At the end the readers' summaries go to standard output, then each observer's OnFinish is called. Returns the
/// exit status (ExitStatus.h). `control` tells of interrupts and shows the progress.
int RunClassification(const ClassifyInputs& inputs, EyeEventClassifier& classifier,
                      const std::vector<ClassifyObserver*>& observers, RunControl& control);

}  // namespace eyet3::run
