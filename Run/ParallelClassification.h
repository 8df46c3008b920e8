#pragma once
/// @file ParallelClassification.h
/// @brief `t3 classify --jobs N`: the inputs cut into parts, classified by worker processes (each with its
/// own classifier, forked from the tool), and written in input order as one process would write them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Run/Classification.h"
#include "Run/ConfusionTable.h"
#include "Run/CsvTable.h"
#include "Run/RunControl.h"
#include "T3/EyeEventClassifier.h"

namespace eyet3::run {

struct ParallelOptions {
  unsigned fJobs = 2;       ///< worker processes
  uint64_t fPartBytes = 0;  ///< bytes of input per part; 0 chooses from the inputs' sizes
  bool fLogLevelSet = false;
  unsigned fLogLevel = 1;
};

/// Where the results go: the tables are open with their headers written (null when not asked for);
/// `log` is the --log file, open for writing, or null.
struct ParallelOutputs {
  CsvTable* fEvents = nullptr;
  CsvTable* fPixels = nullptr;
  FILE* fLog = nullptr;
  ConfusionTable* fConfusion = nullptr;
  /// Observers that run split (ClassifyObserver::Splits), started; they are finished with the run.
  std::vector<ClassifyObserver*> fObservers;
  /// Set to the statistics of all the workers' events, as the one classifier of a single process would hold them.
  T3Statistics* fStatistics = nullptr;
};

/// Runs the classification of `inputs` on `options.fJobs` workers forked from this process, which must
/// not have classified anything yet. Writes everything that RunClassification writes, in the same order,
/// and then the statistics table that the one classifier of a single process would print at its end.
/// Returns the exit status. `control` tells of interrupts (the workers ask it too) and shows the progress.
int RunParallelClassification(const ClassifyInputs& inputs, const ParallelOptions& options,
                              const ParallelOutputs& outputs, EyeEventClassifier& classifier, RunControl& control);

/// Cores this process may run on (its CPU affinity), at least 1.
unsigned AvailableCores();

}  // namespace eyet3::run
