#pragma once
/// @file PlotAxes.h
/// @brief Tick positions and labels for the axes of the display and the report's histograms.

#include <string>
#include <vector>

namespace eyet3::display {

/// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `ticks` parts; 1 for an empty span.
double NiceStep(double span, int ticks);
/// The multiples of `step` inside [lo, hi].
std::vector<double> TickValues(double lo, double hi, double step);
/// A tick value with as many decimals as `step` needs (none for whole steps), with a true minus sign.
std::string TickLabel(double value, double step);
/// A value with a fixed number of decimals and a true minus sign; "nan" or "inf" when not finite.
std::string FormatFixed(double value, int decimals);

}  // namespace eyet3::display
