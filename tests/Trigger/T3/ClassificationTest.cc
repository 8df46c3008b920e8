/// @file ClassificationTest.cc
/// @brief The muon test, the conversion of pixel times to nanoseconds, and the event class rules.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ClassifierTestAccess.h"
#include "support/EventBuilder.h"
#include "Kestrel/FdGeometry.h"

using Access = EyeEventClassifierTestAccess;
using eyet3::test::EventBuilder;
using C = TEyeEventHeader::EEventClass;

namespace {

// Runs single steps of the process's one classifier on hand-made pixel lists and compares the
// resulting class, times or azimuths with tables of cases. A test first builds an event and calls
// BeginEvent, which clears the previous state and creates an empty list; only then can pixels be
// added and members such as the event class or the trigger count be set. The step under test runs
// last. The pixel pointer returned here stays in use, both to fill in pulse data and to read back
// what a step wrote.
T3PixelSel* AddSelected(int mirror, int col, int row, int t1) {
  auto* p = new T3PixelSel(1, mirror, col, row, t1);
  Access::List().AddT3Pixel(p);
  return p;
}

// ---------------------------------------------------------------------------------------------
// Muons: four pixels that began to trigger in the same bin

struct MuonCase {
  std::vector<int> t1;
  C before;
  C after;
};

TEST(RejectMuons, FourPixelsWithOneTriggerBinAreAMuon) {
  // Exactly four pixels with one common bin make a muon; three or five do not. The odd bin stands
  // once at the end and once at the front, so comparing only neighbours at one end would not pass.
  // The last case shows that an entry class of kEmpty is replaced too.
  const std::vector<MuonCase> cases = {
      {{37, 37, 37, 37}, TEyeEventHeader::kUnClassified, TEyeEventHeader::kIsMuon},
      {{37, 37, 37, 38}, TEyeEventHeader::kUnClassified, TEyeEventHeader::kUnClassified},
      {{38, 37, 37, 37}, TEyeEventHeader::kUnClassified, TEyeEventHeader::kUnClassified},
      {{37, 37, 37}, TEyeEventHeader::kUnClassified, TEyeEventHeader::kUnClassified},
      {{37, 37, 37, 37, 37}, TEyeEventHeader::kUnClassified, TEyeEventHeader::kUnClassified},
      {{37, 37, 37, 37}, TEyeEventHeader::kEmpty, TEyeEventHeader::kIsMuon},
  };
  for (const MuonCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.t1) + " after class " + std::to_string(c.before));
    // Declared before BeginEvent because the classifier keeps pointers into this event while the
    // step runs.
    EventBuilder b;
    Access::BeginEvent(b.Event());
    for (std::size_t i = 0; i < c.t1.size(); ++i) AddSelected(1, 3, static_cast<int>(i) + 1, c.t1[i]);
    Access::EventClass() = c.before;
    Access::RejectMuons();
    EXPECT_EQ(Access::EventClass(), c.after);
  }
}

// ---------------------------------------------------------------------------------------------
// Times in nanoseconds on the scale of the mirror's time stamp, and azimuths of the eye

constexpr int kNano1 = 500000000;
// Differs from the first mirror's value, so a pixel converted with the wrong mirror's time stamp
// fails.
constexpr int kNano2 = 250000000;
// Negative because 0 is a valid resolution, the one with 100 ns bins.
constexpr int kNoTrace = -1;

struct ConversionCase {
  int mirror, col, row;
  int resolution;  // of the pixel's trace; kNoTrace: none
  int t1, tpulse;
  // For a trigger bin the offset is (t1 - 100) * 1000, so bin 37 gives -63000. For a pulse it is
  // (tpulse - (1000 << resolution)) * (100 >> resolution): at resolution 2, bin 3999 gives (3999 -
  // 4000) * 25 = -25. The -65199 entries are off by one from this through float rounding.
  int t1Ns, tpulseNs;  // expected, relative to the mirror's nanoseconds unless negative input
};

