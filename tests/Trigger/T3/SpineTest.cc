// The classifier's life and its per-event driver: construction, clearing, the log file,
// the run-change rule, the three input tests, the mirror loop and the class counters.
//
// The classifier is one per process. CTest runs every test in a process of its own; run
// as one program, the tests still pass in the order written here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "ClassifierTestAccess.h"
#include "Kestrel/ErrorLogger.h"
#include "support/EventBuilder.h"

using Access = EyeEventClassifierTestAccess;
using eyet3::test::EventBuilder;
using eyet3::test::LogCapture;
using Kestrel::ErrorLogger;

namespace {

EyeEventClassifier& Classifier() { return Access::Classifier(); }

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TempPath(const char* name) {
  return testing::TempDir() + "spine_" + std::to_string(::getpid()) + "_" + name;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Four pixels in a row at bin 10: class 53 (straight horizontal line) starting at column `col`.
EventBuilder& HorizontalPattern(EventBuilder& b, unsigned mirror, unsigned col, unsigned row) {
  for (unsigned c = col; c < col + 4; ++c) b.Trigger(mirror, c, 10, 1u << (row - 1));
  return b.Pattern(mirror, col, 10, 53);
}

TEST(Classifier, StateBeforeAnyEvent) {
  LogCapture capture;
  EyeEventClassifier& c = Classifier();  // the first call constructs it
  EXPECT_EQ(capture.Info(), "EyeEventClassifier::EyeEventClassifier() - initializing ...\n");
  EXPECT_EQ(&c, &Kestrel::Singleton<EyeEventClassifier>::GetInstance());

  EXPECT_EQ(c.GetEventClass(), TEyeEventHeader::kUnClassified);
  EXPECT_EQ(c.GetSDPTheta(), -9999.0f);
  EXPECT_EQ(c.GetSDPPhi(), -9999.0f);
  EXPECT_EQ(c.GetSDPPhiGround(), -9999.0f);
  EXPECT_EQ(c.GetT3PixelList(), nullptr);
  EXPECT_EQ(c.GetNPixels(), 0);
  EXPECT_EQ(c.GetAzimuthAtGround(), 0.0f);
  EXPECT_EQ(c.GetTimeAtGround(), 0);
  EXPECT_EQ(c.GetTotalSignal(), 0.0f);
  EXPECT_EQ(c.GetNT1(), 0);
  EXPECT_EQ(c.GetAzimuth0(), 0.0f);
  EXPECT_EQ(c.GetTimeSlope(), 0.0f);

  EXPECT_EQ(Access::PrintLevel(), 2u);
  EXPECT_EQ(Access::LogLevel(), 0u);
  EXPECT_EQ(Access::Logfile(), nullptr);
  EXPECT_EQ(Access::CurrentMirror(), 0);
  EXPECT_EQ(Access::CurrentAxis().fHashValue, 0u);
  EXPECT_EQ(Access::CurrentAxis().fAzimuth, 0.0);
  for (int t : Access::NanoTime()) EXPECT_EQ(t, -1);
  // Constructed (one start), then reset, which keeps the count.
  EXPECT_EQ(Access::Stopwatch().Counter(), 1);
  EXPECT_EQ(Access::Stopwatch().RealTime(), 0.0);
  // Nothing classified: no table.
  EXPECT_EQ(eyet3::test::StatisticsText(), "");
}

TEST(Classifier, LogLevelIsZeroUntilAFileIsOpenAndAnUnwritablePathIsSilent) {
  EyeEventClassifier& c = Classifier();
  LogCapture capture;
  c.SetLogLevel(3);
  EXPECT_EQ(Access::LogLevel(), 0u);

  c.OpenLogfile("/nonexistent-directory/for/t3.log");
  EXPECT_EQ(Access::Logfile(), nullptr);
  EXPECT_EQ(Access::LogLevel(), 1u);
  c.SetLogLevel(3);
  EXPECT_EQ(Access::LogLevel(), 1u);
  EXPECT_EQ(capture.Info() + capture.Warning() + capture.Error(), "");
}

TEST(Classifier, ASecondLogfileNameIsIgnoredAndReportsGoToTheFirst) {
  LogCapture capture;
  EyeEventClassifier& c = Classifier();
  const std::string first = TempPath("first.log");
  const std::string second = TempPath("second.log");
  std::remove(second.c_str());

  c.OpenLogfile(first.c_str());
  FILE* const file = Access::Logfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Access::LogLevel(), 1u);
  c.SetLogLevel(3);
  EXPECT_EQ(Access::LogLevel(), 3u);

  c.OpenLogfile(second.c_str());
  EXPECT_EQ(Access::Logfile(), file);
  EXPECT_EQ(Access::LogLevel(), 1u);
  EXPECT_FALSE(FileExists(second));

  // At log level 2 every event that passes its input tests is reported in the file.
  c.SetLogLevel(2);
  c.SetPrintLevel(0);
  EventBuilder b(41);  // trigger data without any mirror
  c.DoClassification(&b.Event());
  EXPECT_NE(ReadFile(first).find("EyeEventClassifier - T3 results: event  41, sel pixels= 0 - class= "),
            std::string::npos);
  EXPECT_EQ(capture.Info().find("T3 results"), std::string::npos);  // print level 0
  EXPECT_FALSE(FileExists(second));
  std::remove(first.c_str());  // the classifier keeps writing into the unlinked file until the end
}

// The geometry is printed on the first event and whenever the event number goes down.
TEST(Classifier, RunChangePrintsTheGeometry) {
  LogCapture capture;
  EyeEventClassifier& c = Classifier();
  c.SetPrintLevel(0);
  // Event number -1 (all bits set) leaves the previous-event memory at its start value,
  // whatever ran before in this process: the next event counts as the first.
  EventBuilder primer(0xFFFFFFFFu);
  c.DoClassification(&primer.Event());

  struct Step {
    unsigned eventNo;
    bool printed;
  };
  const Step steps[] = {{5, true}, {6, false}, {6, false}, {3, true}, {4, false}};
  for (const Step& s : steps) {
    capture.ClearText();
    EventBuilder b(s.eventNo);
    b.NoPixelList();  // printed before the input tests, also for an event that then fails them
    c.DoClassification(&b.Event());
    EXPECT_EQ(Count(capture.Info(), "Eye 1 geometry"), s.printed ? 1u : 0u) << "event " << s.eventNo;
    EXPECT_NE(capture.Error().find("no pixelList !"), std::string::npos);
  }
}

// Each missing input ends the event as empty, with one error line and nothing else.
TEST(Classifier, MissingInputsMakeTheEventEmpty) {
  struct Case {
    const char* message;
    void (*remove)(EventBuilder&);
    bool pixelListKept, fadcKept;
  };
  const Case cases[] = {
      {"no pixelList !", [](EventBuilder& b) { b.NoPixelList(); }, false, false},
      {"no FADC data !", [](EventBuilder& b) { b.NoFADCData(); }, true, false},
      {"no Eye Triggerdata  ", [](EventBuilder& b) { b.NoPixelData(); }, true, true},
  };
  EyeEventClassifier& c = Classifier();
  c.SetPrintLevel(3);  // would also write the timing line
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    LogCapture capture;
    EventBuilder b(100);
    HorizontalPattern(b, 1, 3, 5).Time(1, 500);
    k.remove(b);
    const auto before = eyet3::test::StatisticsCounts();
    const int starts = Access::Stopwatch().Counter();
    Access::NT1() = 7;

    testing::internal::CaptureStdout();
    c.DoClassification(&b.Event());
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(capture.Error(), std::string("EyeEventClassifier::DoClassification() - ") + k.message + "\n");
    EXPECT_EQ(c.GetEventClass(), TEyeEventHeader::kEmpty);
    EXPECT_EQ(c.GetT3PixelList(), nullptr);
    EXPECT_EQ(c.GetNPixels(), 0);
    EXPECT_EQ(capture.Info().find("EyeEventClassifier - "), std::string::npos);  // no report
    EXPECT_EQ(out, "");                                                          // no timing line
    const auto after = eyet3::test::StatisticsCounts();
    EXPECT_EQ(after.at("Empty"), (before.empty() ? 0 : before.at("Empty")) + 1);
    EXPECT_EQ(after.at("Total"), (before.empty() ? 0 : before.at("Total")) + 1);
    EXPECT_EQ(Access::Stopwatch().Counter(), starts + 1);
    // What the driver read before the failing test stays; no mirror was visited.
    EXPECT_EQ(Access::Header(), b->GetEventHeader());
    EXPECT_EQ(Access::EyePixelList() != nullptr, k.pixelListKept);
    EXPECT_EQ(Access::EyeFadcData() != nullptr, k.fadcKept);
    EXPECT_EQ(Access::NanoTime()[1], -1);
    EXPECT_EQ(c.GetNT1(), 7);
  }
  c.SetPrintLevel(2);
}

