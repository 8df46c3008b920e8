/// @file ExplainedClassesTest.cc
/// @brief Hand-made events that reach each class and each way of the shower stage, explained: the story
/// names the rule and the numbers that decided, in the classifier's order, and ends with its class.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../Trigger/T3/ClassifierTestAccess.h"
#include "DrownedShower.h"
#include "support/EventBuilder.h"
#include "Explain/ExplanationRecorder.h"
#include "Explain/ExplanationText.h"
#include "Listening.h"

using A = EyeEventClassifierTestAccess;
using H = TEyeEventHeader;
using eyet3::explain::Decision;
using eyet3::explain::Explanation;
using eyet3::explain::ExplanationRecorder;
using eyet3::explain::test::HorizontalShower;
using eyet3::explain::test::Listening;
using eyet3::explain::test::LonePixels;
using eyet3::test::EventBuilder;

namespace {

// Looks up a number the decision reports by its name. A missing name records a test failure and
// returns -1, so the test goes on; a comparison that -1 happens to satisfy cannot hide the gap,
// because the failure already stands.
double Value(const Decision& d, const std::string& name) {
  for (const auto& v : d.values)
    if (v.name == name) return v.value;
  ADD_FAILURE() << d.rule << " has no value " << name;
  return -1.0;
}

// The same lookup over the limits, kept apart from Value because a rule reports what it measured
// and what it compared with in separate lists.
double Limit(const Decision& d, const std::string& name) {
  for (const auto& v : d.limits)
    if (v.name == name) return v.value;
  ADD_FAILURE() << d.rule << " has no limit " << name;
  return -1.0;
}

// The rule names in the order told, with repeats kept, so that comparing with an expected list
// checks order, number and absence of extra steps at once.
std::vector<std::string> Rules(const Explanation& e) {
  std::vector<std::string> rules;
  for (const Decision& d : e.decisions) rules.push_back(d.rule);
  return rules;
}

// Pointers into the explanation's own decisions, in story order: they hold as long as that
// explanation lives and its list does not change. An empty result means the rule was not told,
// which the large-event test uses to show that no track fit ran.
std::vector<const Decision*> All(const Explanation& e, const std::string& rule) {
  std::vector<const Decision*> found;
  for (const Decision& d : e.decisions)
    if (d.rule == rule) found.push_back(&d);
  return found;
}

bool Says(const Decision& d, const std::string& words) { return d.text.find(words) != std::string::npos; }

// ---------------------------------------------------------------------------------------------
// Whole events

/// A shower coming down mirror 2 column 1 and mirror 1 column 20, one trigger bin after the other.
void DescendingShower(EventBuilder& b) {
  // Both mirrors get the same time, so the order of the pixels comes from their trigger bins
  // alone.
  for (unsigned m : {1u, 2u}) b.Time(m, 500000000u);
  // One counter runs over both mirrors, captured by reference: k goes from 0 to 23, so the first
  // trigger bins go from 20 to 43 without a gap where the track changes mirror.
  unsigned k = 0;
  const auto pixel = [&b, &k](unsigned mirror, unsigned col, unsigned row) {
    const unsigned t1 = 20 + k;
    b.TriggerRun(mirror, col, row, t1, t1 + 4);
    // The trace follows the trigger: for k = 0, t1 is 20 and the positions are 202 and 204; for k
    // = 23, t1 is 43 and they are 432 and 434. The last argument grows from 30 to 99, so no two
    // pixels share it.
    b.PixelWithTrace(mirror, col, row,
                     eyet3::test::PulseTrace(1000, 30, 10 * t1 + 2, 10 * t1 + 4, uint16_t(30 + 3 * k)));
    ++k;
  };
  // The order of these two loops makes the shower descend: mirror 2 takes k = 0 to 11 and so the
  // earlier bins, mirror 1 continues with k = 12 to 23. Swapping them would break the single run
  // in time.
  for (unsigned row = 22; row >= 11; --row) pixel(2, 1, row);
  for (unsigned row = 12; row >= 1; --row) pixel(1, 20, row);
  for (unsigned m : {1u, 2u}) b.MarkPatterns(m);
}

// Takes the inputs away from an otherwise fresh event, one case at a time, and expects the story
// to stop after the inputs: no selection and no class rule may appear between them and the final
// step.
TEST(ExplainedEvents, MissingInputsEndAtTheInputs) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; they get
    // the builder as their argument.
    void (*damage)(EventBuilder&);
    const char* words;
  };
  // The inputs after the missing one are told as the event holds them, though the classifier takes none.
  const Case cases[] = {
      {"no pixel list", [](EventBuilder& b) { b.NoPixelList(); },
       "no pixel list, the classification cannot run: empty (FADC data present, trigger data present)"},
      {"no FADC data", [](EventBuilder& b) { b.NoFADCData(); },
       "no FADC data, the classification cannot run: empty (trigger data present)"},
      {"no trigger data", [](EventBuilder& b) { b.NoPixelData(); }, "no trigger data"},
      {"neither FADC nor trigger data",
       [](EventBuilder& b) {
         // With both missing, the FADC data must be named as the reason and the trigger data
         // mentioned as missing beside it. This pins the order in which the inputs are judged.
         b.NoFADCData();
         b.NoPixelData();
       },
       "no FADC data, the classification cannot run: empty (trigger data missing)"},
  };
  eyet3::test::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventBuilder b(3);
    c.damage(b);
    // The listener has to exist before the classification starts, and a new one for each case
    // keeps the stories apart.
    Listening listening;
    A::Classifier().DoClassification(&b.Event());
    const Explanation& story = listening.Story();
    EXPECT_EQ(Rules(story), (std::vector<std::string>{"inputs", "final"}));
    ASSERT_NE(story.DecidingDecision(), nullptr);
    EXPECT_TRUE(Says(*story.DecidingDecision(), c.words)) << story.DecidingDecision()->text;
    const Decision& inputs = story.decisions.front();
    // The three flags are checked against the damaged event itself, not against the case. Without
    // a pixel list, for example, the other two must still read 1.
    EXPECT_EQ(Value(inputs, "pixel_list"), b.Event().GetPixelList() ? 1 : 0);
    EXPECT_EQ(Value(inputs, "fadc_data"), b.Event().GetFADCData() ? 1 : 0);
    EXPECT_EQ(Value(inputs, "trigger_data"), b.Event().GetPixelData() ? 1 : 0);
    EXPECT_EQ(story.DecidedClass(), H::kEmpty);
    EXPECT_EQ(story.finalClass, A::Classifier().GetEventClass());
    EXPECT_EQ(story.eventNo, 3u);
  }
  // A null event is a valid call with a story of its own: the outcome is "no event", there is no
  // event number to report, and the class is still empty.
  Listening listening;
  A::Classifier().DoClassification(nullptr);
  EXPECT_EQ(Rules(listening.Story()), (std::vector<std::string>{"inputs", "final"}));
  EXPECT_EQ(listening.Story().decisions.front().outcome, "no event");
  EXPECT_FALSE(listening.Story().hasEventNo);
  EXPECT_EQ(listening.Story().DecidedClass(), H::kEmpty);
}

