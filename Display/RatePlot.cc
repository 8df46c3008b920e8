/*
 * Turns counts per time bin into events per second and draws one step line per class in a small
 * fixed-size SVG. Neighbouring bins are first merged into at most 360 points, then the highest
 * rate over the lines sets the vertical scale. Frame, ticks, lines and legend follow in that
 * order. The merged rates stay in the order of the input lines, which the drawing loop relies on
 * for colours.
 */
#include "Display/RatePlot.h"

#include <algorithm>

#include "Display/PlotAxes.h"
#include "Display/PlotFrame.h"
#include "Display/SvgWriter.h"

namespace eyet3::display {

namespace {
constexpr double kW = 600.0, kH = 260.0;
constexpr double kLeft = 52.0, kRight = 420.0, kTop = 30.0, kBottom = 214.0;
/// The most points a line is drawn with.
constexpr std::size_t kMaxPoints = 360;
}  // namespace

std::string RenderRatePlotSvg(double binSeconds, const std::vector<RateLine>& lines) {
  SvgWriter svg(kW, kH);
  svg.Rect(0, 0, kW, kH, {{"fill", "#ffffff"}});
  svg.Text(kLeft, 18, "events per second, by class", {{"font-size", "13"}, {"font-weight", "bold"}});
  svg.Rect(kLeft, kTop, kRight - kLeft, kBottom - kTop, {{"fill", "#fbfbfb"}, {"stroke", "#999999"}});
  std::size_t bins = 0;
  for (const RateLine& line : lines) bins = std::max(bins, line.counts.size());
  // Past this point there is at least one bin and a positive width, so the divisions below have
  // nonzero divisors.
  if (bins == 0 || !(binSeconds > 0)) {
    svg.Text((kLeft + kRight) / 2, (kTop + kBottom) / 2, "no events yet",
             {{"font-size", "12"}, {"fill", "#777777"}, {"text-anchor", "middle"}});
    return svg.Finish();
  }
  // Bins summed `group` at a time, so that a long run still fits.
  const std::size_t group = (bins + kMaxPoints - 1) / kMaxPoints;
  // For 1000 bins `group` is 3, so each point spans three bins and there are 334 points.
  const double width = binSeconds * static_cast<double>(group);
  const std::size_t points = (bins + group - 1) / group;
  std::vector<std::vector<double>> rates;
  double top = 0;
  for (const RateLine& line : lines) {
    // Each line gets the full number of points: one shorter than the longest is padded with zero
    // rates, so the drawing loop can index all of them alike.
    std::vector<double> rate(points, 0.0);
    for (std::size_t i = 0; i < line.counts.size(); ++i) rate[i / group] += line.counts[i] / width;
    for (double r : rate) top = std::max(top, r);
    rates.push_back(std::move(rate));
  }
  // With no counts at all the axis runs to 1, which keeps Y from dividing by zero.
  top = top > 0 ? top * 1.08 : 1.0;
  // The axis is at least one second long; a single bin of 0.5 s therefore fills only its left
  // half.
  const double minutes = std::max(static_cast<double>(points) * width / 60.0, 1.0 / 60.0);
  const auto X = [&](double m) { return kLeft + m / minutes * (kRight - kLeft); };
  const auto Y = [&](double r) { return kBottom - r / top * (kBottom - kTop); };

  svg.BeginGroup({{"font-size", "10"}, {"fill", "#444444"}});
  const double xStep = NiceStep(minutes, 6);
  for (double v : TickValues(0.0, minutes, xStep)) {
    svg.Line(X(v), kBottom, X(v), kBottom + 3, {{"stroke", "#666666"}});
    svg.Text(X(v), kBottom + 14, TickLabel(v, xStep), {{"text-anchor", "middle"}});
  }
  const double yStep = NiceStep(top, 4);
  for (double v : TickValues(0.0, top, yStep)) {
    svg.Line(kLeft - 3, Y(v), kLeft, Y(v), {{"stroke", "#666666"}});
    svg.Text(kLeft - 5, Y(v) + 3, TickLabel(v, yStep), {{"text-anchor", "end"}});
  }
  DrawAxisNames(svg, kLeft, kRight, kTop, kBottom, "minutes since the run began (wall clock)", "events / s");
  svg.EndGroup();

  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::vector<SvgPoint> steps;
    for (std::size_t p = 0; p < points; ++p) {
      // Points are `width` seconds apart, while the axis is in minutes.
      const double from = static_cast<double>(p) * width / 60.0;
      steps.push_back({X(from), Y(rates[l][p])});
      steps.push_back({X(from + width / 60.0), Y(rates[l][p])});
    }
    svg.Polyline(steps, {{"fill", "none"}, {"stroke", lines[l].colour.Hex()}, {"stroke-width", "1.5"}});
  }
  svg.BeginGroup({{"font-size", "11"}, {"fill", "#333333"}});
  double y = kTop + 8;
  for (const RateLine& line : lines) {
    // The legend shows the number of events summed from the unmerged counts, not a rate.
    double n = 0;
    for (double c : line.counts) n += c;
    svg.Rect(kRight + 12, y - 8, 14, 8, {{"fill", line.colour.Hex()}});
    svg.Text(kRight + 30, y, line.label + " (" + TickLabel(n, 1.0) + ")");
    y += 16;
  }
  svg.EndGroup();
  return svg.Finish();
}

}  // namespace eyet3::display