TEST(Classifier, MissingInputLineFollowsTheLoggerOptions) {
  LogCapture capture;
  ErrorLogger::GetInstance().SetOption(ErrorLogger::eShowSeverity);
  ErrorLogger::GetInstance().SetOption(ErrorLogger::eShowGPSTime);
  EventBuilder b(7);
  b.NoFADCData();
  Classifier().DoClassification(&b.Event());
  EXPECT_TRUE(std::regex_match(
      capture.Error(), std::regex("ERR:[ 0-9]{10}: EyeEventClassifier::DoClassification\\(\\) - no FADC data !\n")))
      << capture.Error();
}

// A caller error handled softly: a null event is logged and counted as empty.
TEST(Classifier, NullEventIsLoggedAndCountedEmpty) {
  EyeEventClassifier& c = Classifier();
  LogCapture capture;
  c.SetPrintLevel(2);
  const auto before = eyet3::test::StatisticsCounts();
  c.DoClassification(nullptr);
  EXPECT_EQ(capture.Error(), "EyeEventClassifier::DoClassification() - no event !\n");
  EXPECT_EQ(capture.Info(), "");
  EXPECT_EQ(c.GetEventClass(), TEyeEventHeader::kEmpty);
  EXPECT_EQ(c.GetT3PixelList(), nullptr);
  EXPECT_EQ(Access::Header(), nullptr);
  const auto after = eyet3::test::StatisticsCounts();
  EXPECT_EQ(after.at("Empty"), (before.empty() ? 0 : before.at("Empty")) + 1);
  EXPECT_EQ(after.at("Total"), (before.empty() ? 0 : before.at("Total")) + 1);
}

