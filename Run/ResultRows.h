#pragma once
/// @file ResultRows.h
/// @brief The values of the rows of the two result tables of `t3 classify` (--csv and --pixels-csv), in their own
/// types: what the CSV tables write and what other front ends (the Python package) hand out.

#include <cstdint>
#include <string>
#include <vector>

#include "T3/EyeEventClassifier.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::run {

/// The --csv row of a classified event, less the file and index columns.
struct EventRow {
  int32_t event = 0;
  uint32_t eye = 0;
  int32_t eventClass = 0;
  const char* className = "";
  /// The classifier stopped for a missing input: the counts and the geometry are empty in the table.
  bool stopped = false;
  int32_t selected = 0;
  int32_t triggered = 0;
  float sdpTheta = 0, sdpPhi = 0, sdpPhiGround = 0, azimuthAtGround = 0;
  int32_t timeAtGround = 0;
  float totalSignal = 0, azimuth0 = 0, azimuthSlope = 0, time0 = 0, timeSlope = 0;
};

/// One --pixels-csv row: a selected pixel left in the list, less the file, index and event columns; the members are
/// named as their columns.
struct PixelRow {
  int32_t i;
  int32_t mirror;
  int32_t col;
  int32_t row;
  int32_t pixel;
  int32_t t1;
  int32_t tpulse;
  float azimuth;
  float elevation;
  float integral;
  double peak;
  float sign_ov_sigm;
};

/// The event row of the classifier's last event.
EventRow MakeEventRow(const TEyeEvent& event, const EyeEventClassifier& classifier);

/// Appends the pixel rows of the classifier's last event, in list order.
void AppendPixelRows(const EyeEventClassifier& classifier, std::vector<PixelRow>& rows);

}  // namespace eyet3::run