// Runs the whole chain on 24 pixels that lie on a clean track, so that no rule cuts the story
// short and both fits and the plane are reached.
TEST(ExplainedEvents, AShowerTellsEveryStepInOrder) {
  eyet3::test::LogCapture log;
  EventBuilder b(7);
  DescendingShower(b);
  Listening listening;
  A::Classifier().DoClassification(&b.Event());
  ASSERT_EQ(A::Classifier().GetEventClass(), H::kShowerCandidate);
  const Explanation& story = listening.Story();
  // The full sequence is pinned. Mirror selection appears twice, once per mirror with data, and
  // near-brightest still follows close-spread although close-spread has already set the class.
  EXPECT_EQ(Rules(story),
            (std::vector<std::string>{"inputs", "mirror-selection", "mirror-selection", "empty", "muon", "times",
                                      "selected-share", "no-time", "long-muon-spread", "near-extremes", "close-spread",
                                      "near-brightest", "track-fit", "time-fit", "plane", "final"}));
  // Mirror 1 comes first: the 12 pixels of column 20, then mirror 2 adds its 12.
  EXPECT_EQ(Value(*All(story, "mirror-selection")[0], "mirror"), 1);
  // The count of the event so far, not of this mirror: 12 from mirror 1 and 12 from mirror 2.
  EXPECT_EQ(Value(*All(story, "mirror-selection")[1], "event_selected"), 24);
  const Decision& spread = *All(story, "close-spread")[0];
  // The class comes from this comparison: a spread below 1000 would make a close shower, one of
  // 1000 or more makes a shower candidate.
  EXPECT_TRUE(spread.setsClass);
  EXPECT_GE(Value(spread, "spread"), 1000);  // 23 trigger bins of 1 us
  EXPECT_EQ(Limit(spread, "limit"), 1000);
  const Decision& track = *All(story, "track-fit")[0];
  EXPECT_EQ(track.outcome, "accepted");
  EXPECT_LE(Value(track, "reduced_chi2"), 5.0);
  // All 24 selected pixels enter the fit, so it was accepted without removing a pixel first.
  EXPECT_EQ(Value(track, "n"), 24);
  // The determinant can be negative, so its size is what has to exceed the limit.
  EXPECT_GT(std::fabs(Value(track, "det")), 0.1);
  EXPECT_EQ(Limit(track, "reduced_chi2_at_most"), 5.0);
  EXPECT_EQ(Limit(*All(story, "time-fit")[0], "reduced_chi2_at_most"), 500000.0);
  EXPECT_FLOAT_EQ(static_cast<float>(Value(*All(story, "plane")[0], "theta")), A::Classifier().GetSDPTheta());
  EXPECT_EQ(story.DecidedClass(), H::kShowerCandidate);
  // The deciding step need not be the last one told. The fits and the plane pass without changing
  // the class, so close-spread remains the answer to why this is a shower candidate.
  EXPECT_EQ(story.DecidingDecision()->rule, "close-spread");
  EXPECT_EQ(story.decisions.back().text, "class: shower candidate (24 selected pixels)");
  // The fits in words: each number with its unit, the time line's intercept with all its whole digits.
  const Decision& time = *All(story, "time-fit")[0];
  // The fixed words and the end mark take 12 of the 32 characters, which leaves 20 for the digits.
  // A longer number would be cut by snprintf and the search below would then look for a shorter
  // text.
  char intercept[32];
  std::snprintf(intercept, sizeof intercept, "time = %.0f ns ", Value(time, "intercept"));
  EXPECT_TRUE(Says(time, intercept)) << time.text;
  // An exponent such as 3e+06 would hide the digits of a time in ns, so scientific notation may
  // not appear anywhere in the sentence.
  EXPECT_EQ(time.text.find("e+"), std::string::npos) << time.text;
  for (const char* unit : {" ns/deg x elevation", " ns^2, chi2/(n-1) = ", " ns^2 not above 500000 ns^2",
                           "elevation spread ", " deg^2 (|det|) above 0.1 deg^2"})
    EXPECT_TRUE(Says(time, unit)) << unit << " in " << time.text;
  for (const char* unit : {" deg/deg x elevation", " deg^2 not above 5 deg^2"})
    EXPECT_TRUE(Says(track, unit)) << unit << " in " << track.text;
}

