/*
 * Tallies classified events by truth kind and class code, and prints the tally as a table of
 * fractions. Count fills the rows, Rows puts them in table order, and PrintConfusionText turns the
 * raw counts into fractions only while writing.
 */
#include "Display/TruthConfusion.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Simulation/EventSimulator.h"
#include "EventRecord/TEyeEventHeader.h"

namespace eyet3::display {

void TruthConfusion::Count(const std::string& kind, int eventClass) {
  Kind* row = &fNoTruth;
  if (!kind.empty()) {
    auto it = std::find_if(fKinds.begin(), fKinds.end(), [&kind](const Kind& k) { return k.fName == kind; });
    // A kind gets its row with its first event, so no row in fKinds has a total of 0.
    if (it == fKinds.end()) it = fKinds.insert(fKinds.end(), Kind{kind, 0, {}});
    row = &*it;
  }
  // Both counts rise together, so a row's total equals the sum over its classes.
  ++row->fTotal;
  ++row->fByClass[eventClass];
}

// The pointers lead into fKinds: a later Count that adds a new kind may move the rows and leave
// them dangling.
std::vector<const TruthConfusion::Kind*> TruthConfusion::Rows() const {
  std::vector<const Kind*> rows;
  for (const std::string& name : EventSimulator::Kinds()) {
    for (const Kind& kind : fKinds) {
      if (kind.fName == name) rows.push_back(&kind);
    }
  }
  // Picks up the kinds the simulator does not list, compared by address since each kind has one
  // row.
  for (const Kind& kind : fKinds) {
    if (std::find(rows.begin(), rows.end(), &kind) == rows.end()) rows.push_back(&kind);
  }
  return rows;
}

void PrintConfusionText(FILE* out, const TruthConfusion& confusion) {
  if (!confusion.HasTruth()) return;
  const std::vector<const TruthConfusion::Kind*> rows = confusion.Rows();
  // Columns: every class given to an event with truth, by code.
  std::set<int> classes;
  for (const TruthConfusion::Kind* row : rows) {
    for (const auto& entry : row->fByClass) classes.insert(entry.first);
  }

  int kindWidth = 10;
  for (const TruthConfusion::Kind* row : rows) kindWidth = std::max(kindWidth, static_cast<int>(row->fName.size()));
  std::fprintf(out, "Truth against class (fraction of each kind's events in each class):\n");
  std::fprintf(out, "%-*s %8s", kindWidth, "truth kind", "events");
  for (int c : classes) {
    const char* name = TEyeEventHeader::GetVerboseEventClass(c);
    std::fprintf(out, "  %*s", std::max(6, static_cast<int>(std::strlen(name))), name);
  }
  std::fputc('\n', out);
  for (const TruthConfusion::Kind* row : rows) {
    std::fprintf(out, "%-*s %8llu", kindWidth, row->fName.c_str(), static_cast<unsigned long long>(row->fTotal));
    for (int c : classes) {
      const int width = std::max(6, static_cast<int>(std::strlen(TEyeEventHeader::GetVerboseEventClass(c))));
      const auto found = row->fByClass.find(c);
      const uint64_t n = found == row->fByClass.end() ? 0 : found->second;
      // With 3 of a kind's 4 events in this class, the cell reads 0.750.
      std::fprintf(out, "  %*.3f", width, static_cast<double>(n) / static_cast<double>(row->fTotal));
    }
    std::fputc('\n', out);
  }
}

}  // namespace eyet3::display
