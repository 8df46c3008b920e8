#pragma once
/// @file ClassifyObserver.h
/// @brief What `t3 classify` hands out after each event: the interface of its result writers.

#include <cstdint>
#include <string>

#include "EyeEventClassifier.h"
#include "TEyeEvent.h"

namespace eyet3::tool {

/// Counts of a whole classification run, handed to the observers at its end.
struct ClassifyTotals {
  uint64_t fClassified = 0;   ///< events handed to the classifier
  uint64_t fSkipped = 0;      ///< damaged events the readers skipped
  bool fInterrupted = false;  ///< the run stopped early on an interrupt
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
