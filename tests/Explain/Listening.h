#pragma once
/// @file Listening.h
/// @brief An explanation recorder set on the classifier for the lifetime of the object.

#include "../Trigger/T3/ClassifierTestAccess.h"
#include "Explain/ExplanationRecorder.h"

namespace eyet3::explain::test {

/// Listens to the classifier (print level 0) from construction to destruction; Story() is the last event's.
class Listening {
 public:
  Listening() {
    EyeEventClassifierTestAccess::Classifier().SetPrintLevel(0);
    EyeEventClassifierTestAccess::Classifier().SetClassificationObserver(&fRecorder);
    fRecorder.EventStarted();
  }
  ~Listening() { EyeEventClassifierTestAccess::Classifier().SetClassificationObserver(nullptr); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  const Explanation& Story() const { return fRecorder.Get(); }

 private:
  ExplanationRecorder fRecorder;
};

}  // namespace eyet3::explain::test
