#pragma once
/// @file PlotFrame.h
/// @brief What the report's plots share around their data: the names of the axes, under and beside the plot area.

#include <string>

#include "Display/PlotAxes.h"
#include "Display/SvgWriter.h"

namespace eyet3::display {

/// The x axis's name centred under the plot area (left .. right, its bottom at `bottom`), the y axis's turned
/// upright beside it, centred on `top` .. `bottom`.
inline void DrawAxisNames(SvgWriter& svg, double left, double right, double top, double bottom,
                          const std::string& xLabel, const std::string& yLabel) {
  svg.Text((left + right) / 2, bottom + 30, xLabel, {{"text-anchor", "middle"}, {"font-size", "11"}});
  const double yMiddle = (top + bottom) / 2.0;
  svg.Text(14, yMiddle, yLabel,
           {{"text-anchor", "middle"},
            {"font-size", "11"},
            {"transform", "rotate(-90 14 " + TickLabel(yMiddle, 1.0) + ")"}});
}

}  // namespace eyet3::display
