/// @file ExplainedLimitsTest.cc
/// @brief Every limit an explanation reports is the limit the stage compared with: cases on both sides of
/// each limit, where the verdict the story tells must follow from the story's own numbers and limits, and
/// each reported limit must be the value of the classification's limits by its name.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "T3/ClassificationLimits.h"
#include "../Trigger/T3/ClassifierTestAccess.h"
#include "support/EventBuilder.h"
#include "Explain/ExplanationRecorder.h"
#include "../Trigger/T3/FitBoundaries.h"
#include "Listening.h"

using A = EyeEventClassifierTestAccess;
using H = TEyeEventHeader;
using L = eyet3::t3::ClassificationLimits;
using eyet3::explain::Decision;
using eyet3::explain::Explanation;
using eyet3::explain::ExplanationRecorder;
using eyet3::explain::test::Listening;
using eyet3::test::AtElevations;
using eyet3::test::DetExactlyTenth;
using eyet3::test::EventBuilder;
using eyet3::test::TimeWithResiduals;
using eyet3::test::TrackWithResiduals;

namespace {

// Reports a missing name as a failure and returns NAN, with which any ordering or equality test
// comes out false, so a missing number cannot pass for one that meets its limit.
double Named(const std::vector<eyet3::explain::NamedValue>& values, const std::string& name) {
  for (const auto& v : values)
    if (v.name == name) return v.value;
  ADD_FAILURE() << "no " << name;
  return NAN;
}

/// The classification limit that each limit of a decision reports, by rule and the limit's name there.
const std::map<std::string, const char*>& TableNames() {
  // Built once, on the first call. The keys join rule and limit name because names such as "limit"
  // occur under several rules, while different keys may lead to one entry: both fits share
  // det_above, and two rules share near.
  static const std::map<std::string, const char*> names = {
      {"empty/at_most", "empty_at_most"},
      {"muon/pixels", "muon_pixels"},
      {"selected-share/limit", "large_share"},
      {"no-time/latest_sentinel", "no_latest"},
      {"no-time/earliest_sentinel", "no_earliest"},
      {"long-muon-spread/limit", "long_muon_spread"},
      {"near-extremes/near", "near"},
      {"close-spread/limit", "close_spread"},
      {"near-brightest/limit", "bright_share"},
      {"near-brightest/near", "near"},
      {"track-fit/det_above", "det_above"},
      {"track-fit/reduced_chi2_at_most", "track_chi2"},
      {"time-fit/det_above", "det_above"},
      {"time-fit/reduced_chi2_at_most", "time_chi2"},
      {"time-fit/pixels_at_least", "time_fit_at_least"},
  };
  return names;
}

/// Each decision's verdict from its own numbers (rules without a limit of their own compare nothing here).
void ExpectVerdictFollowsFromItsNumbers(const Decision& d) {
  SCOPED_TRACE(d.rule + ": " + d.text);
  // Both lookups fail the test on a missing name, so each branch below also checks that the
  // decision reports the numbers its rule needs.
  const auto value = [&d](const char* name) { return Named(d.values, name); };
  const auto limit = [&d](const char* name) { return Named(d.limits, name); };
  if (d.rule == "empty" && d.outcome != "not applied") {
    // Comparing two truth values tests both directions: the verdict must be given when the limit
    // is met and must not be given otherwise.
    EXPECT_EQ(d.outcome == "empty", value("selected") <= limit("at_most"));
  } else if (d.rule == "muon" && d.outcome == "muon") {
    // Checked in one direction: the right number of pixels is not enough for a muon, as their
    // first trigger bins must be equal too.
    EXPECT_EQ(value("selected"), limit("pixels"));
  } else if (d.rule == "selected-share") {
    // Strictly below: a share equal to the limit passes the rule.
    EXPECT_EQ(d.outcome == "below", value("share") < limit("limit"));
  } else if (d.rule == "long-muon-spread" || d.rule == "close-spread") {
    EXPECT_EQ(d.outcome == "below", value("spread") < limit("limit"));
  } else if (d.rule == "near-brightest") {
    EXPECT_EQ(d.outcome == "above", value("share") > limit("limit"));
  } else if ((d.rule == "track-fit" || d.rule == "time-fit") && d.outcome == "too few pixels") {
    // This branch has to come before the general one for the fits, which would ask for a
    // determinant and a chi2 that a fit refused for its pixel count need not report.
    EXPECT_LT(value("pixels"), limit("pixels_at_least"));
  } else if (d.rule == "track-fit" || d.rule == "time-fit") {
    if (d.rule == "time-fit") {
      EXPECT_GE(value("pixels"), limit("pixels_at_least"));
    }
    // Written as "not above" so that a determinant that is not a number counts as degenerate,
    // which a plain "at most" would miss.
    EXPECT_EQ(d.outcome == "degenerate", !(std::fabs(value("det")) > limit("det_above")));
    if (d.outcome != "degenerate") {
      // Reached when the determinant allowed a fit. A chi2 equal to the limit is still accepted.
      EXPECT_EQ(d.outcome == "noisy", value("reduced_chi2") > limit("reduced_chi2_at_most"));
    }
  }
}

/// Every limit of every decision, against the table by its name; and every verdict.
void ExpectReportedLimitsAreTheTables(const Explanation& story) {
  // Walks the whole story, not just the step a case aims at, so each case also checks the limits
  // of the rules it passes on its way.
  for (const Decision& d : story.decisions) {
    for (const auto& reported : d.limits) {
      if (d.rule == "near-extremes" && reported.name == "limit") continue;  // pulses - 1: the event's own number
      const auto name = TableNames().find(d.rule + "/" + reported.name);
      // A limit reported under a new name has to be added to TableNames, or the test fails here.
      // The assertion leaves this helper only; the calling test goes on.
      ASSERT_NE(name, TableNames().end()) << d.rule << " reports a limit " << reported.name << " of no known name";
      const eyet3::t3::ClassificationLimit* entry = eyet3::t3::FindClassificationLimit(name->second);
      ASSERT_NE(entry, nullptr) << name->second;
      // Compared exactly: the story must hand on the limit itself, not a rounded copy.
      EXPECT_EQ(reported.value, entry->value) << d.rule << "/" << reported.name;
    }
    ExpectVerdictFollowsFromItsNumbers(d);
  }
}

// The first decision of a rule, or null if the story has none. The pointer belongs to the story
// and must not outlive it.
const Decision* Find(const Explanation& story, const std::string& rule) {
  for (const Decision& d : story.decisions)
    if (d.rule == rule) return &d;
  return nullptr;
}

std::vector<PixelSpec> Pulses(const std::vector<int>& times) {
  std::vector<PixelSpec> p;
  // One position for all pixels, since the cases built from this list turn on times, counts and
  // peaks.
  for (int t : times) p.push_back({10.0f, 20.0f, t});
  return p;
}

TEST(ExplainedLimits, TheClassRulesReportTheLimitsTheyCompareWith) {
  struct Case {
    std::string name;
    std::vector<PixelSpec> pixels;
    int triggered;              // 0: as many as selected
    std::vector<double> peaks;  // by list index
    const char* rule;           // the decision on the limit
  };
  // The times below are derived from the limits themselves, so the cases stay on either side of a
  // limit when its value changes.
  const int lm = L::kLongMuonSpread, cs = L::kCloseSpread, nr = L::kNear;
  // 6 of 40 is exactly 0.15 and passes, 6 of 41 is 0.146 and does not. A pulse at 5100 less the
  // near distance still counts as near, one unit earlier it does not. In the last two cases pixel
  // 0 at 5000 is the brightest, with 4 and then 5 of 8 pulses near it.
  const std::vector<Case> cases = {
      {"share at the limit", Pulses({1000, 1000, 1000, 1000, 1000, 1000}), 40, {}, "selected-share"},
      {"share below the limit", Pulses({1000, 1000, 1000, 1000, 1000, 1000}), 41, {}, "selected-share"},
      {"no time", Pulses({-1, 0, -1}), 0, {}, "no-time"},
      {"spread one below the long muon's", Pulses({1000, 1000 + lm - 1}), 0, {10.0}, "long-muon-spread"},
      {"spread at the long muon's", Pulses({1000, 1000 + lm}), 0, {10.0}, "long-muon-spread"},
      {"spread one below the close shower's", Pulses({1000, 1000 + cs - 1}), 0, {10.0}, "close-spread"},
      {"spread at the close shower's", Pulses({1000, 1000 + cs}), 0, {10.0}, "close-spread"},
      {"a pulse near the latest", Pulses({1000, 5100 - nr, 5100}), 0, {10.0}, "near-extremes"},
      {"a pulse just not near the latest", Pulses({1000, 5100 - nr - 1, 5100}), 0, {10.0}, "near-extremes"},
      {"half near the brightest",
       Pulses({5000, 5100, 5150, 4900, 1000, 2000, 3000, 9000}),
       0,
       {10.0},
       "near-brightest"},
      {"more than half near the brightest",
       Pulses({5000, 5100, 5150, 4900, 1000, 2000, 5050, 9000}),
       0,
       {10.0},
       "near-brightest"},
  };
  eyet3::test::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    A::Load(c.pixels, H::kUnClassified);
    // As many triggered as selected gives a share of 1, which keeps the share rule out of the
    // cases that aim at a later one.
    A::NT1() = c.triggered > 0 ? c.triggered : static_cast<int>(c.pixels.size());
    for (std::size_t i = 0; i < c.peaks.size(); ++i)
      A::List().GetPixel(static_cast<unsigned>(i))->SetPeakValue(c.peaks[i]);
    Listening listening;
    A::ClassifyEvent();
    // Looked up by rule and not as the deciding step, because on one side of its limit a rule is
    // told without setting the class.
    const Decision* decision = Find(listening.Story(), c.rule);
    ASSERT_NE(decision, nullptr) << c.rule;
    ExpectReportedLimitsAreTheTables(listening.Story());
    // The pulses near either end, counted again with the limit the story reports.
    if (std::string(c.rule) == "near-extremes") {
      const double near = Named(decision->limits, "near");
      int nearLatest = 0;
      // 5100 is the latest time in both near-extremes cases and must change with them. The latest
      // pulse counts itself, so the expected numbers are 2 and 1.
      for (const PixelSpec& p : c.pixels) nearLatest += 5100 - p.t1 <= near ? 1 : 0;
      EXPECT_EQ(Named(decision->values, "near_latest"), nearLatest);
    }
  }
}

