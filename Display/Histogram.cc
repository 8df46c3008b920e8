/*
 * Sorts each series into equal bins over one shared axis and draws the counts as step outlines in
 * a small fixed-size SVG. The renderer fills the counts first, because the tallest bin over the
 * series sets the vertical scale. It then writes frame, ticks, outlines and legend in that order,
 * so later shapes lie over earlier ones. No state is kept between calls.
 */
#include "Display/Histogram.h"

#include <algorithm>
#include <cmath>

#include "Display/PlotAxes.h"
#include "Display/PlotFrame.h"
#include "Display/SvgWriter.h"

namespace eyet3::display {

namespace {
constexpr double kW = 600.0, kH = 260.0;
constexpr double kLeft = 52.0, kRight = 420.0, kTop = 30.0, kBottom = 214.0;
}  // namespace

std::vector<int> FillHistogram(const HistogramSpec& spec, const std::vector<double>& values) {
  const int bins = std::max(spec.bins, 1);
  std::vector<int> counts(static_cast<std::size_t>(bins), 0);
  const double width = (spec.hi - spec.lo) / bins;
  for (double v : values) {
    if (spec.logX) {
      // Written as a negation so that NaN is skipped here together with zero and negative values.
      if (!(v > 0.0)) continue;
      v = std::log10(v);
    }
    if (!std::isfinite(v)) continue;
    // With lo 0, hi 180 and 36 bins the width is 5, so 47 falls in bin 9, while 200 gives 40 and
    // is clamped to bin 35. A range without width puts its values in bin 0.
    int k = width > 0.0 ? static_cast<int>(std::floor((v - spec.lo) / width)) : 0;
    k = std::clamp(k, 0, bins - 1);
    ++counts[static_cast<std::size_t>(k)];
  }
  return counts;
}

std::string RenderHistogramSvg(const HistogramSpec& spec, const std::vector<HistogramSeries>& series) {
  SvgWriter svg(kW, kH);
  svg.Rect(0, 0, kW, kH, {{"fill", "#ffffff"}});
  svg.Text(kLeft, 18, spec.title, {{"font-size", "13"}, {"font-weight", "bold"}});
  svg.Rect(kLeft, kTop, kRight - kLeft, kBottom - kTop, {{"fill", "#fbfbfb"}, {"stroke", "#999999"}});

  std::vector<std::vector<int>> counts;
  int ymax = 0;
  for (const HistogramSeries& s : series) {
    counts.push_back(FillHistogram(spec, s.values));
    for (int c : counts.back()) ymax = std::max(ymax, c);
  }
  // Leaving here keeps `top` above zero, which Y divides by; the title and the frame are already
  // drawn.
  if (ymax == 0) {
    svg.Text((kLeft + kRight) / 2, (kTop + kBottom) / 2, "no entries",
             {{"font-size", "12"}, {"fill", "#777777"}, {"text-anchor", "middle"}});
    return svg.Finish();
  }
  // Leaves 8 percent of headroom: a tallest bin of 50 gives a top of 54.
  const double top = ymax * 1.08;
  // An empty range is drawn one unit wide, so that X never divides by zero.
  const double lo = spec.lo, hi = spec.hi > spec.lo ? spec.hi : spec.lo + 1.0;
  const auto X = [&](double v) { return kLeft + (v - lo) / (hi - lo) * (kRight - kLeft); };
  const auto Y = [&](double c) { return kBottom - c / top * (kBottom - kTop); };

  svg.BeginGroup({{"font-size", "10"}, {"fill", "#444444"}});
  const double xStep = spec.logX ? 1.0 : NiceStep(hi - lo, 6);
  for (double v : TickValues(lo, hi, xStep)) {
    svg.Line(X(v), kBottom, X(v), kBottom + 3, {{"stroke", "#666666"}});
    svg.Text(X(v), kBottom + 14, spec.logX ? "1e" + TickLabel(v, 1.0) : TickLabel(v, xStep),
             {{"text-anchor", "middle"}});
  }
  // Counts are whole, so ticks never stand closer than 1: a tallest bin of 1 gives a step of 0.2,
  // raised to 1.
  const double yStep = NiceStep(top, 4) < 1.0 ? 1.0 : NiceStep(top, 4);
  for (double v : TickValues(0.0, top, yStep)) {
    svg.Line(kLeft - 3, Y(v), kLeft, Y(v), {{"stroke", "#666666"}});
    svg.Text(kLeft - 5, Y(v) + 3, TickLabel(v, yStep), {{"text-anchor", "end"}});
  }
  DrawAxisNames(svg, kLeft, kRight, kTop, kBottom, spec.xLabel, spec.yLabel);
  svg.EndGroup();

  const int bins = std::max(spec.bins, 1);
  const double width = (hi - lo) / bins;
  for (std::size_t s = 0; s < series.size(); ++s) {
    // The outline starts and ends on the baseline, with two points per bin for its flat top.
    std::vector<SvgPoint> steps;
    steps.push_back({X(lo), Y(0)});
    for (int k = 0; k < bins; ++k) {
      const double c = counts[s][static_cast<std::size_t>(k)];
      steps.push_back({X(lo + k * width), Y(c)});
      steps.push_back({X(lo + (k + 1) * width), Y(c)});
    }
    steps.push_back({X(hi), Y(0)});
    svg.Polyline(steps, {{"fill", "none"}, {"stroke", series[s].colour.Hex()}, {"stroke-width", "1.5"}});
  }

  svg.BeginGroup({{"font-size", "11"}, {"fill", "#333333"}});
  double y = kTop + 8;
  for (std::size_t s = 0; s < series.size(); ++s) {
    // The legend counts only the binned values, without those FillHistogram skipped.
    int n = 0;
    for (int c : counts[s]) n += c;
    svg.Rect(kRight + 12, y - 8, 14, 8, {{"fill", series[s].colour.Hex()}});
    svg.Text(kRight + 30, y, series[s].label + " (" + std::to_string(n) + ")");
    y += 16;
  }
  svg.EndGroup();
  return svg.Finish();
}

}  // namespace eyet3::display
