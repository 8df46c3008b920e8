/*
 * Attaches one function-local static recorder, so all classifiers passed in share the same object.
 */
#include "t3/ToolRecorder.h"

namespace eyet3::tool {

explain::ExplanationRecorder& ListenToClassifier(EyeEventClassifier& classifier) {
  static explain::ExplanationRecorder recorder;
  classifier.SetClassificationObserver(&recorder);
  return recorder;
}

}  // namespace eyet3::tool
