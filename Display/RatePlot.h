#pragma once
/// @file RatePlot.h
/// @brief The history of a run's rates, one line per event class, as a small inline SVG.

#include <string>
#include <vector>

#include "Display/ColourScale.h"

namespace eyet3::display {

/// The events of one class in equal bins of time from the run's start.
struct RateLine {
  std::string label;
  Rgb colour;
  std::vector<double> counts;
};

/// The events of each line in bins of `binSeconds`, drawn as events per second against the minutes since the
/// start; more bins than the plot has room for are summed into wider ones. 600 by 260 pixels.
std::string RenderRatePlotSvg(double binSeconds, const std::vector<RateLine>& lines);

}  // namespace eyet3::display
