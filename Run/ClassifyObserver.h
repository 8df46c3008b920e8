#pragma once
/// @file ClassifyObserver.h
/// @brief What `t3 classify` hands out after each event: the interface of its result writers.

#include <cstdint>
#include <string>
#include <vector>

#include "T3/EyeEventClassifier.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::run {

/// Counts of a whole classification run, handed to the observers at its end.
/// What became of one input of the run.
struct ClassifyInput {
  std::string fName;         ///< as given ("<sample>" for the built-in sample)
  std::string fOpenError;    ///< why it could not be opened; empty when it was read
  uint64_t fRead = 0;        ///< valid events read from it
  uint64_t fSkipped = 0;     ///< damaged events skipped in it
  uint64_t fClassified = 0;  ///< events of it handed to the classifier
};

/// "FILE: 5 events classified, 1 damaged event skipped", "FILE: not read: why": one input in a run's summary.
inline std::string DescribeInput(const ClassifyInput& input) {
  const auto count = [](uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
  };
  std::string line = input.fName + ": ";
  if (!input.fOpenError.empty()) {
    const std::string named = input.fName + ": ";  // the reader's message names the file already
    return line + "not read: " +
           (input.fOpenError.rfind(named, 0) == 0 ? input.fOpenError.substr(named.size()) : input.fOpenError);
  }
  line += count(input.fClassified, " event", " events") + " classified";
  if (input.fRead != input.fClassified) line += " of " + std::to_string(input.fRead) + " read";
  if (input.fSkipped > 0) line += ", " + count(input.fSkipped, " damaged event", " damaged events") + " skipped";
  return line;
}

struct ClassifyTotals {
  uint64_t fClassified = 0;            ///< events handed to the classifier
  uint64_t fSkipped = 0;               ///< damaged events the readers skipped
  bool fInterrupted = false;           ///< the run stopped early on an interrupt
  std::vector<ClassifyInput> fInputs;  ///< every input in order, the empty and unopenable ones too
  /// The statistics of the run's classifiers, when they were not this process's own (worker processes).
  const T3Statistics* fStatistics = nullptr;
};

/// Receives every classified event, in input order; the tables, the truth comparison and reports build on it.
class ClassifyObserver {
 public:
  virtual ~ClassifyObserver() = default;

  /// Called once before the first event, when the classifier is set up for the run.
  virtual void OnStart(EyeEventClassifier& classifier) { (void)classifier; }
  /// Called after each event's classification. `file` is the input's name ("<sample>" for the built-in sample),
  /// `index` the event's position in it from 0. The event and the classifier's state are valid during the call only.
  /// Returns false to stop the run as failed (Error() says why).
  virtual bool OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
                       const EyeEventClassifier& classifier) = 0;
  /// Called once after the last event, also after an interrupt or a failure; false makes the run fail.
  virtual bool OnFinish(const ClassifyTotals& totals) {
    (void)totals;
    return true;
  }
  /// What went wrong, after OnEvent, Record, Take or OnFinish returned false.
  virtual std::string Error() const { return {}; }

  /// Whether the observer runs split over worker processes: each worker's copy of it (the worker is forked after
  /// OnStart) records what it makes of an event into bytes, and this one takes the bytes of every piece in input
  /// order, as if it had seen the events itself; its OnFinish follows as in one process.
  virtual bool Splits() const { return false; }
  /// In a worker: a piece begins; what the observer keeps per piece starts again.
  virtual void BeginPiece() {}
  /// In a worker: appends what the event gives to `bytes`; `index` counts from the piece's first step. False to
  /// stop the run as failed.
  virtual bool Record(const std::string& file, uint64_t index, const TEyeEvent& event,
                      const EyeEventClassifier& classifier, std::string& bytes) {
    (void)file, (void)index, (void)event, (void)classifier, (void)bytes;
    return false;
  }
  /// In a worker, whether Record reads the classifier's explanation (the tool's recorder) of every event, and of
  /// this event (asked after its classification): a worker observes the classifier only for the events that some
  /// observer explains.
  virtual bool ExplainsEvery() const { return false; }
  virtual bool ExplainsEvent(int eventClass) const {
    (void)eventClass;
    return false;
  }
  /// In the parent: takes the bytes one piece recorded; `indexBase` is the position in `file` of the piece's first
  /// step. False to stop the run as failed.
  virtual bool Take(const std::string& file, uint64_t indexBase, const std::string& bytes) {
    (void)file, (void)indexBase, (void)bytes;
    return false;
  }
};

/// Whether the classifier's last event was stopped for a missing input (then it has no list of selected pixels).
inline bool StoppedForMissingInput(const EyeEventClassifier& classifier) {
  return classifier.GetT3PixelList() == nullptr;
}

}  // namespace eyet3::run
