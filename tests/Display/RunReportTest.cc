/// @file RunReportTest.cc
/// @brief The HTML run report: its counts against the library's own table, its self-containment, its
/// failures to write, and the page as headless Chromium renders it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "Kestrel/ErrorLogger.h"
#include "Simulation/EventSimulator.h"
#include "T3/EyeEventClassifier.h"
#include "RenderTools.h"
#include "Display/RunReport.h"
#include "T3/T3PixelList.h"

namespace eyet3::display::test {

namespace {

// Runs simulated events through the shared classifier into one report, then checks the page
// against what the classifier counted and against a real browser. The suite fixture fills its
// static report, statistics and pixel counts once, and the tests built on it query them without
// adding events, so their order does not matter. Other tests build small reports by hand to check
// class codes, escaping and failed writes. This constant serves both as the report's limit per
// class and in the expected number of figures, so the two cannot drift apart.
constexpr unsigned kPictures = 2;

// Counts matches that do not overlap, as the search resumes behind each one: "aa" is found twice
// in "aaaa". `what` must not be empty, or the search would stay at the same place forever.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A simulated run of the default mix through the classifier, every event into one report.
class Run : public testing::Test {
 protected:
  // GoogleTest calls this once before the fixture's first test, so the costly simulation and
  // classification are shared. The fixed seed gives every test the same sample.
  static void SetUpTestSuite() {
    std::ostringstream sink;
    Kestrel::ErrorLogger::GetInstance().SetStream(Kestrel::ErrorLogger::eInfo, sink);
    EyeEventClassifier& c = EyeEventClassifier::GetInstance();
    c.SetPrintLevel(0);
    RunReportOptions options;
    options.title = "Sample <run> & co";
    options.picturesPerClass = kPictures;
    fReport = std::make_unique<RunReport>(options);
    fReport->AddInput("<sample>: 300 simulated events");
    SimOptions sim;
    sim.seed = 1;
    EventSimulator simulator(sim);
    TEyeEvent event;
    for (uint64_t i = 0; i < 300; ++i) {
      simulator.Generate(i, event);
      c.DoClassification(&event);
      // The report takes the result out of the classifier, so this call must follow
      // DoClassification of the same event and precede the next one. The -1.0 gives no time for
      // the event, which the check of the mean time relies on.
      fReport->AddEvent(event, c, {"<sample>", i}, -1.0);
      const T3PixelList* list = c.GetT3PixelList();
      // The traces cover removed pixels as well as selected ones, so both are added. A null list
      // counts as no selected pixels.
      fPixels[event.GetEventHeader()->GetEventNo()] =
          (list ? list->GetT3Pixels() : 0) + static_cast<int>(c.GetRejectedPixels().size());
    }
    // Taken after the last event. The row by row comparison holds only if these totals cover just
    // the 300 events above.
    fLibrary = c.GetStatistics();
    fReport->SetLibraryStatistics(fLibrary);
    // The sink is a local stream, so the logger has to let go of it before this function returns.
    Kestrel::ErrorLogger::GetInstance().ResetStreams();
  }
  static void TearDownTestSuite() { fReport.reset(); }

