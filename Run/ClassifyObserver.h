#pragma once
/// @file ClassifyObserver.h
/// @brief What `t3 classify` hands out after each event: the interface of its result writers.

#include <cstdint>
#include <string>
#include <vector>

#include "EyeEventClassifier.h"
#include "TEyeEvent.h"

namespace eyet3::tool {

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
  /// What went wrong, after OnEvent or OnFinish returned false.
  virtual std::string Error() const { return {}; }
};

/// Whether the classifier's last event was stopped for a missing input (then it has no list of selected pixels).
inline bool StoppedForMissingInput(const EyeEventClassifier& classifier) {
  return classifier.GetT3PixelList() == nullptr;
}

}  // namespace eyet3::tool
