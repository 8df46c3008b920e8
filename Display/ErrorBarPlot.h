#pragma once
/// @file ErrorBarPlot.h
/// @brief Points with vertical error bars, several series over one another, as a small inline SVG; and the
/// section of the run report that shows such plots.

#include <string>
#include <vector>

#include "Display/ColourScale.h"

namespace eyet3::display {

/// One point: its place and the ends of its bar (equal to y for none).
struct ErrorBarPoint {
  double x = 0.0;
  double y = 0.0;
  double low = 0.0;
  double high = 0.0;
};

/// One series: joined points in one colour, with a label for the legend.
struct ErrorBarSeries {
  std::string label;
  Rgb colour;
  std::vector<ErrorBarPoint> points;
};

/// What a plot shows and the ranges of its axes.
struct ErrorBarSpec {
  std::string title;
  std::string xLabel;
  std::string yLabel;
  double xLo = 0.0, xHi = 1.0;
  double yLo = 0.0, yHi = 1.0;
};

/// The series drawn as markers joined by lines, each with its bar; 600 by 260 pixels.
std::string RenderErrorBarSvg(const ErrorBarSpec& spec, const std::vector<ErrorBarSeries>& series);

/// `page` (a run report) with a section of its own, headed `title`, holding `note` and the plots `svgs`,
/// put before the event displays (or at the page's end).
std::string WithPlotSection(const std::string& page, const std::string& id, const std::string& title,
                            const std::string& note, const std::vector<std::string>& svgs);

}  // namespace eyet3::display
