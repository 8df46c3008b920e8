#pragma once
/// @file T3Statistics.h
/// @brief The classes the classifier reports, in the order of its statistics table, and the table itself.

#include <array>
#include <cstdio>

#include "EventRecord/TEyeEventHeader.h"

/// One row of the statistics table: a class the classifier reports and the label the table gives it.
struct T3ReportedClass {
  TEyeEventHeader::EEventClass fCode;
  const char* fLabel;
};

/// Number of rows of the statistics table; the last, "Unclassified", counts every code not named before it.
inline constexpr int kT3NReportedClasses = 10;

/// The reported classes in the statistics table's order.
inline constexpr std::array<T3ReportedClass, kT3NReportedClasses> kT3ReportedClasses = {{
    {TEyeEventHeader::kLargeEvent, "Large Event"},
    {TEyeEventHeader::kIsMuon, "Muons"},
    {TEyeEventHeader::kNoise, "Noise"},
    {TEyeEventHeader::kEmpty, "Empty"},
    {TEyeEventHeader::kLongMuon, "Long Muons"},
    {TEyeEventHeader::kMuonAndNoise, "Muon and noise"},
    {TEyeEventHeader::kCloseShower, "Close showers"},
    {TEyeEventHeader::kHorizontalShower, "Horizontal Showers"},
    {TEyeEventHeader::kShowerCandidate, "Shower candidates"},
    {TEyeEventHeader::kUnClassified, "Unclassified"},
}};

/// Row of kT3ReportedClasses under which an event of class `code` is counted.
constexpr int T3ReportedClassRow(int code) {
  for (int row = 0; row < kT3NReportedClasses - 1; ++row)
    if (kT3ReportedClasses[static_cast<std::size_t>(row)].fCode == code) return row;
  return kT3NReportedClasses - 1;
}

/// What the statistics table shows: the counts per reported class and the stopwatch's sums. The stopwatch
/// starts once when the classifier is made and once per event, so the tables of several classifiers (one
/// per process of a run) add up to the table of one that saw all their events but for fNTimed, which holds
/// one start of construction per classifier: MergeClassifiers takes that into account.
struct T3Statistics {
  std::array<int, kT3NReportedClasses> fCounts{};  ///< events per row of kT3ReportedClasses
  double fRealSeconds = 0.0;                       ///< the stopwatch's accumulated wall time
  double fCpuSeconds = 0.0;                        ///< the stopwatch's accumulated CPU time
  int fNTimed = 0;                                 ///< starts of the stopwatch (construction and events)

  /// Sum of the counts.
  int GetTotal() const;
  /// Adds another table's counts, times and starts to this one, as they are.
  T3Statistics& operator+=(const T3Statistics& other);
};

/// The table of one classifier that saw the events of all of `tables` (each a whole classifier's table):
/// their sum, less the construction start of every classifier but one.
T3Statistics MergeClassifiers(const T3Statistics* tables, std::size_t n);

/// Writes `stats` as the classifier writes its statistics table (nothing when no event was counted).
void PrintT3Statistics(FILE* str, const T3Statistics& stats);
