#pragma once
/// @file ConfusionTable.h
/// @brief The comparison of the simulator's truth with the classes the classifier gave, on standard output.

#include <cstdint>
#include <cstdio>
#include <string>

#include "Run/ClassifyObserver.h"
#include "Display/TruthConfusion.h"

namespace eyet3::run {

/// Counts every event by truth kind and class; at the end prints, for each kind, the fraction of its events in each
/// class (PrintConfusionText). Without any truth nothing is printed.
class ConfusionTable : public ClassifyObserver {
 public:
  /// The table goes to `out` at the end of the run.
  explicit ConfusionTable(FILE* out = stdout) : fOut(out) {}

  bool OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
               const EyeEventClassifier& classifier) override;
  bool OnFinish(const ClassifyTotals& totals) override;
  /// The counts so far.
  const display::TruthConfusion& Confusion() const { return fConfusion; }
  /// The counts, for a writer that counts events classified elsewhere (the worker processes' events).
  display::TruthConfusion& Counts() { return fConfusion; }

 private:
  FILE* fOut;
  display::TruthConfusion fConfusion;
};

}  // namespace eyet3::run