// Event start zeroes the plane and the signal, Clear the rest of the per-event state;
// the current mirror, its pointing hash and the triggered-pixel count are kept.
TEST(Classifier, EventStartClearsThePreviousEvent) {
  LogCapture capture;
  EyeEventClassifier& c = Classifier();
  Access::SDPTheta() = 1.0f;
  Access::SDPPhi() = 1.0f;
  Access::SDPPhiGround() = 1.0f;
  Access::TotalSignal() = 1.0f;
  Access::Azimuth0() = 1.0f;
  Access::AzimuthSlope() = 1.0f;
  Access::Time0() = 1.0f;
  Access::TimeSlope() = 1.0f;
  Access::AzimuthAtGround() = 1.0f;
  Access::TimeAtGround() = 1;
  Access::NanoTime()[0] = 5;
  Access::NanoTime()[6] = 5;
  Access::PixelSelected()[0][0] = true;
  Access::PixelSelected()[20][22] = true;
  Access::CurrentMirror() = 4;
  Access::CurrentAxis() = {99u, 1.0, 2.0};
  Access::NT1() = 9;
  Access::EventClass() = TEyeEventHeader::kShowerCandidate;

  EventBuilder b(1);
  b.NoPixelList();
  c.DoClassification(&b.Event());

  EXPECT_EQ(c.GetSDPTheta(), 0.0f);
  EXPECT_EQ(c.GetSDPPhi(), 0.0f);
  EXPECT_EQ(c.GetSDPPhiGround(), 0.0f);
  EXPECT_EQ(c.GetTotalSignal(), 0.0f);
  EXPECT_EQ(c.GetAzimuth0(), 0.0f);
  EXPECT_EQ(c.GetAzimuthSlope(), 0.0f);
  EXPECT_EQ(c.GetTime0(), 0.0f);
  EXPECT_EQ(c.GetTimeSlope(), 0.0f);
  EXPECT_EQ(c.GetAzimuthAtGround(), 0.0f);
  EXPECT_EQ(c.GetTimeAtGround(), 0);
  EXPECT_EQ(Access::NanoTime()[0], -1);
  EXPECT_EQ(Access::NanoTime()[6], -1);
  EXPECT_FALSE(Access::PixelSelected()[0][0]);
  EXPECT_FALSE(Access::PixelSelected()[20][22]);
  EXPECT_EQ(Access::CurrentAxis().fHashValue, 99u);
  EXPECT_EQ(Access::CurrentAxis().fAzimuth, 0.0);
  EXPECT_EQ(Access::CurrentAxis().fElevation, 0.0);
  EXPECT_EQ(Access::CurrentMirror(), 4);
  EXPECT_EQ(c.GetNT1(), 9);

  // Between mirrors only the selection marks and the mirror's trigger data go.
  Access::PixelSelected()[3][4] = true;
  TMirrorPixelData mirror;
  Access::PixelData() = &mirror;
  Access::NanoTime()[2] = 8;
  Access::ClearMirrorData();
  EXPECT_FALSE(Access::PixelSelected()[3][4]);
  EXPECT_EQ(Access::PixelData(), nullptr);
  EXPECT_EQ(Access::NanoTime()[2], 8);
}