// Classifies the same track twice, first alone and then among lone pixels. The difference shows
// that the lone pixels, not the track, turn the event into a large one.
TEST(ExplainedEvents, AHorizontalShowerAmongLonePixelsIsALargeEventAndTheDisplaySaysWhy) {
  eyet3::test::LogCapture log;
  {
    // The first run sits in its own block so that its listener is gone before the second one is
    // created.
    EventBuilder alone(8);
    HorizontalShower(alone);
    Listening listening;
    A::Classifier().DoClassification(&alone.Event());
    // Alone, the track reaches the shower fits.
    EXPECT_NE(A::Classifier().GetEventClass(), H::kLargeEvent);
    EXPECT_FALSE(All(listening.Story(), "track-fit").empty());
  }
  EventBuilder b(9);
  HorizontalShower(b);
  LonePixels(b);
  Listening listening;
  A::Classifier().DoClassification(&b.Event());
  ASSERT_EQ(A::Classifier().GetEventClass(), H::kLargeEvent);
  const Explanation& story = listening.Story();
  const Decision* deciding = story.DecidingDecision();
  ASSERT_NE(deciding, nullptr);
  EXPECT_EQ(deciding->rule, "selected-share");
  EXPECT_EQ(Value(*deciding, "selected"), 16);
  // The lone pixels fill 10 odd columns and 11 odd rows on each of two mirrors: 10 x 11 x 2 = 220.
  // They enlarge the triggered count but leave the selected count at 16.
  EXPECT_EQ(Value(*deciding, "triggered"), 16 + 220);
  EXPECT_NEAR(Value(*deciding, "share"), 16.0 / 236.0, 1e-6);
  // An exact comparison: the story has to carry the limit as the double 0.15, without a detour
  // through single precision.
  EXPECT_EQ(Limit(*deciding, "limit"), 0.15);
  EXPECT_TRUE(All(story, "track-fit").empty());
  const std::vector<std::string> steps = eyet3::explain::DecisiveSteps(story);
  ASSERT_EQ(steps.size(), 2u);
  // rfind from position 0 can match at the start of the string or not at all, so this is a prefix
  // test: the sentence may go on after the limit.
  EXPECT_EQ(
      steps[0].rfind("why large event: share of selected among triggered pixels: 16 / 236 = 0.0677966, below 0.15", 0),
      0u)
      << steps[0];
  EXPECT_EQ(steps[1], "the shower fits did not run");
}

