// The per-event report in both forms, the statistics table, the settings display and
// the listing of the selected pixels, character for character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ClassifierTestAccess.h"
#include "Kestrel/ErrorLogger.h"
#include "support/EventBuilder.h"
#include "Kestrel/FdConfig.h"

using Access = EyeEventClassifierTestAccess;
using eyet3::test::LogCapture;
using Kestrel::ErrorLogger;

namespace {

// Flushing pushes buffered writes out and rewinding allows the switch from writing to reading. `c`
// is an int so that EOF stays distinct from every byte value. The loop ends at end of file, after
// which C allows writing again without another seek.
std::string ReadBack(FILE* f) {
  std::string text;
  std::fflush(f);
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

// A classifier state as a finished event leaves it: header, list of `pixels` records,
// class and fit results. The list is the classifier's; Clear() in TearDown deletes it.
class Report : public testing::Test {
 protected:
  // The classifier outlives each test, so whatever an earlier one left is cleared before this
  // test's header goes in.
  void SetUp() override {
    Access::Classifier();
    Access::Clear();
    fHeader.SetEventNo(42);
    // The classifier gets only a pointer into the fixture, so no event may be reported through it
    // once the fixture is gone.
    Access::Header() = &fHeader;
  }
  void TearDown() override { Access::Clear(); }

  // Overwrites the list pointer without deleting, so it is called once per test, after SetUp() has
  // cleared the classifier. Column and row run in cycles of 20 and 22 that repeat together only
  // after 220 records, so even the longest list here, 123, has no pixel twice.
  void Set(TEyeEventHeader::EEventClass eventClass, int pixels) {
    Access::EventClass() = eventClass;
    Access::ListPointer() = new T3PixelList();
    for (int i = 0; i < pixels; ++i)
      Access::ListPointer()->AddT3Pixel(new T3PixelSel(1, 1, 1 + i % 20, 1 + i % 22, 50));
    // The values exercise the rounding to two decimals: 12.345f lies slightly above 12.345 and
    // prints as 12.35, while 30.125 is an exact binary tie and prints as the even 30.12.
    Access::TimeSlope() = 12.345f;
    Access::Time0() = -5000.5f;
    Access::AzimuthSlope() = 0.25f;
    Access::Azimuth0() = 30.125f;
    Access::AzimuthAtGround() = 1.5f;
    Access::TimeAtGround() = 123456;
    Access::SDPPhi() = 2.25f;
    Access::SDPTheta() = 0.75f;
    // Printed without decimals, as 98765.
    Access::TotalSignal() = 98765.4f;
  }

  // Each call writes to a fresh stream, so a comparison sees exactly one report and nothing of an
  // earlier one.
  static std::string Show(unsigned level) {
    std::ostringstream out;
    Access::Classifier().Show(level, out);
    return out.str();
  }

  TEyeEventHeader fHeader;
  LogCapture fCapture;
};

// Level 1 pads its numbers into columns and closes with an empty line that carries no prefix.
const char kCandidate1[] =
    "EyeEventClassifier - Event    42 Shower Candidate 17 pixels selected\n"
    "EyeEventClassifier - TSl    12.35 T0 -5000.50 ASl     0.25 A0    30.12 GAz     1.50 GTm     123456\n"
    "\n";
// Level 2 pads only the event number and the ground time, and has no empty line at the end.
const char kCandidate2[] =
    "EyeEventClassifier - T3 results: event  42, sel pixels= 17 - class= Shower Candidate\n"
    "EyeEventClassifier - GAz 1.50 GTm   123456 SDP-Az 2.25 SDP-Z 0.75 TotSig 98765\n";

TEST_F(Report, LevelsOfAShowerCandidate) {
  Set(TEyeEventHeader::kShowerCandidate, 17);
  EXPECT_EQ(Show(0), "");
  EXPECT_EQ(Show(1), kCandidate1);
  EXPECT_EQ(Show(2), kCandidate2);
  EXPECT_EQ(Show(7), kCandidate2);  // every level above 2 is level 2
}

// A close shower has no line of fit results at level 1, but has its second line at level 2. A muon
// is silent at level 1 and gets the class line alone at level 2.
TEST_F(Report, LevelsOfACloseShowerAndOfAMuon) {
  Set(TEyeEventHeader::kCloseShower, 5);
  EXPECT_EQ(Show(1), "EyeEventClassifier - Event    42 : Close Shower  5 pixels selected\n");
  EXPECT_EQ(Show(2),
            "EyeEventClassifier - T3 results: event  42, sel pixels= 5 - class= Close Shower\n"
            "EyeEventClassifier - GAz 1.50 GTm   123456 SDP-Az 2.25 SDP-Z 0.75 TotSig 98765\n");

  // Only the class changes. The fit results of Set() are still there, so the missing second line
  // is due to the class and not to absent values.
  Access::EventClass() = TEyeEventHeader::kIsMuon;
  EXPECT_EQ(Show(0), "");
  EXPECT_EQ(Show(1), "");
  EXPECT_EQ(Show(2), "EyeEventClassifier - T3 results: event  42, sel pixels= 5 - class= Muon\n");
}

// Field widths are minimums: 123456 is wider than the five columns of level 1 and the three of
// level 2, and 123 pixels wider than two, yet no digit is lost.
TEST_F(Report, WideNumbersAreWrittenWhole) {
  Set(TEyeEventHeader::kShowerCandidate, 123);
  fHeader.SetEventNo(123456);
  const std::string text = Show(1);
  EXPECT_EQ(text.substr(0, text.find('\n')), "EyeEventClassifier - Event 123456 Shower Candidate 123 pixels selected");
  // 71 is the length of the expected text up to "class=", so the class name stays out of the
  // comparison.
  EXPECT_EQ(Show(2).substr(0, 71), "EyeEventClassifier - T3 results: event 123456, sel pixels= 123 - class=");
}

TEST_F(Report, EveryLineStartsWithTheLoggerPrefix) {
  Set(TEyeEventHeader::kShowerCandidate, 17);
  // The logger options add up: this one puts "INF:" in front, and after the second call below the
  // severity and the time both appear.
  ErrorLogger::GetInstance().SetOption(ErrorLogger::eShowSeverity);
  EXPECT_EQ(Show(2),
            "INF:EyeEventClassifier - T3 results: event  42, sel pixels= 17 - class= Shower Candidate\n"
            "INF:EyeEventClassifier - GAz 1.50 GTm   123456 SDP-Az 2.25 SDP-Z 0.75 TotSig 98765\n");
  ErrorLogger::GetInstance().SetOption(ErrorLogger::eShowGPSTime);
  const std::string text = Show(1);
  // The time changes from run to run, so its ten characters are matched by pattern.
  // `match_continuous` ties the match to the start of the line; without it a prefix further along
  // would pass too.
  const std::regex prefix("INF:[ 0-9]{10}: EyeEventClassifier - ");
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_TRUE(std::regex_search(line, prefix, std::regex_constants::match_continuous)) << line;
  EXPECT_NE(line.find("Event    42 Shower Candidate 17 pixels selected"), std::string::npos);
  std::getline(lines, line);
  EXPECT_TRUE(std::regex_search(line, prefix, std::regex_constants::match_continuous)) << line;
  EXPECT_NE(line.find("TSl    12.35"), std::string::npos);
}

TEST_F(Report, FileFormWritesTheSameBytesAndLeavesTheFileOpen) {
  Set(TEyeEventHeader::kShowerCandidate, 17);
  FILE* f = std::tmpfile();
  // All three levels go to one file in turn. Level 0 adds nothing, so the file must hold exactly
  // the level 1 text followed by the level 2 text.
  for (unsigned level : {0u, 1u, 2u}) Access::Classifier().Show(level, f);
  EXPECT_EQ(ReadBack(f), std::string(kCandidate1) + kCandidate2);
  // A successful write shows that Show() did not close the caller's file.
  EXPECT_EQ(std::fputs("still open", f) >= 0, true);
  std::fclose(f);

  Access::Classifier().Show(2, static_cast<FILE*>(nullptr));
  EXPECT_EQ(fCapture.Error(), "EyeEventClassifier::Show() - FILE is NULL !\n");
}

// Extreme values cannot overflow the text buffer: the formatted text is cut short.
TEST_F(Report, HugeValuesAreCutToTheBuffer) {
  // 3.0e38 is still a finite float, so with two decimals it prints 39 digits, a point and two
  // more: 42 characters, or 43 with a minus sign. On the level 1 line the labels and the first two
  // values take 98 characters, so the cut at 119 falls inside the third. On the level 2 line it
  // falls inside the SDP-Z value.
  Set(TEyeEventHeader::kShowerCandidate, 17);
  Access::TimeSlope() = 3.0e38f;
  Access::Time0() = -3.0e38f;
  Access::AzimuthSlope() = 3.0e38f;
  Access::SDPPhi() = 3.0e38f;
  Access::SDPTheta() = -3.0e38f;
  Access::TotalSignal() = 3.0e38f;
  std::istringstream one(Show(1));
  std::string line;
  std::getline(one, line);
  // The second getline replaces the event line, which is short, with the line of fit results.
  std::getline(one, line);
  const std::string prefix = "EyeEventClassifier - ";
  // The limit of 119 characters applies to the formatted text alone; the logger prefix comes on
  // top.
  EXPECT_EQ(line.size(), prefix.size() + 119);
  EXPECT_EQ(line.substr(prefix.size(), 4), "TSl ");
  std::istringstream two(Show(2));
  std::getline(two, line);
  std::getline(two, line);
  EXPECT_EQ(line.size(), prefix.size() + 119);
  EXPECT_EQ(line.substr(prefix.size(), 4), "GAz ");
}

// A report asked for outside an event (no header, no list) prints zeros for both.
TEST_F(Report, WithoutHeaderOrList) {
  // Even with 0 pixels Set() creates a list, so it is deleted by hand. The pointer must then be
  // nulled, or Clear() in TearDown would delete the same list again.
  Set(TEyeEventHeader::kCloseShower, 0);
  delete Access::ListPointer();
  Access::ListPointer() = nullptr;
  Access::Header() = nullptr;
  EXPECT_EQ(Show(1), "EyeEventClassifier - Event     0 : Close Shower  0 pixels selected\n");
  // Only the event number and the pixel count fall back to zero; the class and the fit results are
  // still printed as set.
  EXPECT_EQ(Show(2),
            "EyeEventClassifier - T3 results: event   0, sel pixels= 0 - class= Close Shower\n"
            "EyeEventClassifier - GAz 1.50 GTm   123456 SDP-Az 2.25 SDP-Z 0.75 TotSig 98765\n");
}

// Here the report comes from DoClassification() itself, through the logger, on an event to which
// no pixels were added. The text is searched rather than compared whole, and the class is left
// open.
TEST_F(Report, DriverReportsOnTheLoggerAtThePrintLevel) {
  EyeEventClassifier& c = Access::Classifier();
  c.SetPrintLevel(2);
  eyet3::test::EventBuilder b(77);
  c.DoClassification(&b.Event());
  const std::string info = fCapture.Info();
  EXPECT_NE(info.find("EyeEventClassifier - T3 results: event  77, sel pixels= 0 - class= "), std::string::npos);
  c.SetPrintLevel(0);
  // Without this the report of the first run would still be in the captured text and the check for
  // silence would fail.
  fCapture.ClearText();
  c.DoClassification(&b.Event());
  EXPECT_EQ(fCapture.Info(), "");
  // The print level stays in the classifier that the other tests also use, so it must not be left
  // at 0.
  c.SetPrintLevel(2);
}

TEST(Statistics, TableByteForByte) {
  LogCapture capture;
  Access::Classifier();
  // Counts add up from event to event, so the exact table needs a start from zero.
  Access::ResetCounters();
  EXPECT_EQ(eyet3::test::StatisticsText(), "");  // nothing classified: nothing written

  // Counts 1 to 10 in the order of the rows, from Large Event to Unclassified.
  const TEyeEventHeader::EEventClass rows[] = {TEyeEventHeader::kLargeEvent,      TEyeEventHeader::kIsMuon,
                                               TEyeEventHeader::kNoise,           TEyeEventHeader::kEmpty,
                                               TEyeEventHeader::kLongMuon,        TEyeEventHeader::kMuonAndNoise,
                                               TEyeEventHeader::kCloseShower,     TEyeEventHeader::kHorizontalShower,
                                               TEyeEventHeader::kShowerCandidate, TEyeEventHeader::kUnClassified};
  // Row i is counted i + 1 times, so the rows differ and two exchanged ones would show. The ten
  // rows add up to 55.
  for (int i = 0; i < 10; ++i)
    for (int n = 0; n <= i; ++n) Access::CountEvent(rows[i]);
  // Muons go from 2 to 9992 and the total from 55 to 10045, so the frame must stay aligned with
  // four and five digits.
  for (int n = 0; n < 9990; ++n) Access::CountEvent(TEyeEventHeader::kIsMuon);  // 9992: four digits

  const std::string text = eyet3::test::StatisticsText();
  const std::string expected =
      "************ T3 Statistics *************\n"
      "*        Large Event       1           *\n"
      "*              Muons    9992           *\n"
      "*              Noise       3           *\n"
      "*              Empty       4           *\n"
      "*         Long Muons       5           *\n"
      "*     Muon and noise       6           *\n"
      "*      Close showers       7           *\n"
      "* Horizontal Showers       8           *\n"
      "*  Shower candidates       9           *\n"
      "*       Unclassified      10           *\n"
      "*                                      *\n"
      "*              Total    10045           *\n"
      "*                                      *\n";
  // Stops here if the text is too short, because the later substr() would throw on a start beyond
  // the end.
  ASSERT_GE(text.size(), expected.size());
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  // The times vary between runs, so only their layout is checked, with room for 0.00 to 999.99.
  // `regex_match` must cover the whole rest, so nothing may follow the closing line of stars.
  const std::string times = text.substr(expected.size());
  EXPECT_TRUE(std::regex_match(times, std::regex("\\* <Real time> \\[msec\\]  [ 0-9]{2}[0-9]\\.[0-9]{2}           \\*\n"
                                                 "\\* <CPU time>  \\[msec\\]  [ 0-9]{2}[0-9]\\.[0-9]{2}           \\*\n"
                                                 "\\*{40}\n")))
      << times;
  Access::ResetCounters();
}

// A single event of one class is enough for a table, and classes without events keep their rows
// with 0.
TEST(Statistics, OneHorizontalShowerMakesATable) {
  LogCapture capture;
  Access::Classifier();
  Access::ResetCounters();
  Access::CountEvent(TEyeEventHeader::kHorizontalShower);
  const std::string text = eyet3::test::StatisticsText();
  EXPECT_NE(text.find("* Horizontal Showers       1           *\n"), std::string::npos);
  EXPECT_NE(text.find("*              Total       1           *\n"), std::string::npos);
  EXPECT_NE(text.find("*              Empty       0           *\n"), std::string::npos);

  Access::Classifier().PrintStatistics(nullptr);
  EXPECT_EQ(capture.Error(), "EyeEventClassifier::PrintStatistics() - FILE is NULL !\n");
  Access::ResetCounters();
  // Drops the first error message; otherwise the last check would find it again.
  capture.ClearText();
  Access::Classifier().PrintStatistics(nullptr);  // nothing to print: the null file is not even looked at
  EXPECT_EQ(capture.Error(), "");
}

TEST(Settings, AxesOfTheEye) {
  auto& config = Kestrel::Singleton<Kestrel::FdConfig>::GetInstance();
  // The eye number belongs to the configuration shared by the whole process. The checks below are
  // EXPECTs, which do not leave the test on failure, so the line that restores it is reached.
  const unsigned saved = config.GetEyeId();
  struct Case {
    unsigned eye;
    const char* text;
  };
  const Case cases[] = {
      {1,
       "=== Current settings of class EyeEventClassifier ===\n"
       "\tAxis[1]= (-75,16)\n\tAxis[2]= (-45,16)\n\tAxis[3]= (-15,16)\n"
       "\tAxis[4]= (15,16)\n\tAxis[5]= (45,16)\n\tAxis[6]= (75,16)\n"
       "====================================================\n"},
      {5,
       "=== Current settings of class EyeEventClassifier ===\n"
       "\tAxis[25]= (-30,45)\n\tAxis[26]= (0,45)\n\tAxis[27]= (30,45)\n"
       "====================================================\n"},
  };
  // Telescopes are numbered through, six to an eye: eye 5 starts at (5 - 1) * 6 + 1 = 25, and has
  // three axes here.
  for (const Case& k : cases) {
    config.SetEyeId(k.eye);
    std::ostringstream out;
    Access::Classifier().ShowSettings(out);
    EXPECT_EQ(out.str().substr(0, std::strlen(k.text)), k.text) << "eye " << k.eye;  // the limits follow
  }
  // Telescope numbers 7 to 12 for eye 2, whatever their axes.
  config.SetEyeId(2);
  std::ostringstream out;
  Access::Classifier().ShowSettings(out);
  EXPECT_NE(out.str().find("\tAxis[7]= ("), std::string::npos);
  EXPECT_NE(out.str().find("\tAxis[12]= ("), std::string::npos);
  // The absent 13 fixes the upper end: the list stops with the sixth telescope of eye 2.
  EXPECT_EQ(out.str().find("\tAxis[13]"), std::string::npos);
  config.SetEyeId(saved);
}

TEST(Settings, EveryLimitByNameWithItsValueAfterTheAxes) {
  std::ostringstream out;
  Access::Classifier().ShowSettings(out);
  const std::string text = out.str();
  // The leading newline makes this the bar that closes the axes. `limits` starts at that newline,
  // so the tabs of the axis lines are not counted below.
  const std::size_t axesEnd = text.find("\n====================================================\n");
  ASSERT_NE(axesEnd, std::string::npos);
  const std::string limits = text.substr(axesEnd);
  // Searching backwards from position 0 can match only there, so this tests that the text starts
  // with the heading.
  EXPECT_EQ(limits.rfind("\n====================================================\n=== Limits of the classification", 0),
            0u);
  // The values as the classifier compares them; a name printed twice or left out shows here too.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"multiple_pattern_at_least", "4 pixels"},
      {"empty_at_most", "3 pixels"},
      {"pulse_sigmas", "2.5 sigma"},
      {"muon_pixels", "4 pixels"},
      {"large_share", "0.15"},
      {"long_muon_spread", "250 ns"},
      {"near", "199 ns"},
      {"close_spread", "1000 ns"},
      {"bright_share", "0.5"},
      {"no_latest", "0 ns"},
      {"no_earliest", "1000000000 ns"},
      {"det_above", "0.1 deg^2"},
      {"track_chi2", "5 deg^2"},
      {"time_chi2", "500000 ns^2"},
      {"time_fit_at_least", "4 pixels"},
      {"rejection_stops_at_most", "3 pixels"},
  };
  // Position of the last limit found; each one must come after it, which fixes the order of the
  // list.
  std::size_t at = 0;
  for (const auto& [name, value] : expected) {
    // The newline and tab tie the name to the start of a line, and the final space ends the value,
    // so a longer name or unit cannot match.
    const std::string line = "\n\t" + name + "= " + value + " ";
    const std::size_t found = limits.find(line);
    EXPECT_NE(found, std::string::npos) << line;
    // Finds a second copy of the line. If the first search failed, `found + 1` wraps to 0 and the
    // search merely runs again from the start.
    EXPECT_EQ(limits.find(line, found + 1), std::string::npos) << line;
    if (found != std::string::npos) {
      EXPECT_GT(found, at) << name << " out of order";
      at = found;
    }
  }
  // Each limit line has one tab, so an additional limit that is missing from the table above makes
  // the count differ from 16.
  EXPECT_EQ(static_cast<std::size_t>(std::count(limits.begin(), limits.end(), '\t')), expected.size());
}

// The listing goes to standard output and not to the logger, hence the capture by GoogleTest,
// which must start before each call.
TEST(ShowerPixels, ListsEverySelectedPixel) {
  LogCapture capture;
  Access::Classifier();
  Access::Clear();
  testing::internal::CaptureStdout();
  Access::Classifier().ShowShowerPixels();  // no list: nothing
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  Kestrel::FdGeometry::_CameraPointingRec axis;
  Kestrel::FdGeometry geo(axis);
  // Directions are set before the records are made from this geometry. 12.345 prints as 12.35, and
  // 89.999 rounds up to 90.00.
  geo.SetPixelDirection(5, 12, 12.345, -3.5);
  geo.SetPixelDirection(20, 22, -170.0, 89.999);
  Access::ListPointer() = new T3PixelList();
  Access::ListPointer()->AddT3Pixel(new T3PixelSel(geo, 2, 5, 12, 34));
  // This T1 has ten digits and fills its column completely. TPulse is set only on this record; the
  // first one shows the 0 it starts with.
  T3PixelSel* second = new T3PixelSel(geo, 6, 20, 22, 1234567890);
  second->SetTPulse(-1);
  Access::ListPointer()->AddT3Pixel(second);
  Access::EventClass() = TEyeEventHeader::kIsMuon;  // listed whatever the class

  testing::internal::CaptureStdout();
  Access::Classifier().ShowShowerPixels();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Mirror   2 , Column   5 , Row  12 , T1         34 , TPulse          0 , Azimuth    12.35  , "
            "Elevation    -3.50 \n"
            "Mirror   6 , Column  20 , Row  22 , T1 1234567890 , TPulse         -1 , Azimuth  -170.00  , "
            "Elevation    90.00 \n");
  // There is no fixture here to clean up, so the list made above is cleared by hand.
  Access::Clear();
}

}  // namespace
