/// @file ErrorBarPlotTest.cc
/// @brief Plots of points with error bars: what the SVG holds, where the report puts their section, and the
/// plot as headless Chromium renders it (each point and bar where its value says, in its series' colour).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "Display/ErrorBarPlot.h"
#include "RenderTools.h"

namespace eyet3::display::test {

namespace {

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Plot area of the 600 by 260 picture: x 52 .. 420, y 214 (bottom) .. 30 (top).
double PlotX(double v) { return 52.0 + v * (420.0 - 52.0); }
double PlotY(double v) { return 214.0 - v * (214.0 - 30.0); }

const ErrorBarSpec kSpec{"Acceptance against energy", "log10(E / eV)", "fraction accepted", 0.0, 1.0, 0.0, 1.0};
const Rgb kRed{220, 20, 20}, kBlue{20, 20, 220};

std::vector<ErrorBarSeries> TwoSeries() {
  return {{"red", kRed, {{0.25, 0.5, 0.3, 0.7}, {0.75, 0.9, 0.85, 0.95}, {std::nan(""), 0.5, 0.4, 0.6}}},
          {"blue", kBlue, {{0.5, 0.2, 0.2, 0.2}}}};
}

TEST(ErrorBarPlot, DrawsEachFinitePointWithItsBarAndALegend) {
  const std::string svg = RenderErrorBarSvg(kSpec, TwoSeries());
  EXPECT_EQ(Count(svg, "<circle"), 3u) << "a point without a place is left out";
  EXPECT_NE(svg.find(">red</text>"), std::string::npos);
  EXPECT_NE(svg.find(">fraction accepted</text>"), std::string::npos);
  EXPECT_EQ(svg.find("no entries"), std::string::npos);
  EXPECT_NE(RenderErrorBarSvg(kSpec, {{"none", kRed, {}}}).find("no entries"), std::string::npos);
}

TEST(ErrorBarPlot, SectionGoesBeforeTheEventDisplaysOrAtThePagesEnd) {
  const std::string withDisplays = "<body><h2 id=\"histograms\">H</h2><h2 id=\"displays\">D</h2></body>";
  const std::string page = WithPlotSection(withDisplays, "efficiency", "Efficiency & co", "a <note>", {"<svg/>"});
  const std::size_t at = page.find("<h2 id=\"efficiency\">Efficiency &amp; co</h2>");
  ASSERT_NE(at, std::string::npos) << page;
  EXPECT_LT(page.find("id=\"histograms\""), at);
  EXPECT_LT(at, page.find("id=\"displays\""));
  EXPECT_NE(page.find("a &lt;note&gt;"), std::string::npos);
  const std::string bare = WithPlotSection("<body><p>x</p></body>", "e", "E", "", {"<svg/>"});
  EXPECT_LT(bare.find("<svg/>"), bare.find("</body>"));
}

// Whether a pixel at or beside (x, y) has the colour (a thin line's pixels are blended with the background).
bool Near(const Image& shot, double x, double y, const Rgb& colour) {
  for (double dx : {-1.0, 0.0, 1.0}) {
    int r = 0, g = 0, b = 0;
    shot.At(x + dx, y, r, g, b);
    if (std::abs(r - colour.r) + std::abs(g - colour.g) + std::abs(b - colour.b) < 200) return true;
  }
  return false;
}

TEST(ErrorBarPlot, HeadlessChromiumShowsThePointsAndBarsWhereTheirValuesLie) {
  std::string chromium = FindProgram("chromium");
  if (chromium.empty()) chromium = FindProgram("chromium-browser");
  if (chromium.empty()) GTEST_SKIP() << "no chromium (scripts/install-deps.sh installs it)";
  TempDir dir;
  // The plot alone at the page's corner, its heading and note hidden, so that its pixels are the page's.
  const std::string page = WithPlotSection(
      "<!DOCTYPE html><html><head><style>body{margin:0} h2,p{display:none}</style></head><body></body></html>",
      "efficiency", "Efficiency", "", {RenderErrorBarSvg(kSpec, TwoSeries())});
  {
    FILE* out = std::fopen(dir.File("plot.html").c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(page.c_str(), out);
    std::fclose(out);
  }
  const std::string browser = "timeout 120 " + Quote(chromium) +
                              " --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars"
                              " --force-device-scale-factor=1 --user-data-dir=" +
                              Quote(dir.File("profile"));
  ASSERT_EQ(test::Run(browser + " --window-size=600,260 --screenshot=" + Quote(dir.File("shot.png")) + " " +
                      Quote("file://" + dir.File("plot.html")) + " 2>/dev/null"),
            0);
  Image shot;
  std::string error;
  ASSERT_TRUE(ReadPng(dir.File("shot.png"), shot, error)) << error;
  EXPECT_TRUE(Near(shot, PlotX(0.25), PlotY(0.5), kRed)) << "the first red point";
  EXPECT_TRUE(Near(shot, PlotX(0.25), PlotY(0.65), kRed)) << "its bar, up to 0.7";
  EXPECT_TRUE(Near(shot, PlotX(0.25), PlotY(0.35), kRed)) << "its bar, down to 0.3";
  EXPECT_FALSE(Near(shot, PlotX(0.25), PlotY(0.8), kRed)) << "nothing above the bar";
  EXPECT_TRUE(Near(shot, PlotX(0.75), PlotY(0.9), kRed)) << "the second red point";
  EXPECT_TRUE(Near(shot, PlotX(0.5), PlotY(0.2), kBlue)) << "the blue point";
}

}  // namespace

}  // namespace eyet3::display::test