// The two classes settled before the time rules run. Up to 3 selected pixels make an empty event,
// and four are the smallest number that gets past that limit.
TEST(ExplainedEvents, EmptyAndMuonEvents) {
  eyet3::test::LogCapture log;
  {
    EventBuilder b(4);
    b.Time(1, 500000000u);
    b.TriggerRun(1, 3, 3, 10, 12);  // a lone pixel: triggered, never selected
    Listening listening;
    A::Classifier().DoClassification(&b.Event());
    const Decision* deciding = listening.Story().DecidingDecision();
    ASSERT_NE(deciding, nullptr);
    EXPECT_EQ(deciding->rule, "empty");
    EXPECT_EQ(Value(*deciding, "selected"), 0);
    EXPECT_EQ(Limit(*deciding, "at_most"), 3);
    EXPECT_EQ(listening.Story().DecidedClass(), H::kEmpty);
    EXPECT_EQ(A::Classifier().GetEventClass(), H::kEmpty);
  }
  {
    // Four pixels of row 5 in one bin, confirmed by their pattern: an empty list of four is a muon.
    EventBuilder b(5);
    b.Time(1, 500000000u);
    // Bit 4 of the mask stands for row 5, since bits count from 0 and rows from 1. Columns 4 to 7
    // give the four pixels, all in trigger bin 40.
    for (unsigned col = 4; col <= 7; ++col) b.Trigger(1, col, 40, 1u << 4);
    b.Pattern(1, 4, 40, 53);
    Listening listening;
    A::Classifier().DoClassification(&b.Event());
    ASSERT_EQ(A::Classifier().GetEventClass(), H::kIsMuon);
    const Decision* deciding = listening.Story().DecidingDecision();
    ASSERT_NE(deciding, nullptr);
    EXPECT_EQ(deciding->rule, "muon");
    // The times are reported as trigger bins, one value per pixel, so each must be the bin 40 set
    // above.
    for (const char* t : {"t1_0", "t1_1", "t1_2", "t1_3"}) EXPECT_EQ(Value(*deciding, t), 40) << t;
    EXPECT_TRUE(Says(*deciding, "first trigger bins 40, 40, 40, 40, all equal: muon")) << deciding->text;
    EXPECT_EQ(listening.Story().DecidedClass(), H::kIsMuon);
  }
}

// ---------------------------------------------------------------------------------------------
// The classification rules, on hand-made lists

struct ClassCase {
  const char* name;
  std::vector<PixelSpec> pixels;
  int triggered;
  std::vector<double> peaks;  // by list index; the others have none
  H::EEventClass expected;
  const char* rule;
  const char* value;
  double quantity;
};

