#pragma once
/// @file MetricsText.h
/// @brief The rates and counters of a run in the Prometheus text exposition format (`--metrics`).

#include <string>

#include "t3/Follow/LiveRates.h"

namespace eyet3::tool {

/// The class's name as a metric label: its words joined by underscores ("shower_candidate"; "class_42").
std::string ClassLabel(int eventClass);

/// The exposition text of `snapshot`: counters per class and per class and mirror, rates per class, mirror, clock and
/// window, the events read, damaged and skipped, the last event's time stamp and the lag behind the file's end.
std::string MetricsText(const RateSnapshot& snapshot);

}  // namespace eyet3::tool