TEST(ExplainedLimits, TheFitsReportTheLimitsTheyCompareWith) {
  // Ten elevations whose determinant comes out as exactly -0.1, and the same spread a little wider.
  const std::vector<float> tenth = DetExactlyTenth();
  std::vector<float> wider = tenth;
  wider[8] = wider[9] = 0.3125f;
  struct Case {
    const char* name;
    bool time;
    std::vector<PixelSpec> pixels;
  };
  // The track residuals at the limit have squares adding up to 20, and 20 / (5 - 1) is exactly 5;
  // above it they give 24 / 4 = 6. The case one pixel short puts its pixels at one elevation, so
  // it would be degenerate as well: it passes only if the pixel count is judged first.
  const std::vector<Case> cases = {
      {"track det at the limit", false, AtElevations(tenth)},
      {"track det above the limit", false, AtElevations(wider)},
      {"time det at the limit", true, AtElevations(tenth)},
      {"track chi2/(n-1) at the limit", false, TrackWithResiduals({0, -1, 3, -3, 1})},
      {"track chi2/(n-1) above the limit", false, TrackWithResiduals({0, -2, 4, -2, 0})},
      {"time chi2/(n-1) at the limit", true, TimeWithResiduals(1000)},
      {"time chi2/(n-1) above the limit", true, TimeWithResiduals(1001)},
      {"time fit one pixel short", true, AtElevations(std::vector<float>(L::kTimeFitAtLeast - 1, 1.0f))},
      {"time fit with the pixels it needs", true, AtElevations({1, 2, 3, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    A::Load(c.pixels, H::kShowerCandidate);
    Listening listening;
    // Each fit is called on its own, without the removal loop around it, so the story tells the
    // verdict on exactly the pixels loaded.
    if (c.time)
      A::FitTime();
    else
      A::FitTrack();
    // Needed before the check below, which would pass on an empty story because it has nothing to
    // compare.
    ASSERT_NE(Find(listening.Story(), c.time ? "time-fit" : "track-fit"), nullptr);
    ExpectReportedLimitsAreTheTables(listening.Story());
  }
}

// These two rules run before the class rules, so the event goes through the whole classification
// instead of a loaded list. One selected pixel falls under the empty limit; four go past it to the
// muon test.
TEST(ExplainedLimits, TheEmptyAndMuonTestsReportTheLimitsTheyCompareWith) {
  eyet3::test::LogCapture log;
  for (unsigned lastColumn : {4u, 7u}) {  // one pixel selected, or four in one bin
    SCOPED_TRACE(lastColumn);
    EventBuilder b(5);
    b.Time(1, 500000000u);
    for (unsigned col = 4; col <= lastColumn; ++col) b.Trigger(1, col, 40, 1u << 4);
    b.Pattern(1, 4, 40, 53);
    Listening listening;
    A::Classifier().DoClassification(&b.Event());
    ASSERT_NE(Find(listening.Story(), "empty"), nullptr);
    ExpectReportedLimitsAreTheTables(listening.Story());
  }
}

}  // namespace
