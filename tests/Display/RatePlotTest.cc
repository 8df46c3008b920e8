/// @file RatePlotTest.cc
/// @brief The history of a run's rates: each class's steps at its events per second, long runs summed into wider
/// steps, and the report's section and reload.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Display/RatePlot.h"
#include "Display/RunReport.h"
#include "Display/SvgWriter.h"

namespace eyet3::display::test {
namespace {

/// The points of each polyline of an SVG, in order.
std::vector<std::vector<std::string>> Polylines(const std::string& svg) {
  std::vector<std::vector<std::string>> lines;
  const std::regex polyline("<polyline points=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline); it != std::sregex_iterator(); ++it) {
    std::vector<std::string> points;
    const std::string all = (*it)[1];
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = std::min(all.find(' ', at), all.size());
      points.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    lines.push_back(points);
  }
  return lines;
}

// Plot area of the 600 by 260 picture: y 214 (bottom) .. 30 (top); the top is 1.08 times the highest rate.
std::string PlotY(double rate, double highest) { return SvgWriter::Number(214.0 - rate / (highest * 1.08) * 184.0); }

TEST(RatePlot, EachClassIsDrawnAtItsEventsPerSecondWithALegend) {
  // Ten-second bins: 10 and 20 events are 1 and 2 a second; the other class's 5 are half a second.
  const std::vector<RateLine> lines = {{"muon", {200, 0, 0}, {10, 20}}, {"noise", {0, 0, 200}, {5}}};
  const std::string svg = RenderRatePlotSvg(10, lines);
  const std::vector<std::vector<std::string>> drawn = Polylines(svg);
  ASSERT_EQ(drawn.size(), 2u);
  ASSERT_EQ(drawn[0].size(), 4u);  // two steps, each a start and an end
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(drawn[0][i].substr(drawn[0][i].find(',') + 1), PlotY(i < 2 ? 1.0 : 2.0, 2.0)) << i;
  EXPECT_EQ(drawn[1][0].substr(drawn[1][0].find(',') + 1), PlotY(0.5, 2.0));
  EXPECT_NE(svg.find(">muon (30)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">noise (5)</text>"), std::string::npos);
  EXPECT_NE(RenderRatePlotSvg(10, {}).find("no events yet"), std::string::npos);
}

TEST(RatePlot, ALongRunIsSummedIntoWiderStepsThatKeepItsRate) {
  // A day of ten-second bins, two events in each: 0.2 a second, drawn in at most 360 steps.
  const std::vector<RateLine> lines = {{"noise", {0, 0, 200}, std::vector<double>(8640, 2.0)}};
  const std::vector<std::vector<std::string>> drawn = Polylines(RenderRatePlotSvg(10, lines));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_LE(drawn[0].size(), 2u * 360);
  for (const std::string& point : drawn[0]) EXPECT_EQ(point.substr(point.find(',') + 1), PlotY(0.2, 0.2)) << point;
}

TEST(RatePlot, TheReportShowsTheRatesAndAsksForAReloadOnlyWhenTold) {
  RunReportOptions options;
  const std::string plain = RunReport(options).Html();
  EXPECT_EQ(plain.find("http-equiv"), std::string::npos);
  EXPECT_EQ(plain.find("id=\"rates\""), std::string::npos);
  options.reloadSeconds = 3;
  RunReport live(options);
  live.SetRateHistory(10, {{"muon", {200, 0, 0}, {1}}}, "1 event in 4 s & more");
  const std::string page = live.Html();
  EXPECT_NE(page.find("<head>\n<meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" content=\"3\">\n"),
            std::string::npos);
  const std::size_t rates = page.find("<h2 id=\"rates\">Rates</h2>");
  ASSERT_NE(rates, std::string::npos);
  EXPECT_LT(page.find("id=\"inputs\""), rates);
  EXPECT_NE(page.find("1 event in 4 s &amp; more", rates), std::string::npos);
  EXPECT_NE(page.find("<svg", rates), std::string::npos);
}

}  // namespace
}  // namespace eyet3::display::test
