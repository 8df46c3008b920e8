/*
 * Searches the decisions from the last backwards for one that set the class; the pointer returned
 * points into the vector.
 */
#include "Explain/Explanation.h"

namespace eyet3::explain {

const Decision* Explanation::DecidingDecision() const {
  for (auto it = decisions.rbegin(); it != decisions.rend(); ++it)
    if (it->setsClass) return &*it;
  return nullptr;
}

int Explanation::DecidedClass() const {
  const Decision* deciding = DecidingDecision();
  return deciding ? deciding->eventClass : TEyeEventHeader::kUnClassified;
}

}  // namespace eyet3::explain