TEST(ConvertAzimuthTimePixel, TimesAndAzimuths) {
  const std::vector<ConversionCase> cases = {
      {1, 1, 1, 0, 100, 1000, 0, 0},
      {1, 1, 2, 0, 0, 348, -100000, -65199},  // single-precision steps; exact arithmetic gives -65200
      {1, 1, 3, 0, -1, -1, -1, -1},
      {1, 1, 4, 0, 37, 0, -63000, -100000},
      {1, 1, 5, kNoTrace, 101, 2000, 1000, 100000},  // no trace found: a bin of 100 ns
      {2, 1, 6, 1, 100, 2000, 0, 0},                 // 50 ns bins
      {2, 1, 7, 1, 1, 696, -99000, -65199},
      {2, 1, 8, 2, 100, 4000, 0, 0},  // 25 ns bins
      {2, 1, 9, 2, 100, 1392, 0, -65199},
      {2, 1, 10, 2, 100, 3999, 0, -25},
  };
  // Used both to build the event and to compute the expected azimuths, which depend on the eye.
  const unsigned eye = 2;
  EventBuilder b(1, eye);
  for (const ConversionCase& c : cases)
    if (c.resolution != kNoTrace)
      b.PixelWithTrace(static_cast<unsigned>(c.mirror), static_cast<unsigned>(c.col), static_cast<unsigned>(c.row),
                       eyet3::test::FlatTrace(1000u << c.resolution, 100), static_cast<unsigned>(c.resolution));
  Access::BeginEvent(b.Event());
  Access::NanoTime()[1] = kNano1;
  Access::NanoTime()[2] = kNano2;
  std::vector<T3PixelSel*> pixels;
  for (const ConversionCase& c : cases) {
    T3PixelSel* p = AddSelected(c.mirror, c.col, c.row, c.t1);
    p->SetTPulse(c.tpulse);
    // A placeholder that shows whether the conversion wrote an azimuth, also for the pixels
    // without a trace or without times.
    p->SetAzimuth(-999.0f);
    pixels.push_back(p);
  }
  // Keeps the order of pixel assignment before conversion, since the bin width depends on the
  // pixel's trace.
  Access::AssignPixel();
  Access::ConvertAzimuthTimePixel();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ConversionCase& c = cases[i];
    SCOPED_TRACE("row " + std::to_string(c.row));
    const int nano = c.mirror == 1 ? kNano1 : kNano2;
    // A negative input must come back unchanged, without the mirror's nanoseconds added; 0 is a
    // real bin and is converted.
    EXPECT_EQ(pixels[i]->GetT1(), c.t1 < 0 ? c.t1 : nano + c.t1Ns);
    EXPECT_EQ(pixels[i]->GetTPulse(), c.tpulse < 0 ? c.tpulse : nano + c.tpulseNs);
    // The expected value is cast to float so that the comparison can be exact.
    EXPECT_EQ(pixels[i]->GetAzimuth(),
              static_cast<float>(Kestrel::FdGeometry::GetPixelAzimuth(
                  eye, static_cast<unsigned>(c.mirror), static_cast<unsigned>(c.col), static_cast<unsigned>(c.row))));
  }
}

// ---------------------------------------------------------------------------------------------
// The class rules, on converted times

struct Px {
  // A value of -1 means no pulse; the pixel's time is then taken from t1.
  int tpulse;
  double peak;
  int t1;
};

Px P(int tpulse, double peak = 1.0) { return {tpulse, peak, 0}; }
// A pixel without a pulse, timed by its trigger.
Px Trig(int t1, double peak = 0.0) { return {-1, peak, t1}; }

// Lies outside the real counts, because 0 triggered pixels is itself a tested case.
constexpr int kAllTriggered = -1;  // as many triggered pixels as selected

struct ClassCase {
  const char* name;
  std::vector<Px> pixels;
  int nt1;
  C eventClass;
};

std::vector<Px> Times(std::initializer_list<int> tpulses) {
  std::vector<Px> out;
  for (int t : tpulses) out.push_back(P(t));
  return out;
}

// Works on its own copy and lifts one peak above the default of 1.0. This steers the rule on
// closeness to the brightest: with times 1000, 5000 and 5100 and pixel 0 brightest, only one of
// three lies near it, so the result must come from closeness to the latest pulse.
std::vector<Px> Brightest(std::vector<Px> px, std::size_t i) {
  px[i].peak = 10.0;
  return px;
}

