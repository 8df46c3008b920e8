#pragma once
/// @file Explanation.h
/// @brief The story of one classified event: each decision of the classifier in its order, in words and
/// in numbers, and the class it ends with.

#include <string>
#include <vector>

#include "Explain/ClassNames.h"
#include "EventRecord/TEyeEventHeader.h"

namespace eyet3::explain {

/// A named number of a decision: a quantity compared, a limit, or a result.
struct NamedValue {
  std::string name;
  double value = 0.0;
};

/// One decision of the classifier.
struct Decision {
  /// What decided (stable names, docs/explanation-json.md): "inputs", "mirror-selection", "empty",
  /// "muon", "times", "selected-share", "no-time", "long-muon-spread", "near-extremes", "close-spread",
  /// "near-brightest", "track-fit", "time-fit", "pixel-removed", "shower-step", "plane", "final".
  std::string rule;
  /// One line in plain words, with its numbers and limits.
  std::string text;
  /// The values it compared or produced, and the limits it compared them with.
  std::vector<NamedValue> values;
  std::vector<NamedValue> limits;
  /// Its verdict in a word or two ("accepted", "noisy", "not empty", ...).
  std::string outcome;
  /// The event's class after the decision, and whether the decision set (or changed) it.
  int eventClass = TEyeEventHeader::kUnClassified;
  bool setsClass = false;
};

/// Every decision of one event, in order.
struct Explanation {
  unsigned eventNo = 0;
  bool hasEventNo = false;
  std::vector<Decision> decisions;
  /// The class the classifier reported at the end (the "final" decision's), -1 before it.
  int finalClass = -1;

  /// The class that the decisions themselves set last (the class of the last decision that set one;
  /// unclassified when none did): the story's verdict, which must equal the classifier's class.
  int DecidedClass() const;
  /// The decision that set the last class, or null.
  const Decision* DecidingDecision() const;
};

}  // namespace eyet3::explain
