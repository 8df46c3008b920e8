/// @file DisplayToolTest.cc
/// @brief `t3 display` and `t3 classify --report`, run as the built program on the sample and on files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "../../Display/RenderTools.h"
#include "ToolRunner.h"

namespace eyet3::test {
namespace {

using DisplayTool = ToolTest;
using ClassifyReport = ToolTest;

// The picture parses in a real renderer and has the display's size, taller by the decisive steps under it
// (and by `extra`, the trace panels, when it has them).
void ExpectRenders(const std::string& svg, const std::string& dir, unsigned extra = 0) {
  const std::string rsvg = eyet3::display::test::FindProgram("rsvg-convert");
  ASSERT_FALSE(rsvg.empty());
  WriteFile(dir + "/picture.svg", svg);
  ASSERT_EQ(eyet3::display::test::Run(eyet3::display::test::Quote(rsvg) + " -f png -o " +
                                      eyet3::display::test::Quote(dir + "/picture.png") + " " +
                                      eyet3::display::test::Quote(dir + "/picture.svg")),
            0);
  eyet3::display::test::Image image;
  std::string error;
  ASSERT_TRUE(eyet3::display::test::ReadPng(dir + "/picture.png", image, error)) << error;
  EXPECT_EQ(image.width, 1200u);
  EXPECT_GE(image.height, 700u + 18u + extra);
  EXPECT_LE(image.height, 700u + 18u * 6u + extra);
}

TEST_F(DisplayTool, OnePictureLeavesOutTheLibrarysStatistics) {
  const ToolResult file = RunTool({"display", "--index", "1", "-o", Path("one.svg")});
  EXPECT_EQ(file.fStatus, 0) << file.fErr;
  EXPECT_EQ(Lines(file.fOut).size(), 1u) << file.fOut;
  EXPECT_EQ(file.fErr.find("T3 Statistics"), std::string::npos);
  const ToolResult out = RunTool({"display", "--index", "1"});
  EXPECT_EQ(out.fStatus, 0) << out.fErr;
  EXPECT_EQ(out.fOut.find("T3 Statistics"), std::string::npos);
  EXPECT_EQ(out.fErr.find("T3 Statistics"), std::string::npos);
}

TEST_F(DisplayTool, TimePanelOfAHorizontalShowerRunsItsAzimuthAsTheSkyDoes) {
  const ToolResult r = RunTool({"display", "--index", "321"});  // a horizontal shower of the sample
  ASSERT_EQ(r.fStatus, 0) << r.fErr;
  ASSERT_NE(r.fOut.find("Horizontal Shower"), std::string::npos);
  EXPECT_NE(r.fOut.find("azimuth of the pixel [deg] (increasing to the left, as above)"), std::string::npos);
  // The selected pixels' marks in the time panel: a larger azimuth lies further left, as on the sky.
  const std::regex mark(R"re(<circle cx="([0-9.]+)" cy="([0-9.]+)"[^>]*><title>selected: [^;]*; azimuth ([-0-9.]+))re");
  std::vector<std::pair<double, double>> marks;  // azimuth, x
  for (auto it = std::sregex_iterator(r.fOut.begin(), r.fOut.end(), mark); it != std::sregex_iterator(); ++it)
    if (std::stod((*it)[2]) > 492.0) marks.emplace_back(std::stod((*it)[3]), std::stod((*it)[1]));
  ASSERT_GE(marks.size(), 4u);
  std::sort(marks.begin(), marks.end());
  for (std::size_t i = 1; i < marks.size(); ++i)
    if (marks[i].first > marks[i - 1].first) {
      EXPECT_LT(marks[i].second, marks[i - 1].second) << marks[i].first;
    }
}

TEST_F(DisplayTool, TitleSaysGroundTimeAndAnEmptyEventWhatTriggeredIt) {
  const ToolResult shower = RunTool({"display", "--index", "1"});
  EXPECT_NE(shower.fOut.find(", ground time "), std::string::npos);
  const ToolResult r = RunTool({"display", "--index", "6"});  // an empty event of the sample
  ASSERT_EQ(r.fStatus, 0) << r.fErr;
  EXPECT_NE(
      r.fOut.find(
          "0 pixels selected of 6 triggered \xC2\xB7 0 removed by the fits \xC2\xB7 triggered: mirror 2 (6 pixels)"),
      std::string::npos);
}

TEST_F(DisplayTool, DrawsOneEventOfTheSampleOrOfAFile) {
  const std::string& dir = Dir();
  const std::string out = dir + "/event.svg";
  struct Case {
    std::vector<std::string> args;
    std::string title;  // what the picture's title starts with
    bool toFile;
  };
  // Position 2 of the fixture is event 32 of the sample, which is its position 31.
  const std::vector<Case> cases = {
      {{"display", "--index", "31"}, "Event 32 ", false},
      {{"display", "--event", "32", "-o", out}, "Event 32 ", true},
      {{"display", SampleFile(), "--index", "2", "-o", out}, "Event 32 ", true},
      {{"display", SampleFile(), "--event", "32"}, "Event 32 ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + c.args.back() : "");
    std::remove(out.c_str());
    const ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.fStatus, 0) << r.fErr;
    const std::string svg = c.toFile ? ReadFile(out) : r.fOut;
    // On standard output the picture stands alone: the classifier's reports and table go elsewhere.
    ASSERT_EQ(svg.rfind("<svg ", 0), 0u) << svg.substr(0, 200);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    EXPECT_NE(svg.find(">" + c.title), std::string::npos);
    if (c.toFile) {
      EXPECT_NE(r.fOut.find("event 32"), std::string::npos) << r.fOut;
    }
    ExpectRenders(svg, dir);
  }
}

TEST_F(DisplayTool, TracesGoUnderThePicture) {
  // Event 32 of the sample: a close shower of 12 selected pixels, each drawn with its trace (150 pixels high,
  // under a heading of 34, and 8 below).
  const ToolResult r = RunTool({"display", "--index", "31", "--traces"});
  EXPECT_EQ(r.fStatus, 0) << r.fErr;
  EXPECT_NE(r.fOut.find(">Event 32 "), std::string::npos);
  const std::size_t traces = r.fOut.find(">FADC traces of event 32: 12 of 12 pixels<");
  ASSERT_NE(traces, std::string::npos);
  EXPECT_EQ(Count(r.fOut.substr(traces), ", column "), 12u);
  EXPECT_EQ(Count(r.fOut.substr(traces), " pulse at bin "), 12u);
  ExpectRenders(r.fOut, Dir(), 34 + 12 * 150 + 8);
}

TEST_F(DisplayTool, DamagedEventOnTheWayStillDrawsWithStatusOne) {
  const std::string& dir = Dir();
  const ToolResult r = RunTool({"display", MakeDamagedJson(dir), "--index", "4", "-o", dir + "/e.svg"});
  EXPECT_EQ(r.fStatus, 1) << r.fErr;
  EXPECT_FALSE(r.fErr.empty());
  ExpectRenders(ReadFile(dir + "/e.svg"), dir);
}

TEST_F(DisplayTool, UsageErrorsAndEventsThatAreNotThere) {
  const std::string& dir = Dir();
  const std::vector<std::vector<std::string>> cases = {
      {"display"},
      {"display", "--index", "1", "--event", "2"},
      {"display", "--event", "999999"},
      {"display", "--index", "2000"},
      {"display", SampleFile(), "--index", "6"},
      {"display", SampleFile(), "--event", "33"},
      {"display", dir + "/missing.jsonl", "--index", "0"},
      {"display", "--index", "0", "-o", dir + "/no/such/dir/e.svg"},
      {"display", SampleFile(), "--index", "0", "-o", SampleFile()},
      {"classify", "--report", dir + "/no/such/dir/r.html"},
      {"classify", SampleFile(), "--report", SampleFile()},
  };
  for (const auto& args : cases) {
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.fStatus, 2) << args.back() << "\n" << r.fErr;
    EXPECT_FALSE(r.fErr.empty()) << args.back();
    EXPECT_EQ(r.fOut.find("<svg"), std::string::npos);
    EXPECT_EQ(r.fOut.find("T3 results"), std::string::npos) << "no event classified before the error";
  }
}

// The count of a class in the library's table, the last thing on standard output ("*  Muons    12   *").
std::string LibraryCount(const std::string& out, const std::string& name) {
  const std::size_t at = out.rfind(name + " ");
  if (at == std::string::npos) return "?";
  int n = -1;
  std::sscanf(out.c_str() + at + name.size(), "%d", &n);
  return std::to_string(n);
}

TEST_F(ClassifyReport, WritesTheRunOfTheSampleAndOfFiles) {
  const std::string& dir = Dir();
  const std::string report = dir + "/report.html";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> inputs;  // the lines of the inputs section
  };
  WriteFile(dir + "/empty.jsonl", "");
  const std::vector<Case> cases = {
      {{"classify", "--quiet", "--report", report},
       0,
       {"&lt;sample&gt;: 2000 events classified (the built-in sample: simulated, seed 1, default mix)"}},
      // Every input is listed, the empty and unopenable ones too, with the damaged events of each.
      {{"classify", "--quiet", SampleFile(), MakeDamagedJson(dir), dir + "/empty.jsonl", dir + "/missing.jsonl",
        "--report", report},
       2,
       {SampleFile() + ": 6 events classified", dir + "/damaged.jsonl: 5 events classified, 1 damaged event skipped",
        dir + "/empty.jsonl: 0 events classified", dir + "/missing.jsonl: not read: No such file or directory"}},
      {{"classify", "--quiet", SampleFile(), "--select", "index=0-3", "--report", report},
       0,
       {SampleFile() + ": 4 events classified of 5 read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs.front());
    std::remove(report.c_str());
    const ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.fStatus, c.status) << r.fErr;
    const std::string page = ReadFile(report);
    ASSERT_FALSE(page.empty());
    std::string list = "<ul class=\"inputs\">\n";
    for (const std::string& line : c.inputs) list += "<li>" + line + "</li>\n";
    EXPECT_NE(page.find(list + "</ul>"), std::string::npos) << page.substr(page.find("<ul class=\"inputs\">"), 600);
    // The page's table holds the library's counts.
    for (const char* name : {"Muons", "Noise", "Shower candidates", "Large Event"})
      EXPECT_NE(page.find(std::string(name) + "</td><td>" + LibraryCount(r.fOut, name) + "</td>"), std::string::npos)
          << name;
    EXPECT_NE(page.find("class=\"confusion\""), std::string::npos);
    EXPECT_GE(Count(page, "<figure class=\"event-display\">\n<svg "), 3u);
    EXPECT_EQ(page.find("<script"), std::string::npos);
  }
}

}  // namespace
}  // namespace eyet3::test
