/// @file ShowerFitTest.cc
/// @brief The shower processing: track and time fits, their thresholds, the outlier rejection and every
/// way out of ProcessShower.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "ClassifierTestAccess.h"
#include "FitBoundaries.h"

using A = EyeEventClassifierTestAccess;
using H = TEyeEventHeader;
using eyet3::test::AtElevations;
using eyet3::test::Det;
using eyet3::test::DetExactlyTenth;
using eyet3::test::TimeWithResiduals;
using eyet3::test::TrackWithResiduals;

namespace {

/// Pixels whose azimuths and times lie exactly on lines in the elevation:
/// azimuth 40 + 0.5 el, time 3,000,000 - 2000 el, elevations 2, 4, ..., 2n.
std::vector<PixelSpec> OnLines(int n) {
  std::vector<PixelSpec> p;
  for (int i = 1; i <= n; ++i) {
    const float el = 2.0f * static_cast<float>(i);
    p.push_back({el, 40.0f + 0.5f * el, 3000000 - 2000 * static_cast<int>(el), PixelSpec::kPulseAtT1,
                 10.0f * static_cast<float>(i)});
  }
  return p;
}

/// n pixels at one elevation, azimuths 1..n, times 2,000,000 + 500 az (a line in the azimuth).
std::vector<PixelSpec> OneElevation(int n) {
  std::vector<PixelSpec> p;
  for (int i = 1; i <= n; ++i) p.push_back({12.3f, static_cast<float>(i), 2000000 + 500 * i});
  return p;
}

bool PlaneReached() {
  return A::SDPTheta() != A::kUnset && A::TotalSignal() != A::kUnset && A::TimeAtGround() != A::kUnsetTime &&
         A::AzimuthAtGround() != A::kUnset;
}
bool PlaneUntouched() {
  return A::SDPTheta() == A::kUnset && A::SDPPhi() == A::kUnset && A::SDPPhiGround() == A::kUnset &&
         A::TotalSignal() == A::kUnset && A::TimeAtGround() == A::kUnsetTime && A::AzimuthAtGround() == A::kUnset;
}

std::vector<int> AllBut(int n, const std::vector<int>& removed) {
  std::vector<int> ids;
  for (int i = 0; i < n; ++i) {
    bool gone = false;
    for (int r : removed) gone = gone || r == i;
    if (!gone) ids.push_back(i);
  }
  return ids;
}

struct ShowerCase {
  std::string name;
  std::vector<PixelSpec> pixels;
  H::EEventClass entry;
  H::EEventClass expected;
  std::vector<int> survivors;
  bool plane;
};

std::vector<ShowerCase> ShowerCases() {
  std::vector<ShowerCase> cases;
  cases.push_back(
      {"on lines, shower candidate", OnLines(6), H::kShowerCandidate, H::kShowerCandidate, AllBut(6, {}), true});
  cases.push_back({"on lines, close shower", OnLines(6), H::kCloseShower, H::kCloseShower, AllBut(6, {}), true});
  cases.push_back({"four pixels at one elevation", OneElevation(4), H::kShowerCandidate, H::kHorizontalShower,
                   AllBut(4, {}), false});
  cases.push_back(
      {"ten pixels at one elevation", OneElevation(10), H::kCloseShower, H::kHorizontalShower, AllBut(10, {}), false});
  cases.push_back({"no pixel", {}, H::kShowerCandidate, H::kNoise, {}, false});
  cases.push_back({"one pixel", {{10.0f, 20.0f, 1000000}}, H::kShowerCandidate, H::kNoise, {0}, false});
  cases.push_back({"one positive time",
                   {{5, 31, 0}, {10, 32, 5000000}, {15, 33, -1}, {20, 34, 0}},
                   H::kShowerCandidate,
                   H::kUnClassified,
                   AllBut(4, {}),
                   false});
  cases.push_back({"two positive times",
                   {{5, 31, 0}, {10, 32, 5000000}, {15, 33, 0}, {20, 34, 5003000}},
                   H::kCloseShower,
                   H::kCloseShower,
                   AllBut(4, {}),
                   true});
  // The outlier goes, the three left fit the track, but three pixels are too few for the time fit.
  cases.push_back({"azimuth outlier among four",
                   {{5, 30, 995000}, {10, 45, 990000}, {15, 30, 985000}, {20, 30, 980000}},
                   H::kShowerCandidate,
                   H::kNoise,
                   {0, 2, 3},
                   false});
  // After one removal the three left are still scattered: the rejection stops at three pixels.
  cases.push_back({"scattered track",
                   {{5, 30, 995000}, {10, 46, 990000}, {15, 30, 985000}, {20, 40, 980000}},
                   H::kShowerCandidate,
                   H::kNoise,
                   {0, 2, 3},
                   false});
  {
    std::vector<PixelSpec> p = OnLines(7);
    p[3].azimuth += 10.0f;
    cases.push_back(
        {"close shower repaired by one removal", p, H::kCloseShower, H::kShowerCandidate, AllBut(7, {3}), true});
  }
  {
    // Elevations 2, 6, 3, 4, 1, 5; the pixels at 6 and 1 lie equally far off the line: the earlier goes.
    std::vector<PixelSpec> p;
    const float el[6] = {2, 6, 3, 4, 1, 5};
    const float az[6] = {10, 16, 10, 10, 16, 10};
    for (int i = 0; i < 6; ++i) p.push_back({el[i], az[i], 1000000 + 1000 * static_cast<int>(el[i])});
    cases.push_back({"equal largest residuals", p, H::kShowerCandidate, H::kShowerCandidate, AllBut(6, {1}), true});
  }
  {
    // The time outlier goes; the pulses of the other five lie within 500 ns: a close shower now.
    std::vector<PixelSpec> p = OnLines(6);
    p[2].t1 += 100000;
    for (int i = 0; i < 6; ++i) p[i].tpulse = 1000 + 100 * i;
    cases.push_back({"time outlier, then reclassified", p, H::kShowerCandidate, H::kCloseShower, AllBut(6, {2}), true});
  }
  {
    // The pixel without a time is ranked against the line too and goes first; then the outlier,
    // which leaves three.
    std::vector<PixelSpec> p;
    for (int el = 1; el <= 5; ++el)
      p.push_back({static_cast<float>(el), 20.0f + static_cast<float>(el), 1000000 + 1000 * el});
    p[2].t1 += 50000;
    p[4].t1 = 0;
    cases.push_back({"zero time ranked", p, H::kShowerCandidate, H::kNoise, {0, 1, 3}, false});
  }
  {
    // Track residuals 2.45 * (1, -1, 0, 0, -1, 1): chi2 / 5 = 4.8 passes; the time outlier sits on the
    // track, and without it chi2 / 4 = 6.0 fails. No track rejection follows.
    std::vector<PixelSpec> p;
    const float r[6] = {2.45f, -2.45f, 0, 0, -2.45f, 2.45f};
    for (int el = 1; el <= 6; ++el) p.push_back({static_cast<float>(el), 20.0f + r[el - 1], 2000000 + 3000 * el});
    p[2].t1 += 60000;
    cases.push_back({"second track fit noisy", p, H::kShowerCandidate, H::kNoise, AllBut(6, {2}), false});
  }
  {
    // All at elevation 0, times a line in the azimuth with an outlier. The time residual is taken
    // against the elevation, i.e. against the intercept: the latest pixels go first.
    std::vector<PixelSpec> p;
    for (int az = 1; az <= 6; ++az) p.push_back({0.0f, static_cast<float>(az), 1000000 + 10000 * az});
    p[1].t1 += 25000;
    cases.push_back({"horizontal, noisy time line", p, H::kShowerCandidate, H::kNoise, {0, 2, 3}, false});
  }
  return cases;
}

}  // namespace