// Calls the class rules directly on a loaded list, which lets a case pick exact times without
// building traces and triggers that would lead to them.
TEST(ExplainedClasses, EachRuleNamesItsNumbers) {
  const auto times = [](std::initializer_list<int> ts) {
    std::vector<PixelSpec> p;
    float el = 3.0f;
    // The elevation rises before it is stored, so the pixels stand at 4, 5, 6 and so on at one
    // azimuth; the cases differ in their times.
    for (int t : ts) p.push_back({el += 1.0f, 20.0f, t});
    return p;
  };
  // Each case passes the rules before its own. 10 of 67 is 0.149, just below 0.15, while 10 of 66
  // would pass. Two of three pulses near the latest reach the needed number of pulses less one. In
  // the last case the spread of 8000 would make a shower candidate, but pixel 0 is the brightest
  // and the times 1000, 1100 and 1150 lie near it: 3 of 5 overrule that class.
  const std::vector<ClassCase> cases = {
      {"10 of 67 triggered",
       times({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 9500}),
       67,
       {},
       H::kLargeEvent,
       "selected-share",
       "triggered",
       67},
      {"no positive time", times({0, -1, 0, 0, -5}), 5, {}, H::kNoise, "no-time", "latest", 0},
      {"spread 249", times({1000, 1100, 1249, 1200}), 4, {}, H::kLongMuon, "long-muon-spread", "spread", 249},
      {"two of three near the latest",
       times({1000, 5000, 5100}),
       3,
       {},
       H::kMuonAndNoise,
       "near-extremes",
       "near_latest",
       2},
      {"spread 900", times({1000, 1300, 1600, 1900}), 4, {}, H::kCloseShower, "close-spread", "spread", 900},
      {"spread 3000", times({1000, 2000, 3000, 4000}), 4, {}, H::kShowerCandidate, "close-spread", "spread", 3000},
      {"three of five near the brightest",
       times({1000, 1100, 1150, 5000, 9000}),
       5,
       {500, 100, 100, 100, 100},
       H::kMuonAndNoise,
       "near-brightest",
       "near_brightest",
       3},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    A::Load(c.pixels, H::kUnClassified);
    // Load receives only the pixels and the class, so the triggered count that the share rule
    // divides by is set by hand before the rules run.
    A::NT1() = c.triggered;
    for (std::size_t i = 0; i < c.peaks.size(); ++i)
      A::List().GetPixel(static_cast<unsigned>(i))->SetPeakValue(c.peaks[i]);
    Listening listening;
    A::ClassifyEvent();
    ASSERT_EQ(A::EventClass(), c.expected);
    const Explanation& story = listening.Story();
    EXPECT_EQ(story.DecidedClass(), c.expected);
    const Decision* deciding = story.DecidingDecision();
    ASSERT_NE(deciding, nullptr);
    EXPECT_EQ(deciding->rule, c.rule);
    EXPECT_EQ(Value(*deciding, c.value), c.quantity);
    // Entering at the class rules skips the inputs, the selection and the empty and muon tests, so
    // the story begins with the times.
    EXPECT_EQ(story.decisions.front().rule, "times");
  }
}

// ---------------------------------------------------------------------------------------------
// The shower stage: every reclassification

/// Azimuth 40 + 0.5 el and time 3,000,000 - 2000 el, elevations 2, 4, ..., 2n.
std::vector<PixelSpec> OnLines(int n) {
  std::vector<PixelSpec> p;
  for (int i = 1; i <= n; ++i) {
    const float el = 2.0f * static_cast<float>(i);
    // Azimuth and time are both exact lines in elevation, for example (2, 41, 2996000) for i = 1.
    // Any misfit in a case therefore comes from what that case changes.
    p.push_back({el, 40.0f + 0.5f * el, 3000000 - 2000 * static_cast<int>(el)});
  }
  return p;
}

// One run of the shower stage: the class it starts from, the class it must end with, and the step
// that must be named as the reason.
struct ShowerCase {
  std::string name;
  std::vector<PixelSpec> pixels;
  H::EEventClass entry, expected;
  const char* rule;          // of the decision that set the final class
  const char* outcome;       // its verdict
  std::vector<int> removed;  // list indices of the removed pixels, as the list stood at each removal
};

