/*
 * Draws series of points with error bars into one SVG string, and splices such strings into a
 * finished HTML page. The drawing goes from the frame through axes and series to the legend, each
 * part painted over the ones before it. The page function works on text alone and knows nothing of
 * how the plots were made.
 */
#include "Display/ErrorBarPlot.h"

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

std::string RenderErrorBarSvg(const ErrorBarSpec& spec, const std::vector<ErrorBarSeries>& series) {
  SvgWriter svg(kW, kH);
  svg.Rect(0, 0, kW, kH, {{"fill", "#ffffff"}});
  svg.Text(kLeft, 18, spec.title, {{"font-size", "13"}, {"font-weight", "bold"}});
  svg.Rect(kLeft, kTop, kRight - kLeft, kBottom - kTop, {{"fill", "#fbfbfb"}, {"stroke", "#999999"}});
  // An empty or reversed range is widened to one unit, which keeps the divisions in X and Y off
  // zero and gives clamp its bounds in order.
  const double xLo = spec.xLo, xHi = spec.xHi > spec.xLo ? spec.xHi : spec.xLo + 1.0;
  const double yLo = spec.yLo, yHi = spec.yHi > spec.yLo ? spec.yHi : spec.yLo + 1.0;
  const auto X = [&](double v) { return kLeft + (std::clamp(v, xLo, xHi) - xLo) / (xHi - xLo) * (kRight - kLeft); };
  // Picture y grows downwards, so the value is taken off the bottom edge: on an axis from 0 to 1,
  // 0.25 lands at 214 - 0.25 * 184 = 168. Values outside the axis are drawn on its border.
  const auto Y = [&](double v) { return kBottom - (std::clamp(v, yLo, yHi) - yLo) / (yHi - yLo) * (kBottom - kTop); };

  svg.BeginGroup({{"font-size", "10"}, {"fill", "#444444"}});
  const double xStep = NiceStep(xHi - xLo, 6);
  for (double v : TickValues(xLo, xHi, xStep)) {
    svg.Line(X(v), kBottom, X(v), kBottom + 3, {{"stroke", "#666666"}});
    svg.Text(X(v), kBottom + 14, TickLabel(v, xStep), {{"text-anchor", "middle"}});
  }
  const double yStep = NiceStep(yHi - yLo, 4);
  for (double v : TickValues(yLo, yHi, yStep)) {
    svg.Line(kLeft - 3, Y(v), kLeft, Y(v), {{"stroke", "#666666"}});
    svg.Line(kLeft, Y(v), kRight, Y(v), {{"stroke", "#eeeeee"}});
    svg.Text(kLeft - 5, Y(v) + 3, TickLabel(v, yStep), {{"text-anchor", "end"}});
  }
  DrawAxisNames(svg, kLeft, kRight, kTop, kBottom, spec.xLabel, spec.yLabel);
  svg.EndGroup();

  bool any = false;
  for (const ErrorBarSeries& s : series) {
    const std::string colour = s.colour.Hex();
    std::vector<SvgPoint> line;
    for (const ErrorBarPoint& p : s.points) {
      // A point without a finite place is dropped, and the line then joins its two neighbours
      // directly.
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      any = true;
      line.push_back({X(p.x), Y(p.y)});
      if (std::isfinite(p.low) && std::isfinite(p.high) && p.high > p.low) {
        svg.Line(X(p.x), Y(p.low), X(p.x), Y(p.high), {{"stroke", colour}, {"stroke-width", "1.2"}});
        svg.Line(X(p.x) - 3, Y(p.low), X(p.x) + 3, Y(p.low), {{"stroke", colour}});
        svg.Line(X(p.x) - 3, Y(p.high), X(p.x) + 3, Y(p.high), {{"stroke", colour}});
      }
    }
    if (line.size() > 1) svg.Polyline(line, {{"fill", "none"}, {"stroke", colour}, {"stroke-width", "1"}});
    for (const SvgPoint& p : line) svg.Circle(p.x, p.y, 2.5, {{"fill", colour}});
  }
  if (!any)
    svg.Text((kLeft + kRight) / 2, (kTop + kBottom) / 2, "no entries",
             {{"font-size", "12"}, {"fill", "#777777"}, {"text-anchor", "middle"}});

  svg.BeginGroup({{"font-size", "11"}, {"fill", "#333333"}});
  double y = kTop + 8;
  for (const ErrorBarSeries& s : series) {
    svg.Rect(kRight + 12, y - 8, 14, 8, {{"fill", s.colour.Hex()}});
    svg.Text(kRight + 30, y, s.label);
    y += 16;
  }
  svg.EndGroup();
  return svg.Finish();
}

std::string WithPlotSection(const std::string& page, const std::string& id, const std::string& title,
                            const std::string& note, const std::vector<std::string>& svgs) {
  std::string section = "<h2 id=\"" + SvgWriter::Escape(id) + "\">" + SvgWriter::Escape(title) +
                        "</h2>\n<p class=\"note\">" + SvgWriter::Escape(note) + "</p>\n<div class=\"hists\">\n";
  for (const std::string& svg : svgs) section += svg;
  section += "</div>\n";
  // Each new section goes directly before the displays heading, so sections added by repeated
  // calls appear in the order of the calls. Without that heading the last closing body tag serves,
  // and without either the section is appended.
  std::size_t at = page.find("<h2 id=\"displays\">");
  if (at == std::string::npos) at = page.rfind("</body>");
  if (at == std::string::npos) return page + section;
  return page.substr(0, at) + section + page.substr(at);
}

}  // namespace eyet3::display