  static std::unique_ptr<RunReport> fReport;
  static T3Statistics fLibrary;
  static std::map<unsigned, int> fPixels;  // selected and removed pixels by event number
};
std::unique_ptr<RunReport> Run::fReport;
T3Statistics Run::fLibrary;
std::map<unsigned, int> Run::fPixels;

TEST_F(Run, CountsAsTheLibraryDoesAndShowsTheFirstEventsOfEachClass) {
  uint64_t shown = 0;
  for (int row = 0; row < kT3NReportedClasses; ++row) {
    const int n = fLibrary.fCounts[static_cast<std::size_t>(row)];
    EXPECT_EQ(fReport->NEventsInRow(row), static_cast<uint64_t>(n)) << kT3ReportedClasses[row].fLabel;
    // A class shows at most two pictures: five events add 2, one event adds 1 and an empty class
    // adds 0.
    shown += std::min<uint64_t>(kPictures, static_cast<uint64_t>(n));
  }
  EXPECT_EQ(fReport->NEvents(), 300u);
  const std::string page = fReport->Html();
  // The picture must follow the figure's opening tag directly, so the trace drawings further down
  // in the same figure are not counted.
  EXPECT_EQ(Count(page, "<figure class=\"event-display\">\n<svg "), shown);
  EXPECT_NE(page.find("class=\"confusion\""), std::string::npos);  // the simulator's events carry truth
  // No per-event times given: the library's own mean is shown, and its table as the library prints it.
  char mean[64];
  std::snprintf(mean, sizeof mean, "%.2f ms real, %.2f ms CPU", fLibrary.fRealSeconds * 1000.0 / fLibrary.fNTimed,
                fLibrary.fCpuSeconds * 1000.0 / fLibrary.fNTimed);
  EXPECT_NE(page.find(mean), std::string::npos) << mean;
  EXPECT_NE(page.find("<pre>************ T3 Statistics *************\n"), std::string::npos);
}

TEST_F(Run, EachDisplayedEventHasItsTracesUnderIt) {
  const std::string page = fReport->Html();
  const std::string open = "<figure class=\"event-display\">\n";
  // The fixture leaves this option alone, so a default object holds the limit its report used.
  const int most = static_cast<int>(RunReportOptions{}.tracesPerPicture);
  std::size_t withTraces = 0;
  for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    const std::string figure = page.substr(at, page.find("</figure>", at) - at);
    const std::size_t caption = figure.find("<figcaption>event ");
    ASSERT_NE(caption, std::string::npos);
    // 18 is the length of "<figcaption>event ", so the number starts right there; stoul stops at
    // the first character that is not a digit.
    const unsigned eventNo = static_cast<unsigned>(std::stoul(figure.substr(caption + 18)));
    // Checked before the lookup below, because operator[] would quietly insert a zero for an
    // unknown event number.
    ASSERT_EQ(fPixels.count(eventNo), 1u);
    const int n = fPixels[eventNo];
    SCOPED_TRACE("event " + std::to_string(eventNo) + ", " + std::to_string(n) + " pixels");
    // Under the event's picture, before its caption; an event without pixels has no traces to show.
    const std::size_t traces = figure.find("<div class=\"traces\">\n<svg ");
    if (n == 0) {
      EXPECT_EQ(traces, std::string::npos);
      continue;
    }
    ASSERT_NE(traces, std::string::npos);
    ++withTraces;
    // The first closing svg tag in the figure ends the event's own picture.
    EXPECT_GT(traces, figure.find("</svg>"));
    EXPECT_LT(traces, caption);
    const int drawn = std::min(n, most);
    EXPECT_NE(figure.find(">FADC traces of event " + std::to_string(eventNo) + ": " + std::to_string(drawn) + " of " +
                              std::to_string(n) + " pixels",
                          traces),
              std::string::npos);
    EXPECT_EQ(Count(figure.substr(traces), ", column "), static_cast<std::size_t>(drawn));
  }
  // Without this, a page with no figures, or with none that has traces, would pass the loop
  // unnoticed.
  EXPECT_GT(withTraces, 5u);
}

TEST(RunReport, ClassCodesFallIntoTheRowsOfTheLibrarysTable) {
  const std::vector<std::pair<int, const char*>> cases = {
      {2, "Large Event"},        {5, "Muons"},          {8, "Noise"},         {4, "Empty"},
      {6, "Long Muons"},         {9, "Muon and noise"}, {7, "Close showers"}, {12, "Horizontal Showers"},
      {11, "Shower candidates"}, {0, "Unclassified"},   {1, "Unclassified"},  {3, "Unclassified"},
      {10, "Unclassified"},      {13, "Unclassified"},  {99, "Unclassified"}, {-1, "Unclassified"},
  };
  for (const auto& [code, name] : cases) {
    // A new report for each code, so exactly one row may hold 1: code 8 must count under "Noise"
    // and leave the other rows at 0.
    RunReport report;
    EventPicture picture;
    picture.eventClass = code;
    report.AddPicture(picture, {}, -1.0);
    for (int row = 0; row < kT3NReportedClasses; ++row) {
      const bool named = std::string(kT3ReportedClasses[row].fLabel) == name;
      EXPECT_EQ(report.NEventsInRow(row), named ? 1u : 0u) << code << " " << kT3ReportedClasses[row].fLabel;
    }
    // Its display goes under the same row.
    const std::string page = report.Html();
    EXPECT_NE(page.find(std::string("\">") + name + ": 1 of 1 events</h3>"), std::string::npos) << code;
  }
}

TEST(RunReport, PageIsSelfContainedAndEscaped) {
  RunReport report;
  report.AddInput("file<script>alert(1)</script>&.jsonl");
  EventPicture picture;
  picture.eventClass = 99;
  picture.className = "Unknown <Class>";
  // The time is in seconds: 0.002 must appear below as 2.0000 ms.
  report.AddPicture(picture, {"a\"b.jsonl", 3}, 0.002);
  const std::string page = report.Html();
  EXPECT_NE(page.find("file&lt;script&gt;alert(1)&lt;/script&gt;&amp;.jsonl"), std::string::npos);
  EXPECT_NE(page.find("Unknown &lt;Class&gt;"), std::string::npos);
  // Markup that could load or run something. The input's name holds a script tag, so "<script" is
  // absent only if that name was escaped.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link", "<img", "<iframe"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_EQ(page.find("class=\"confusion\""), std::string::npos);  // no truth, no confusion table
  EXPECT_NE(page.find("2.0000 ms per event"), std::string::npos);
  EXPECT_EQ(report.NEventsInRow(T3ReportedClassRow(0)), 1u);
}

TEST(RunReport, AFileThatCannotBeWrittenIsAnError) {
  RunReport report;
  std::string error;
  // This path fails on opening, since its folder does not exist. /dev/full opens normally and
  // refuses the data, so the second case needs write errors to be noticed too.
  EXPECT_FALSE(report.WriteFile("/nonexistent-dir/report.html", error));
  EXPECT_NE(error.find("/nonexistent-dir/report.html"), std::string::npos);
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::fclose(full);
  // Cleared so that the message checked below comes from the second failure.
  error.clear();
  EXPECT_FALSE(report.WriteFile("/dev/full", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(Run, HeadlessChromiumRendersThePage) {
  // Inside this fixture the name Run means the class and hides the function from RenderTools.h,
  // hence the full names.
  std::string chromium = eyet3::display::test::FindProgram("chromium");
  if (chromium.empty()) chromium = eyet3::display::test::FindProgram("chromium-browser");
  if (chromium.empty()) GTEST_SKIP() << "no chromium (scripts/install-deps.sh installs it)";
  eyet3::display::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(fReport->WriteFile(dir.File("report.html"), error)) << error;
  // A hanging browser is ended after 120 seconds and gives a nonzero status, which fails the test.
  // The profile lies in the temporary folder and goes with it.
  const std::string browser = "timeout 120 " + eyet3::display::test::Quote(chromium) +
                              " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" +
                              eyet3::display::test::Quote(dir.File("profile"));
  const std::string page = eyet3::display::test::Quote("file://" + dir.File("report.html"));

  // Logging to stderr brings the page's console messages into log.txt, where the search for
  // CONSOLE finds them.
  ASSERT_EQ(eyet3::display::test::Run(browser + " --enable-logging=stderr --v=0 --window-size=1280,2400 --screenshot=" +
                                      eyet3::display::test::Quote(dir.File("shot.png")) + " " + page + " 2>" +
                                      eyet3::display::test::Quote(dir.File("log.txt"))),
            0);
  eyet3::display::test::Image shot;
  ASSERT_TRUE(eyet3::display::test::ReadPng(dir.File("shot.png"), shot, error)) << error;
  EXPECT_EQ(shot.width, 1280u);
  EXPECT_EQ(shot.height, 2400u);
  EXPECT_GT(shot.DistinctColours(1000), 100u) << "the screenshot is (nearly) blank";
  const std::string log = eyet3::display::test::ReadText(dir.File("log.txt"));
  EXPECT_EQ(log.find("CONSOLE"), std::string::npos) << log;

  // A second run prints the document as the browser's parser built it, so the checks below see the
  // parsed structure and not the written text.
  ASSERT_EQ(eyet3::display::test::Run(browser + " --dump-dom " + page + " >" +
                                      eyet3::display::test::Quote(dir.File("dom.html")) + " 2>/dev/null"),
            0);
  const std::string dom = eyet3::display::test::ReadText(dir.File("dom.html"));
  EXPECT_NE(dom.find("<table class=\"statistics\">"), std::string::npos);
  EXPECT_NE(dom.find("<table class=\"confusion\">"), std::string::npos);
  EXPECT_NE(dom.find("Shower candidates"), std::string::npos);
  const std::size_t figure = dom.find("<figure class=\"event-display\">");
  ASSERT_NE(figure, std::string::npos);
  // If no svg follows, find returns npos, the largest value, and the comparison fails as it
  // should.
  EXPECT_LT(dom.find("<svg", figure), dom.find("</figure>", figure)) << "an event display inside its figure";
}

}  // namespace

TEST_F(Run, HistogramsNameTheirAxesAndUnitsAndShowWhereTheValuesLie) {
  const std::string page = fReport->Html();
  const std::size_t at = page.find("<h2 id=\"histograms\">");
  ASSERT_NE(at, std::string::npos);
  // Cuts the page from the heading to the next closing div, so labels elsewhere cannot satisfy the
  // checks.
  const std::string hists = page.substr(at, page.find("</div>", at) - at);
  EXPECT_EQ(Count(hists, ">events</text>"), 4u) << "a y-axis label on every histogram";
  EXPECT_NE(hists.find("total signal [FADC counts]"), std::string::npos);
  // The azimuths of the normal lie in 0..180 degrees: the axis starts at 0, not at -180.
  const std::size_t phi = hists.find("azimuth of the normal");
  ASSERT_NE(phi, std::string::npos);
  // Narrowed to this one drawing, since another histogram's axis may well carry a label of 0.
  const std::string phiSvg = hists.substr(phi, hists.find("</svg>", phi) - phi);
  EXPECT_EQ(phiSvg.find(">-180</text>"), std::string::npos);
  EXPECT_NE(phiSvg.find(">0</text>"), std::string::npos);
}

TEST_F(Run, TruthTableFitsANarrowWindow) {
  const std::string page = fReport->Html();
  // Inside a box that scrolls on its own, with header cells that may wrap.
  EXPECT_NE(page.find("<div class=\"wide\">\n<table class=\"confusion\">"), std::string::npos);
  EXPECT_NE(page.find(".wide{max-width:100%;overflow-x:auto}"), std::string::npos);
  // The rule is left open at its end, so further properties may follow.
  EXPECT_NE(page.find("table.confusion th{white-space:normal"), std::string::npos);
}

}  // namespace eyet3::display::test
