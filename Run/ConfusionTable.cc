/*
 * Tallies each event's truth kind against the class the classifier has just given it, and prints
 * the tally when the run ends.
 */
#include "Run/ConfusionTable.h"

namespace eyet3::run {

bool ConfusionTable::OnEvent(const std::string&, uint64_t, const TEyeEvent& event,
                             const EyeEventClassifier& classifier) {
  fConfusion.Count(event.GetTruthKind(), classifier.GetEventClass());
  return true;
}

bool ConfusionTable::OnFinish(const ClassifyTotals&) {
  PrintConfusionText(fOut, fConfusion);
  return true;
}

}  // namespace eyet3::run
