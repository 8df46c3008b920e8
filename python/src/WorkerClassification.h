#pragma once
/// @file WorkerClassification.h
/// @brief classify_file(jobs=N): a regular file cut into pieces as the tool's shards cut it, each piece classified
/// by a worker process forked from the interpreter, and the pieces' rows joined in file order, numbered as one
/// reader of the whole file numbers them: the tables one process makes.

#include <cstdint>
#include <string>
#include <vector>

#include "EventIO/EventReader.h"
#include "FileColumns.h"
#include "SignalPoll.h"
#include "T3/T3Statistics.h"

namespace eyet3::python {

/// Smallest piece worth a worker of its own: smaller files are classified by fewer workers, or in one process.
constexpr uint64_t kMinWorkerBytes = uint64_t{4} << 20;

/// The pieces (at most `jobs`) a file of `size` bytes is classified in; 1 means in this process.
unsigned WorkerPieces(uint64_t size, unsigned jobs);

/// What the workers made of a file.
struct WorkerRun {
  FileColumns columns;
  std::vector<ReadError> damaged;  ///< in file order, positions and lines counted from the file's start
  T3Statistics statistics;         ///< what the workers' classifiers counted
};

enum class WorkerOutcome {
  kDone,
  kOneProcess,   ///< a cut fell inside an event (its bytes hold a frame header): classify the file in one process
  kInterrupted,  ///< a signal handler raised (`signals` holds it); the workers are stopped
  kFailed,       ///< a worker failed; `error` says how
};

/// Classifies regular, uncompressed `path` in `pieces` worker processes. Called without the interpreter lock, with
/// the classifier made and the library's lines handed on; the workers' report lines are queued in file order.
WorkerOutcome ClassifyInWorkers(const std::string& path, unsigned pieces, bool reports, bool truthJson,
                                SignalPoll& signals, WorkerRun& run, std::string& error);

}  // namespace eyet3::python