TEST(ShowerProcessing, EveryWayOut) {
  for (const ShowerCase& c : ShowerCases()) {
    SCOPED_TRACE(c.name);
    A::Load(c.pixels, c.entry);
    A::ProcessShower();
    EXPECT_EQ(A::EventClass(), c.expected);
    EXPECT_EQ(A::Survivors(), c.survivors);
    if (c.plane)
      EXPECT_TRUE(PlaneReached());
    else
      EXPECT_TRUE(PlaneUntouched());
  }
}

TEST(ShowerProcessing, StoresTheLinesAndGroundQuantities) {
  A::Load(OnLines(6), H::kShowerCandidate);
  A::ProcessShower();
  EXPECT_EQ(A::Azimuth0(), 40.0f);
  EXPECT_EQ(A::AzimuthSlope(), 0.5f);
  EXPECT_EQ(A::Time0(), 3000000.0f);
  EXPECT_EQ(A::TimeSlope(), -2000.0f);
  EXPECT_EQ(A::TimeAtGround(), 3000000);
  EXPECT_NEAR(A::AzimuthAtGround(), 40.0 / 57.2958, 1e-6);
  EXPECT_EQ(A::TotalSignal(), 210.0f);

  // A horizontal shower: no track line; the time line is fitted against the azimuth.
  A::Load(OneElevation(7), H::kShowerCandidate);
  A::ProcessShower();
  EXPECT_EQ(A::Azimuth0(), A::kUnset);
  EXPECT_EQ(A::AzimuthSlope(), A::kUnset);
  EXPECT_FLOAT_EQ(A::TimeSlope(), 500.0f);
  EXPECT_FLOAT_EQ(A::Time0(), 2000000.0f);

  // A refused time fit stores nothing; the track line stays.
  A::Load({{5, 31, 0}, {10, 32, 5000000}, {15, 33, -1}, {20, 34, 0}}, H::kShowerCandidate);
  A::ProcessShower();
  EXPECT_FLOAT_EQ(A::Azimuth0(), 30.0f);
  EXPECT_FLOAT_EQ(A::AzimuthSlope(), 0.2f);
  EXPECT_EQ(A::Time0(), A::kUnset);
  EXPECT_EQ(A::TimeSlope(), A::kUnset);

  // Two positive times: the line passes through both.
  A::Load({{5, 31, 0}, {10, 32, 5000000}, {15, 33, 0}, {20, 34, 5003000}}, H::kShowerCandidate);
  A::ProcessShower();
  EXPECT_FLOAT_EQ(A::TimeSlope(), 300.0f);
  EXPECT_FLOAT_EQ(A::Time0(), 4997000.0f);
}

