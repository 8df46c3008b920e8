#pragma once
/// @file Histogram.h
/// @brief Histograms of several series (one per event class) as a small inline SVG.

#include <string>
#include <vector>

#include "Display/ColourScale.h"

namespace eyet3::display {

/// One series of a histogram: its values, label and colour.
struct HistogramSeries {
  std::string label;
  Rgb colour;
  std::vector<double> values;
};

/// What a histogram shows and how its axis is cut.
struct HistogramSpec {
  std::string title;
  std::string xLabel;
  /// Range and number of equal bins; a value outside the range counts in the nearest edge bin.
  double lo = 0.0;
  double hi = 1.0;
  int bins = 10;
  /// Bins equal in log10 of the value (lo and hi are then exponents); values <= 0 are left out.
  bool logX = false;
  /// What the bins count, on the vertical axis.
  std::string yLabel = "events";
};

/// Counts of one series in the bins of a spec; values that are not finite (and <= 0 on a log axis) are left out.
std::vector<int> FillHistogram(const HistogramSpec& spec, const std::vector<double>& values);

/// The histograms of the series drawn as step lines over one another, with a legend; 600 by 260 pixels.
std::string RenderHistogramSvg(const HistogramSpec& spec, const std::vector<HistogramSeries>& series);

}  // namespace eyet3::display