std::vector<ShowerCase> ShowerCases() {
  std::vector<ShowerCase> cases;
  {
    std::vector<PixelSpec> p = OnLines(7);
    // Pixel 3 moves from azimuth 44 to 54. Without it the other six lie on the line again, and the
    // accepted second fit raises the close shower to a shower candidate.
    p[3].azimuth += 10.0f;
    cases.push_back({"close shower repaired by one removal",
                     p,
                     H::kCloseShower,
                     H::kShowerCandidate,
                     "track-fit",
                     "accepted",
                     {3}});
  }
  {
    std::vector<PixelSpec> p;
    // With a single elevation there is no spread to fit azimuth against, so the determinant stays
    // within its limit and the track counts as horizontal instead of noisy.
    for (int i = 1; i <= 4; ++i) p.push_back({12.3f, static_cast<float>(i), 2000000 + 500 * i});
    cases.push_back(
        {"four pixels at one elevation", p, H::kShowerCandidate, H::kHorizontalShower, "track-fit", "degenerate", {}});
  }
  // The azimuths rise by 1 for each 5 in elevation, so the track fit passes. The list still holds
  // four pixels, but one positive time cannot fix a line: the time fit ends as degenerate, not as
  // too few pixels.
  cases.push_back({"one positive time",
                   {{5, 31, 0}, {10, 32, 5000000}, {15, 33, -1}, {20, 34, 0}},
                   H::kShowerCandidate,
                   H::kUnClassified,
                   "time-fit",
                   "degenerate",
                   {}});
  // The first track fit has slope -0.3 and leaves pixel 1 the largest residual, 10.5; chi2/(n-1)
  // is 157.5 / 3 = 52.5, above 5. Removing it repairs the track but leaves three pixels, one fewer
  // than the time fit needs.
  cases.push_back({"azimuth outlier among four",
                   {{5, 30, 995000}, {10, 45, 990000}, {15, 30, 985000}, {20, 30, 980000}},
                   H::kShowerCandidate,
                   H::kNoise,
                   "time-fit",
                   "too few pixels",
                   {1}});
  {
    std::vector<PixelSpec> p = OnLines(6);
    p[2].t1 += 100000;
    // The class rules run again after the removal and read these pulse times: 1500 - 1000 = 500 is
    // below 1000, hence a close shower. The t1 values alone spread over 20000 and would not give
    // that.
    for (int i = 0; i < 6; ++i) p[i].tpulse = 1000 + 100 * i;
    cases.push_back(
        {"time outlier, then reclassified", p, H::kShowerCandidate, H::kCloseShower, "close-spread", "below", {2}});
  }
  {
    std::vector<PixelSpec> p;
    // The residuals are balanced so that the fitted line stays flat at 20 with or without pixel 2.
    // Their squares add up to 24.01: over six pixels 24.01 / 5 = 4.8 passes the limit of 5, over
    // five pixels 24.01 / 4 = 6.0 does not.
    const float r[6] = {2.45f, -2.45f, 0, 0, -2.45f, 2.45f};
    for (int el = 1; el <= 6; ++el) p.push_back({static_cast<float>(el), 20.0f + r[el - 1], 2000000 + 3000 * el});
    // Pixel 2 lies on the track, so its late time makes it the one removed by the time fit, and
    // the loss of that well-placed pixel is what tips the track fit.
    p[2].t1 += 60000;
    cases.push_back({"second track fit noisy", p, H::kShowerCandidate, H::kNoise, "track-fit", "noisy", {2}});
  }
  {
    // Many points, so that the loop runs on its copies of the points.
    std::vector<PixelSpec> p = OnLines(30);
    p[7].azimuth += 15.0f;
    // The larger offset goes first, so index 20 is removed before 7 and the 7 still holds. In the
    // other order the second index would have been 19.
    p[20].azimuth -= 20.0f;
    cases.push_back(
        {"two outliers among thirty", p, H::kShowerCandidate, H::kShowerCandidate, "track-fit", "accepted", {20, 7}});
  }
  return cases;
}

