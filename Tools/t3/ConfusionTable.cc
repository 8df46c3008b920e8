/*
 * Tallies events by truth kind and class while a run goes on, and prints the tallies as fractions
 * when it ends. OnEvent passes each event that carries a truth kind to Count, which updates that
 * kind's row; OnFinish hands the rows to Print. The rows stay in order of first appearance, and
 * Print arranges them for display without changing them.
 */
#include "ConfusionTable.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "EventSimulator.h"

namespace eyet3::tool {

bool ConfusionTable::OnEvent(const std::string&, uint64_t, const TEyeEvent& event,
                             const EyeEventClassifier& classifier) {
  if (!event.GetTruthKind().empty()) Count(event.GetTruthKind(), classifier.GetEventClass());
  return true;
}

bool ConfusionTable::OnFinish(const ClassifyTotals&) {
  Print(fOut);
  return true;
}

// The reference returned points into fRows, so it holds only until another kind is appended.
ConfusionTable::Row& ConfusionTable::FindRow(const std::string& kind) {
  for (Row& row : fRows) {
    if (row.fKind == kind) return row;
  }
  fRows.push_back(Row{kind, 0, {}});
  return fRows.back();
}

void ConfusionTable::Count(const std::string& kind, int eventClass) {
  Row& row = FindRow(kind);
  ++row.fTotal;
  // A class seen for the first time starts at zero here. Both counters grow together, so a row's
  // class counts add up to fTotal.
  ++row.fByClass[eventClass];
}

void ConfusionTable::Print(FILE* out) const {
  if (fRows.empty()) return;

  // Rows: the simulator's kinds in their own order, then any other kind in order of appearance.
  std::vector<const Row*> rows;
  for (const std::string& kind : EventSimulator::Kinds()) {
    for (const Row& row : fRows) {
      if (row.fKind == kind) rows.push_back(&row);
    }
  }
  for (const Row& row : fRows) {
    // Addresses are compared, not names: a row already placed by the simulator's order is the same
    // object in fRows.
    if (std::find(rows.begin(), rows.end(), &row) == rows.end()) rows.push_back(&row);
  }
  // Columns: every class given to an event with truth, by code.
  std::set<int> classes;
  for (const Row& row : fRows) {
    for (const auto& entry : row.fByClass) classes.insert(entry.first);
  }

  int kindWidth = 10;
  for (const Row* row : rows) kindWidth = std::max(kindWidth, static_cast<int>(row->fKind.size()));
  std::fprintf(out, "Truth against class (fraction of each kind's events in each class):\n");
  std::fprintf(out, "%-*s %8s", kindWidth, "truth kind", "events");
  for (int c : classes) {
    const char* name = TEyeEventHeader::GetVerboseEventClass(c);
    // The data rows below compute the same width, and the two must agree for the columns to line
    // up. A nine-letter class name gives width 9, a four-letter one 6.
    std::fprintf(out, "  %*s", std::max(6, static_cast<int>(std::strlen(name))), name);
  }
  std::fputc('\n', out);
  for (const Row* row : rows) {
    std::fprintf(out, "%-*s %8llu", kindWidth, row->fKind.c_str(), static_cast<unsigned long long>(row->fTotal));
    for (int c : classes) {
      const int width = std::max(6, static_cast<int>(std::strlen(TEyeEventHeader::GetVerboseEventClass(c))));
      const auto found = row->fByClass.find(c);
      const uint64_t n = found == row->fByClass.end() ? 0 : found->second;
      // fTotal is at least 1, since Count creates a row and increments it at once. With 3 of 4
      // events in a class this prints 0.750.
      std::fprintf(out, "  %*.3f", width, static_cast<double>(n) / static_cast<double>(row->fTotal));
    }
    std::fputc('\n', out);
  }
}

}  // namespace eyet3::tool
