#pragma once
/// @file PartWorker.h
/// @brief The worker process of `t3 classify --jobs N`: classifies the parts it is sent with its own
/// classifier and sends back what they produced.

#include <atomic>
#include <vector>

#include "Run/ClassifyObserver.h"
#include "Run/RunControl.h"
#include "Run/EventSelection.h"

#include "T3/EyeEventClassifier.h"

namespace eyet3::run {

/// What every worker does the same way; fixed before the workers are started.
struct WorkerSettings {
  bool fShowPixels = false;
  bool fEventCsv = false;  ///< rows of --csv are wanted
  bool fPixelCsv = false;  ///< rows of --pixels-csv are wanted
  bool fLog = false;       ///< the lines of --log are wanted
  bool fLogLevelSet = false;
  unsigned fLogLevel = 1;
  unsigned fSampleEye = 1;
  bool fSum = false;  ///< the summary is asked for: parts of a file keep the CRC-32 of their bytes
  /// The observers that run split (ClassifyObserver::Splits), as the worker inherited them at its start.
  std::vector<ClassifyObserver*> fObservers;
  /// The events passed to the outputs (by position, number and class); null for all.
  const EventSelection* fSelection = nullptr;
  int fSpoolFd = -1;                        ///< the parent's spool file, for kSpool parts
  const std::atomic<int>* fStop = nullptr;  ///< set by the parent: stop after the current event
  const RunControl* fControl = nullptr;     ///< tells of an interrupt
};

/// Runs in a forked child of the tool, with the classifier it inherited: reads jobs from `socket`,
/// answers each with its RunPart, and ends the process (without the classifier's own statistics table)
/// when the socket closes.
[[noreturn]] void RunPartWorker(int socket, const WorkerSettings& settings, EyeEventClassifier& classifier);

}  // namespace eyet3::run