// The mirror loop: mirrors without trigger data are skipped; a mirror with data but
// without a time stamp is logged and still selected, its time left at -1.
TEST(Classifier, MirrorLoopTakesTimeStampsPointingsAndPixels) {
  LogCapture capture;
  EyeEventClassifier& c = Classifier();
  c.SetPrintLevel(0);
  EventBuilder b(200);
  b.MirrorData(1).Time(1, 12345);
  HorizontalPattern(b, 2, 3, 5);  // no time stamp for mirror 2
  b.Time(3, 777);                 // a time stamp without trigger data
  Kestrel::FdGeometry::_CameraPointingRec own{42u, 33.0, 12.0};
  b->GetGeometryData()->SetCameraPointing(2, own);

  c.DoClassification(&b.Event());

  EXPECT_EQ(capture.Error(), "EyeEventClassifier::DoClassification() - no time stamp for mirror 2 !\n");
  EXPECT_EQ(Access::NanoTime()[1], 12345);
  EXPECT_EQ(Access::NanoTime()[2], -1);
  EXPECT_EQ(Access::NanoTime()[3], -1);
  EXPECT_EQ(Access::CurrentMirror(), 2);
  EXPECT_EQ(Access::CurrentAxis().fHashValue, 42u);
  EXPECT_EQ(Access::CurrentAxis().fAzimuth, 33.0);
  ASSERT_NE(c.GetT3PixelList(), nullptr);
  ASSERT_EQ(c.GetNPixels(), 4);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(c.GetT3PixelList()->GetPixel(i)->GetMirror(), 2);
    EXPECT_EQ(c.GetT3PixelList()->GetPixel(i)->GetRow(), 5);
  }

  // An event without any mirror of data: an empty list, the mirror of the earlier event
  // stays current, and the event is still classified and reported.
  c.SetPrintLevel(2);
  capture.ClearText();
  const auto before = eyet3::test::StatisticsCounts();
  EventBuilder none(201);
  c.DoClassification(&none.Event());
  ASSERT_NE(c.GetT3PixelList(), nullptr);
  EXPECT_EQ(c.GetNPixels(), 0);
  EXPECT_EQ(c.GetNT1(), 0);
  EXPECT_EQ(Access::CurrentMirror(), 2);
  EXPECT_EQ(capture.Error(), "");
  EXPECT_NE(capture.Info().find("EyeEventClassifier - T3 results: event 201, sel pixels= 0 - class= "),
            std::string::npos);
  EXPECT_EQ(eyet3::test::StatisticsCounts().at("Total"), before.at("Total") + 1);
}

TEST(Classifier, TimingLineAbovePrintLevelTwo) {
  LogCapture capture;
  EyeEventClassifier& c = Classifier();
  for (unsigned level : {2u, 3u}) {
    c.SetPrintLevel(level);
    EventBuilder b(300 + level);
    testing::internal::CaptureStdout();
    c.DoClassification(&b.Event());
    const std::string out = testing::internal::GetCapturedStdout();
    if (level == 2)
      EXPECT_EQ(out, "");
    else
      EXPECT_TRUE(std::regex_match(out, std::regex("DoClassification: <time>= [0-9]+\\.[0-9]{6} ms\n"))) << out;
  }
  c.SetPrintLevel(2);
}

// Every final class reaches exactly one row of the table.
TEST(Classifier, EveryClassIsCountedInItsRow) {
  struct Case {
    int eventClass;
    const char* row;
  };
  const Case cases[] = {
      {TEyeEventHeader::kUnClassified, "Unclassified"},
      {TEyeEventHeader::kNoPhysicsEvent, "Unclassified"},
      {TEyeEventHeader::kLargeEvent, "Large Event"},
      {TEyeEventHeader::kUnhandledSignature, "Unclassified"},
      {TEyeEventHeader::kEmpty, "Empty"},
      {TEyeEventHeader::kIsMuon, "Muons"},
      {TEyeEventHeader::kLongMuon, "Long Muons"},
      {TEyeEventHeader::kCloseShower, "Close showers"},
      {TEyeEventHeader::kNoise, "Noise"},
      {TEyeEventHeader::kMuonAndNoise, "Muon and noise"},
      {TEyeEventHeader::kVetoedEvent, "Unclassified"},
      {TEyeEventHeader::kShowerCandidate, "Shower candidates"},
      {TEyeEventHeader::kHorizontalShower, "Horizontal Showers"},
      {TEyeEventHeader::kIsShower, "Unclassified"},
      {TEyeEventHeader::kUserDefined1, "Unclassified"},
      {TEyeEventHeader::kUserDefined4, "Unclassified"},
      {TEyeEventHeader::kRejected, "Unclassified"},
      {TEyeEventHeader::kInvalidClass, "Unclassified"},
      {127, "Unclassified"},
  };
  Access::ResetCounters();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.eventClass);
    const auto before = eyet3::test::StatisticsCounts();
    Access::CountEvent(static_cast<TEyeEventHeader::EEventClass>(k.eventClass));
    const auto after = eyet3::test::StatisticsCounts();
    ASSERT_EQ(after.size(), 11u);  // ten classes and the total
    for (const auto& [row, n] : after) {
      const int was = before.empty() ? 0 : before.at(row);
      EXPECT_EQ(n - was, (row == k.row || row == "Total") ? 1 : 0) << row;
    }
  }
}

}  // namespace
