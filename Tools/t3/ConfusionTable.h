#pragma once
/// @file ConfusionTable.h
/// @brief The comparison of the simulator's truth with the classes the classifier gave.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ClassifyObserver.h"

namespace eyet3::tool {

/// Counts events by truth kind and class; at the end prints, for each kind, the fraction of its events in each class.
/// Events without truth are not counted; without any truth nothing is printed.
class ConfusionTable : public ClassifyObserver {
 public:
  /// The table goes to `out` at the end of the run.
  explicit ConfusionTable(FILE* out = stdout) : fOut(out) {}

  bool OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
               const EyeEventClassifier& classifier) override;
  bool OnFinish(const ClassifyTotals& totals) override;

  /// Adds one event of a truth kind and class.
  void Count(const std::string& kind, int eventClass);
  /// Writes the table (nothing when no event was counted).
  void Print(FILE* out) const;

 private:
  struct Row {
    std::string fKind;
    uint64_t fTotal = 0;
    std::map<int, uint64_t> fByClass;
  };
  Row& FindRow(const std::string& kind);

  FILE* fOut;
  std::vector<Row> fRows;
};

}  // namespace eyet3::tool