TEST(ShowerFits, AcceptanceBoundaries) {
  ASSERT_EQ(Det(DetExactlyTenth()), -0.1);  // the fixture sits on the boundary
  std::vector<float> wider = DetExactlyTenth();
  wider[8] = wider[9] = 0.3125f;
  ASSERT_LT(Det(wider), -0.1);

  struct Case {
    std::string name;
    bool time;  // FitTime, else FitTrack
    std::vector<PixelSpec> pixels;
    H::EEventClass expected;  // entry class is kShowerCandidate
    bool stored;
  };
  const std::vector<Case> cases = {
      {"track det exactly 0.1", false, AtElevations(DetExactlyTenth()), H::kHorizontalShower, false},
      {"track det beyond 0.1", false, AtElevations(wider), H::kShowerCandidate, true},
      {"time det exactly 0.1", true, AtElevations(DetExactlyTenth()), H::kUnClassified, false},
      {"time det beyond 0.1", true, AtElevations(wider), H::kShowerCandidate, true},
      // chi2 / (n - 1) = 20 / 4; over n - 2 it would fail
      {"track chi2 per dof exactly 5", false, TrackWithResiduals({0, -1, 3, -3, 1}), H::kShowerCandidate, true},
      // 24 / 4 = 6 fails, although 24 / 5 would pass; a noisy line stays stored
      {"track chi2 per dof 6", false, TrackWithResiduals({0, -2, 4, -2, 0}), H::kNoise, true},
      {"time chi2 per dof exactly 500000", true, TimeWithResiduals(1000), H::kShowerCandidate, true},
      {"time chi2 per dof 501000.5", true, TimeWithResiduals(1001), H::kNoise, true},
      {"time fit of three pixels", true, AtElevations({1, 2, 3}), H::kNoise, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    A::Load(c.pixels, H::kShowerCandidate);
    if (c.time)
      A::FitTime();
    else
      A::FitTrack();
    EXPECT_EQ(A::EventClass(), c.expected);
    const float slope = c.time ? A::TimeSlope() : A::AzimuthSlope();
    const float intercept = c.time ? A::Time0() : A::Azimuth0();
    EXPECT_EQ(slope != A::kUnset, c.stored);
    EXPECT_EQ(intercept != A::kUnset, c.stored);
    // The other fit's members are never touched.
    EXPECT_EQ(c.time ? A::Azimuth0() : A::Time0(), A::kUnset);
  }

  // The exact-boundary lines come out exactly.
  A::Load(TrackWithResiduals({0, -1, 3, -3, 1}), H::kShowerCandidate);
  A::FitTrack();
  EXPECT_EQ(A::AzimuthSlope(), 2.0f);
  EXPECT_EQ(A::Azimuth0(), 30.0f);
  A::Load(TimeWithResiduals(1000), H::kShowerCandidate);
  A::FitTime();
  EXPECT_EQ(A::TimeSlope(), 5000.0f);
  EXPECT_EQ(A::Time0(), 1000000.0f);
}

namespace {

/// Twenty pixels at elevations 1..20, times base + 1000 el + s (-1)^el.
std::vector<PixelSpec> TimeLine(int base, int s) {
  std::vector<PixelSpec> p;
  for (int el = 1; el <= 20; ++el)
    p.push_back({static_cast<float>(el), 45.0f, base + 1000 * el + (el % 2 == 0 ? s : -s)});
  return p;
}

}  // namespace

// Times are nanoseconds within the second, up to 10^9; the chi-square must still mean something there.
TEST(ShowerFits, TimeLineAtLargeTimes) {
  for (int base : {1000000, 500000000, 999000000}) {
    SCOPED_TRACE(base);
    // Scatter 50 ns: chi2 / (n - 1) about 2600; scatter 1000 ns: about 1.05 x 10^6.
    A::Load(TimeLine(base, 50), H::kShowerCandidate);
    A::FitTime();
    EXPECT_EQ(A::EventClass(), H::kShowerCandidate);
    A::Load(TimeLine(base, 1000), H::kShowerCandidate);
    A::FitTime();
    EXPECT_EQ(A::EventClass(), H::kNoise);

    // A straight line is accepted; each time lies within two single-precision spacings of the stored line.
    A::Load(TimeLine(base, 0), H::kShowerCandidate);
    A::FitTime();
    EXPECT_EQ(A::EventClass(), H::kShowerCandidate);
    const double spacing = std::ldexp(1.0, std::ilogb(static_cast<float>(base)) - 23);
    for (int el = 1; el <= 20; ++el) {
      const double t = static_cast<float>(base + 1000 * el);
      EXPECT_LE(std::fabs(t - (A::Time0() + static_cast<double>(A::TimeSlope()) * el)), 2.0 * spacing) << el;
    }
  }
}

// With the line through every pixel no residual is positive: nothing is removed, the class is a candidate.
TEST(ShowerRejection, NothingRemovedWithoutResidual) {
  for (bool time : {false, true}) {
    SCOPED_TRACE(time ? "time" : "track");
    A::Load(OnLines(5), H::kNoise);
    A::Azimuth0() = 40.0f;
    A::AzimuthSlope() = 0.5f;
    A::Time0() = 3000000.0f;
    A::TimeSlope() = -2000.0f;
    if (time)
      A::PixelTimeReject();
    else
      A::PixelTrackReject();
    EXPECT_EQ(A::EventClass(), H::kShowerCandidate);
    EXPECT_EQ(A::Survivors(), AllBut(5, {}));
  }
}