TEST(ClassifyEvent, ThresholdsSentinelsAndTies) {
  // Has neither a pulse nor a positive trigger time, so a list of these ends as kNoise unless the
  // share rule applies.
  const Px none = Trig(0);
  // An event is large when selected over triggered falls below 0.15: 10 of 67 is about 0.149 and
  // large, 6 of 40 is not. Those ten equal pulses have spread 0, so the share outranks the long
  // muon rule. The brightest pixel counts itself in its share: 4 of 8 is exactly half and not
  // enough, 5 of 8 is. In the case with a time of 1000000500, the earliest time stays at its start
  // value of 1e9, which gives a spread of 500 and a close shower.
  const std::vector<ClassCase> cases = {
      // Share of the selected among the triggered pixels, 0.15.
      {"6 of 40: exactly 0.15 is not large", std::vector<Px>(6, none), 40, TEyeEventHeader::kNoise},
      {"10 of 67 is large", std::vector<Px>(10, P(5000)), 67, TEyeEventHeader::kLargeEvent},
      {"no triggered pixel is not large", std::vector<Px>(4, none), 0, TEyeEventHeader::kNoise},
      {"an empty list without triggered pixels", {}, 0, TEyeEventHeader::kNoise},
      {"an empty list with triggered pixels", {}, 5, TEyeEventHeader::kLargeEvent},
      // Which time a pixel has.
      {"a pulse time of 0 does not fall back on T1",
       {{0, 1.0, 5000}, {0, 1.0, 9000}},
       kAllTriggered,
       TEyeEventHeader::kNoise},
      {"no pulse falls back on T1", {Trig(1000), Trig(1249)}, kAllTriggered, TEyeEventHeader::kLongMuon},
      {"negative trigger times are no times", {Trig(-5), Trig(-1), P(-1)}, kAllTriggered, TEyeEventHeader::kNoise},
      // Spread, 250 and 1000.
      {"spread 249", Brightest(Times({1000, 1249}), 0), kAllTriggered, TEyeEventHeader::kLongMuon},
      {"spread 250", Brightest(Times({1000, 1250}), 0), kAllTriggered, TEyeEventHeader::kCloseShower},
      {"spread 999", Brightest(Times({1000, 1999}), 0), kAllTriggered, TEyeEventHeader::kCloseShower},
      {"spread 1000", Brightest(Times({1000, 2000}), 0), kAllTriggered, TEyeEventHeader::kShowerCandidate},
      {"a time of 1e9 or more is never the earliest",
       {P(1000000500, 10.0), Trig(-1), Trig(-1)},
       kAllTriggered,
       TEyeEventHeader::kCloseShower},
      // All pulses but one near the latest or the earliest, within 199.
      {"two of three near the latest", Brightest(Times({1000, 5000, 5100}), 0), kAllTriggered,
       TEyeEventHeader::kMuonAndNoise},
      {"two of three near the earliest", Brightest(Times({1000, 1100, 5100}), 2), kAllTriggered,
       TEyeEventHeader::kMuonAndNoise},
      {"199 from the latest", Brightest(Times({1000, 4901, 5100}), 0), kAllTriggered, TEyeEventHeader::kMuonAndNoise},
      {"200 from the latest", Brightest(Times({1000, 4900, 5100}), 0), kAllTriggered,
       TEyeEventHeader::kShowerCandidate},
      {"two pulses are never muon and noise by closeness", Brightest(Times({1000, 5000}), 1), kAllTriggered,
       TEyeEventHeader::kShowerCandidate},
      // Share of the pulses near the brightest, 0.5.
      {"199 from the brightest counts", Brightest(Times({5000, 5199, 4801, 1000}), 0), kAllTriggered,
       TEyeEventHeader::kMuonAndNoise},
      {"200 from the brightest does not", Brightest(Times({5000, 5200, 4800, 1000}), 0), kAllTriggered,
       TEyeEventHeader::kShowerCandidate},
      {"exactly half near the brightest", Brightest(Times({5000, 5100, 5150, 4900, 1000, 2000, 3000, 9000}), 0),
       kAllTriggered, TEyeEventHeader::kShowerCandidate},
      {"more than half near the brightest", Brightest(Times({5000, 5100, 5150, 4900, 1000, 2000, 5050, 9000}), 0),
       kAllTriggered, TEyeEventHeader::kMuonAndNoise},
      // The brightest pixel.
      {"of equal peaks the earlier is the brightest",
       {P(1000, 10.0), P(5000, 10.0), P(5100), P(4900), P(9000)},
       kAllTriggered,
       TEyeEventHeader::kShowerCandidate},
      {"peaks are compared in single precision",
       {P(1000, 10.0), P(5000, 10.0000001), P(5100), P(4900), P(9000)},
       kAllTriggered,
       TEyeEventHeader::kShowerCandidate},
      {"the brightest without a pulse gives its -1",
       {Trig(1000, 10.0), P(150), P(5000)},
       kAllTriggered,
       TEyeEventHeader::kMuonAndNoise},
      {"no positive peak leaves pixel 0 out",
       {P(999999900, 0.0), P(1000, -3.0)},
       kAllTriggered,
       TEyeEventHeader::kShowerCandidate},
      {"no positive peak counts pixel 1 near the sentinel",
       {P(1000, 0.0), P(999999900, -3.0)},
       kAllTriggered,
       TEyeEventHeader::kMuonAndNoise},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    EventBuilder b;
    Access::BeginEvent(b.Event());
    int row = 1;
    for (const Px& px : c.pixels) {
      T3PixelSel* p = AddSelected(1, 3, row++, px.t1);
      p->SetTPulse(px.tpulse);
      p->SetPeakValue(px.peak);
    }
    // Must follow BeginEvent, which sets the count to 0.
    Access::NT1() = c.nt1 == kAllTriggered ? static_cast<int>(c.pixels.size()) : c.nt1;
    Access::ClassifyEvent();
    EXPECT_EQ(Access::EventClass(), c.eventClass);
    // The class is reset so that the second run has to reach it again; a step that altered its
    // pixels or relied on leftovers from the first run could end in another class.
    Access::EventClass() = TEyeEventHeader::kUnClassified;
    Access::ClassifyEvent();  // again, on the same list
    EXPECT_EQ(Access::EventClass(), c.eventClass);
  }
}

}  // namespace