// Starts the shower stage from a given class and checks the result, the step named for it, the
// numbers behind that step and the pixels removed on the way.
TEST(ExplainedShowers, EveryReclassificationNamesItsRule) {
  for (const ShowerCase& c : ShowerCases()) {
    SCOPED_TRACE(c.name);
    A::Load(c.pixels, c.entry);
    // Taken before the run so that the difference counts this case's removals, whatever earlier
    // cases left in the shared classifier.
    const std::size_t rejectedBefore = A::Classifier().GetRejectedPixels().size();
    Listening listening;
    A::ProcessShower();
    ASSERT_EQ(A::EventClass(), c.expected);
    const Explanation& story = listening.Story();
    EXPECT_EQ(story.DecidedClass(), c.expected);
    const Decision* deciding = story.DecidingDecision();
    ASSERT_NE(deciding, nullptr);
    EXPECT_EQ(deciding->rule, c.rule) << deciding->text;
    EXPECT_EQ(deciding->outcome, c.outcome) << deciding->text;
    // The numbers behind the verdict, against their limits.
    const std::string verdict = deciding->outcome;
    if (verdict == "degenerate") {
      // The fit needs a determinant strictly above the limit, so one equal to it still counts as
      // degenerate.
      EXPECT_LE(std::fabs(Value(*deciding, "det")), Limit(*deciding, "det_above"));
    } else if (verdict == "noisy") {
      EXPECT_GT(Value(*deciding, "reduced_chi2"), Limit(*deciding, "reduced_chi2_at_most"));
    } else if (verdict == "accepted") {
      EXPECT_LE(Value(*deciding, "reduced_chi2"), Limit(*deciding, "reduced_chi2_at_most"));
    } else if (verdict == "too few pixels") {
      EXPECT_LT(Value(*deciding, "pixels"), Limit(*deciding, "pixels_at_least"));
    }
    // Collected in story order, because the indices refer to the list as it shrinks and the order
    // of removal is part of the expectation.
    std::vector<int> removed;
    for (const Decision* d : All(story, "pixel-removed")) {
      removed.push_back(static_cast<int>(Value(*d, "index")));
      EXPECT_GT(Value(*d, "residual2"), 0.0);
    }
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(A::Classifier().GetRejectedPixels().size() - rejectedBefore, c.removed.size());
    // Every change of class in the shower stage is told as one.
    for (const Decision* d : All(story, "shower-step")) {
      // Steps with other outcomes are told under the same rule name; those that change the class
      // must also name the class they replace.
      if (d->outcome == std::string("reclassified")) {
        EXPECT_TRUE(Says(*d, "(was ")) << d->text;
      }
    }
  }
}

// Recomputes the removed pixel's residual from the line the story reports, so the explanation has
// to give the line that really ranked the pixels and not the one fitted afterwards.
TEST(ExplainedShowers, TheRemovedPixelsResidualIsTheLargest) {
  std::vector<PixelSpec> p = OnLines(7);
  p[3].azimuth += 10.0f;
  A::Load(p, H::kShowerCandidate);
  Listening listening;
  A::ProcessShower();
  const std::vector<const Decision*> removed = All(listening.Story(), "pixel-removed");
  ASSERT_EQ(removed.size(), 1u);
  // The first track fit's line, stored before it was judged noisy, ranks the pixels.
  const Decision& fit = *All(listening.Story(), "track-fit")[0];
  ASSERT_EQ(fit.outcome, "noisy");
  // Back to single precision and in the form el * b + a, to match the recorded value closely.
  // Pixel 3 sits at the middle elevation 8, so it lifts the line by 10 / 7 = 1.43 without tilting
  // it: its residual is about 8.57, its square about 73.5, while the others are off by 1.43.
  const float a = static_cast<float>(Value(fit, "intercept")), b = static_cast<float>(Value(fit, "slope"));
  const float el = p[3].elevation, residual = p[3].azimuth - (el * b + a);
  EXPECT_FLOAT_EQ(static_cast<float>(Value(*removed[0], "residual2")), residual * residual);
  EXPECT_EQ(Value(*removed[0], "remaining"), 6);
  // List index 3 is the pixel at column 1, row 4: the story gives the place in the camera besides
  // the index, which loses its meaning once the list shrinks.
  EXPECT_EQ(Value(*removed[0], "column"), 1);
  EXPECT_EQ(Value(*removed[0], "row"), 4);
}

}  // namespace
