// The efficiency tally: its intervals and quantiles, what each kind of event counts for, and merges in any
// grouping.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Run/EfficiencyTally.h"
#include "EventRecord/TEyeEventHeader.h"

using eyet3::run::ClopperPearson;
using eyet3::run::EfficiencyEvent;
using eyet3::run::EfficiencyTally;
using eyet3::run::RankQuantile;

namespace {

// The tests feed hand-made events to the tally and compare its tables with counts and errors that
// can be worked out on paper. The interval and quantile functions are checked on their own first,
// then the tally built from one shared sample of events, then merging and the JSON form. Truth
// angles are in degrees and reconstructed ones in radians, so this factor converts the latter
// where the sample is made.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

TEST(EfficiencyInterval, ClosedFormsAndSymmetry) {
  // Each side of the interval leaves out 0.1585. With 0 of 10 accepted the upper bound solves (1 -
  // p)^10 = 0.1585, which gives about 0.168; with 10 of 10 the lower bound is about 0.832.
  const double tail = (1.0 - 0.683) / 2.0;
  struct Case {
    uint64_t k, n;
    double low, high;
  };
  // With none or all accepted, the interval's open end has a closed form.
  const Case cases[] = {
      {0, 0, 0.0, 1.0},
      {0, 10, 0.0, 1.0 - std::pow(tail, 1.0 / 10.0)},
      {10, 10, std::pow(tail, 1.0 / 10.0), 1.0},
      {0, 1, 0.0, 1.0 - tail},
      {1, 1, tail, 1.0},
  };
  for (const Case& c : cases) {
    // Both start outside the range 0 to 1, so a bound that is not written fails the comparison,
    // also for 0 of 0, where the whole range is expected.
    double low = -1.0, high = -1.0;
    ClopperPearson(c.k, c.n, 0.683, low, high);
    EXPECT_NEAR(low, c.low, 1e-12) << c.k << " of " << c.n;
    EXPECT_NEAR(high, c.high, 1e-12) << c.k << " of " << c.n;
  }
  // k of n and n - k of n mirror each other, and each holds its fraction.
  for (uint64_t k = 1; k < 20; ++k) {
    double low = 0, high = 0, mirrorLow = 0, mirrorHigh = 0;
    ClopperPearson(k, 20, 0.683, low, high);
    ClopperPearson(20 - k, 20, 0.683, mirrorLow, mirrorHigh);
    // One pair of bounds is enough here: the other pair is compared when the loop reaches 20 - k.
    EXPECT_NEAR(low, 1.0 - mirrorHigh, 1e-12);
    EXPECT_LT(low, static_cast<double>(k) / 20.0);
    EXPECT_GT(high, static_cast<double>(k) / 20.0);
  }
}

TEST(EfficiencyQuantile, RankCountedInWholeNumbers) {
  std::vector<double> ten;
  // Stored from 10 down to 1, so position and rank differ: the fifth element is 6, the fifth
  // smallest is 5.
  for (int i = 10; i >= 1; --i) ten.push_back(i);
  EXPECT_EQ(RankQuantile(ten, 500), 5.0);
  // The quantile is given in thousandths: 680 * 10 / 1000 = 6.8, rounded up to rank 7. In the same
  // way 950 gives 9.5 and rank 10.
  EXPECT_EQ(RankQuantile(ten, 680), 7.0);
  EXPECT_EQ(RankQuantile(ten, 950), 10.0);
  EXPECT_EQ(RankQuantile({3.5}, 500), 3.5);
  // 0.68 * 25 is a little above 17 in doubles; the rank is 17.
  std::vector<double> twentyFive;
  for (int i = 1; i <= 25; ++i) twentyFive.push_back(i);
  // 680 * 25 = 17000 divides by 1000 without a remainder; rounding up the product in doubles would
  // give rank 18.
  EXPECT_EQ(RankQuantile(twentyFive, 680), 17.0);
}

EfficiencyEvent Shower(const char* kind, int eventClass, double lgE, double rp, double zenith) {
  EfficiencyEvent e;
  e.fClass = eventClass;
  e.fHasTruth = true;
  e.fKind = kind;
  e.fLgEnergy = lgE;
  e.fRpKm = rp;
  e.fZenithDeg = zenith;
  // A vertical plane facing east, reconstructed 2 degrees off and with the opposite sign; azimuths across 0.
  e.fSdpThetaDeg = 90.0;
  e.fSdpPhiDeg = 0.0;
  e.fGroundAzimuthDeg = 359.0;
  // Theta 92, phi 180 is the opposite direction of theta 88, phi 0, which lies 2 degrees from the
  // true normal at theta 90, phi 0. Without ignoring the sign the error would be 178 degrees.
  e.fPlaneTheta = 92.0 * kDeg;
  e.fPlanePhi = 180.0 * kDeg;
  // 3 - 359 = -356 degrees, which wraps to an error of 4.
  e.fGroundAzimuth = 3.0 * kDeg;
  return e;
}

// The counts expected in the tests below depend on this exact list, so an event added here changes
// them.
std::vector<EfficiencyEvent> SampleEvents() {
  constexpr int kCandidate = TEyeEventHeader::kShowerCandidate, kNoise = TEyeEventHeader::kNoise,
                kHorizontal = TEyeEventHeader::kHorizontalShower, kMuon = TEyeEventHeader::kIsMuon;
  std::vector<EfficiencyEvent> events;
  events.emplace_back();  // no truth
  EfficiencyEvent kindless;
  kindless.fHasTruth = true;
  events.push_back(kindless);
  events.push_back(Shower("shower", kCandidate, 18.1, 4.0, 35.0));
  events.push_back(Shower("shower", kNoise, 18.2, 6.0, 35.0));
  EfficiencyEvent noEnergy = Shower("shower", kCandidate, 18.0, 12.0, 55.0);
  noEnergy.fLgEnergy = std::nan("");
  noEnergy.fGroundAzimuthDeg = std::nan("");
  events.push_back(noEnergy);
  events.push_back(Shower("horizontal_shower", kHorizontal, 19.0, 10.0, 88.0));
  // push_back copies, so the class can be changed afterwards for a second muon. The first one,
  // taken for a shower candidate, is the background event that counts as accepted.
  EfficiencyEvent muon;
  muon.fHasTruth = true;
  muon.fKind = "muon";
  muon.fClass = kCandidate;
  events.push_back(muon);
  muon.fClass = kMuon;
  events.push_back(muon);
  return events;
}

TEST(EfficiencyTally, EachEventCountsWhereItBelongs) {
  EfficiencyTally tally;
  for (const EfficiencyEvent& e : SampleEvents()) tally.Add(e);
  const nlohmann::json t = tally.Tables();
  // One without truth, one without a kind, three showers, one horizontal shower and two muons.
  EXPECT_EQ(t["events"], 8);
  EXPECT_EQ(t["without_truth"], 1);
  EXPECT_EQ(t["truth_without_kind"], 1);
  EXPECT_EQ(t["backgrounds"]["muon"]["events"], 2);
  EXPECT_EQ(t["backgrounds"]["muon"]["accepted"], 1);
  const nlohmann::json& shower = t["showers"]["shower"];
  EXPECT_EQ(shower["events"], 3);
  EXPECT_EQ(shower["accepted"], 2);
  // The event without an energy is in the other curves only.
  const nlohmann::json& energy = shower["acceptance"]["lg_energy"];
  EXPECT_EQ(energy["missing"], 1);
  ASSERT_EQ(energy["bins"].size(), 1U);
  // The true energies 18.1 and 18.2 share this bin of width 0.25; the one classified as noise
  // counts as an event but is not accepted.
  EXPECT_EQ(energy["bins"][0]["low"], 18.0);
  EXPECT_EQ(energy["bins"][0]["high"], 18.25);
  EXPECT_EQ(energy["bins"][0]["events"], 2);
  EXPECT_EQ(energy["bins"][0]["accepted"], 1);
  EXPECT_EQ(shower["acceptance"]["rp_km"]["bins"].size(), 3U);
  EXPECT_EQ(shower["acceptance"]["zenith_deg"]["missing"], 0);
  // The plane error is sign-free, the azimuth error wrapped; the event without a ground azimuth has only the first.
  const nlohmann::json& plane = shower["resolution"]["plane_angle_deg"];
  // The shower classified as noise is left out: errors are collected from accepted events.
  EXPECT_EQ(shower["resolution"]["events"], 2);
  EXPECT_EQ(plane["overall"]["events"], 2);
  EXPECT_NEAR(plane["overall"]["median"].get<double>(), 2.0, 1e-9);
  EXPECT_EQ(plane["lg_energy"]["missing"], 1);
  const nlohmann::json& azimuth = shower["resolution"]["ground_azimuth_deg"];
  EXPECT_EQ(azimuth["missing"], 1);
  // A single azimuth error of 4 degrees is left, so any quantile of it is 4.
  EXPECT_NEAR(azimuth["overall"]["containment_95"].get<double>(), 4.0, 1e-9);
  // An accepted horizontal shower has no plane.
  EXPECT_EQ(t["showers"]["horizontal_shower"]["accepted_without_plane"], 1);
  EXPECT_EQ(t["showers"]["horizontal_shower"]["resolution"]["events"], 0);
  // Without entries the median is null, not 0, which would read as a perfect reconstruction.
  EXPECT_TRUE(t["showers"]["horizontal_shower"]["resolution"]["plane_angle_deg"]["overall"]["median"].is_null());
  EXPECT_EQ(t["resolution_all_showers"]["events"], 2);
}

TEST(EfficiencyTally, MergesInAnyGroupingAndReadsBack) {
  const std::vector<EfficiencyEvent> events = SampleEvents();
  EfficiencyTally whole;
  for (const EfficiencyEvent& e : events) whole.Add(e);
  // The cuts at 0 and at the full size merge with an empty tally on one side.
  for (std::size_t cut = 0; cut <= events.size(); ++cut) {
    EfficiencyTally first, second;
    for (std::size_t i = 0; i < events.size(); ++i) (i < cut ? first : second).Add(events[i]);
    // Through the bytes a piece carries.
    ASSERT_TRUE(first.Merge(EfficiencyTally::FromJson(nlohmann::json::parse(second.ToJson().dump()))));
    EXPECT_EQ(first.ToJson(), whole.ToJson()) << "cut at " << cut;
    EXPECT_EQ(first.Tables(), whole.Tables());
  }
  for (const EfficiencyEvent& e : events)
    EXPECT_EQ(EfficiencyEvent::FromJson(nlohmann::json::parse(e.ToJson().dump())).ToJson(), e.ToJson());
  // This tally is built with its own list of accepted classes, so its accepted counts do not mean
  // the same as those of the other, and the merge is refused.
  EfficiencyTally other({TEyeEventHeader::kShowerCandidate});
  EXPECT_FALSE(other.Merge(whole));
  EXPECT_THROW(EfficiencyTally::FromJson(nlohmann::json{{"version", 99}}), std::exception);
}

TEST(EfficiencyEvent, TruthFieldsThatAreNoNumbersAreMissing) {
  EfficiencyEvent e;
  // Valid JSON that is not an object is refused as a whole, and the event stays without truth.
  EXPECT_FALSE(e.ReadTruth("[1,2]", "shower"));
  EXPECT_FALSE(e.fHasTruth);
  // A field of the wrong type or null becomes NaN by itself; the number beside it is still read.
  ASSERT_TRUE(e.ReadTruth(R"({"kind":"shower","lg_energy":"high","rp_km":7.5,"zenith_deg":null})", "shower"));
  EXPECT_TRUE(std::isnan(e.fLgEnergy));
  EXPECT_EQ(e.fRpKm, 7.5);
  EXPECT_TRUE(std::isnan(e.fZenithDeg));
}

}  // namespace
