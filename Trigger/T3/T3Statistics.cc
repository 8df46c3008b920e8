#include "T3/T3Statistics.h"

int T3Statistics::GetTotal() const {
  // The table's own order of addition: the sum is an int, so any order gives the same total.
  int total = 0;
  for (int n : fCounts) total += n;
  return total;
}

T3Statistics& T3Statistics::operator+=(const T3Statistics& other) {
  for (std::size_t row = 0; row < fCounts.size(); ++row) fCounts[row] += other.fCounts[row];
  fRealSeconds += other.fRealSeconds;
  fCpuSeconds += other.fCpuSeconds;
  fNTimed += other.fNTimed;
  return *this;
}

T3Statistics MergeClassifiers(const T3Statistics* tables, std::size_t n) {
  T3Statistics merged;
  for (std::size_t i = 0; i < n; ++i) merged += tables[i];
  if (n > 1) merged.fNTimed -= static_cast<int>(n - 1);
  return merged;
}

void PrintT3Statistics(FILE* str, const T3Statistics& stats) {
  const int total = stats.GetTotal();
  if (total == 0 || !str) return;
  const double starts = static_cast<double>(stats.fNTimed);
  std::fwrite("************ T3 Statistics *************\n", 1, 41, str);
  // Each label right-aligned in 19 columns after "* ", as the table has always been laid out.
  for (std::size_t row = 0; row < kT3ReportedClasses.size(); ++row)
    std::fprintf(str, "* %18s    %4d           *\n", kT3ReportedClasses[row].fLabel, stats.fCounts[row]);
  std::fwrite("*                                      *\n", 1, 41, str);
  std::fprintf(str, "*              Total    %4d           *\n", total);
  std::fwrite("*                                      *\n", 1, 41, str);
  std::fprintf(str, "* <Real time> [msec]  %6.2f           *\n", stats.fRealSeconds * 1000.0 / starts);
  std::fprintf(str, "* <CPU time>  [msec]  %6.2f           *\n", stats.fCpuSeconds * 1000.0 / starts);
  std::fwrite("****************************************\n", 1, 41, str);
  std::fflush(str);
}
