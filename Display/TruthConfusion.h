#pragma once
/// @file TruthConfusion.h
/// @brief The simulator's truth against the classes the classifier gave: one count model, read by the terminal
/// table of `t3 classify` and by the run report, so that both show the same rows in the same order.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace eyet3::display {

/// Events counted by truth kind and class code. Events without truth are counted apart.
class TruthConfusion {
 public:
  /// The events of one truth kind.
  struct Kind {
    std::string fName;                 ///< the truth kind ("shower", ...), empty for the events without truth
    uint64_t fTotal = 0;               ///< events of the kind
    std::map<int, uint64_t> fByClass;  ///< events of the kind per class code
  };

  /// Adds one event of truth kind `kind` (empty: the event has no truth) and class `eventClass`.
  void Count(const std::string& kind, int eventClass);

  /// Whether any event with truth was counted.
  bool HasTruth() const { return !fKinds.empty(); }
  /// The kinds in table order: the simulator's kinds in its own order, then any other in order of first appearance.
  std::vector<const Kind*> Rows() const;
  /// The events without truth.
  const Kind& NoTruth() const { return fNoTruth; }

 private:
  std::vector<Kind> fKinds;  // in order of first appearance
  Kind fNoTruth;
};

/// Writes, for each kind with truth, the fraction of its events in each class given to an event with truth
/// (columns by class code, named as the event header names the classes); nothing without truth.
void PrintConfusionText(FILE* out, const TruthConfusion& confusion);

}  // namespace eyet3::display
