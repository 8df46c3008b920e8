/// @file ShowerPlaneTest.cc
/// @brief Ground azimuth and time from the fitted lines, the shower-detector plane and the total signal.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ClassifierTestAccess.h"

using A = EyeEventClassifierTestAccess;
using H = TEyeEventHeader;

TEST(GroundQuantities, AzimuthAndTimeAtGround) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  struct Case {
    float azimuth0, time0;
    float azimuthAtGround;
    int timeAtGround;
  };
  const Case cases[] = {
      // 180 / 57.2958 lies a little below pi (3.1415927 in single precision).
      {180.0f, -12.7f, 3.1415915f, -12},
      {0.0f, 12.7f, 0.0f, 12},
      {-90.0f, -0.5f, -1.5707958f, 0},
      // Largest and smallest times that fit an int, and beyond: clamped, not undefined.
      {0.0f, 2147483520.0f, 0.0f, 2147483520},
      {0.0f, -2147483648.0f, 0.0f, kMin},
      {0.0f, 2147483648.0f, 0.0f, kMax},
      {0.0f, -3.0e9f, 0.0f, kMin},
      {0.0f, std::numeric_limits<float>::infinity(), 0.0f, kMax},
      {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time0);
    A::Load({}, H::kShowerCandidate);
    A::Azimuth0() = c.azimuth0;
    A::Time0() = c.time0;
    A::ConvertAzimuthTime();
    EXPECT_EQ(A::AzimuthAtGround(), c.azimuthAtGround);
    EXPECT_EQ(A::TimeAtGround(), c.timeAtGround);
  }
}

namespace {

std::vector<PixelSpec> AtDirections(const std::vector<std::pair<float, float>>& azimuthElevation) {
  std::vector<PixelSpec> p;
  for (const auto& ae : azimuthElevation) p.push_back({ae.second, ae.first, 1000000});
  return p;
}

}  // namespace

TEST(ShowerDetectorPlane, NormalAndGroundAzimuth) {
  struct Case {
    std::string name;
    std::vector<std::pair<float, float>> directions;  // azimuth, elevation
    float theta, phi, phiGround;
  };
  const std::vector<Case> cases = {
      // The normal of a vertical track is horizontal, at the track's azimuth plus 90 degrees,
      // and the plane meets the ground along the track's azimuth. Pixels below and above the
      // mean direction give opposite cross products, which the reversal adds up.
      {"vertical track at 30 degrees", {{30, 5}, {30, 10}, {30, 15}, {30, 20}}, 1.5707964f, 2.0943952f, 0.5235988f},
      // Azimuth -30: the normal is taken at +60 degrees, the half with y >= 0.
      {"vertical track at -30 degrees",
       {{-30, 5}, {-30, 10}, {-30, 15}, {-30, 20}},
       1.5707964f,
       1.0471976f,
       -0.5235988f},
      // One direction: every cross product is zero, so is the normal.
      {"one pixel", {{30, 10}}, 0.0f, 0.0f, -1.5707964f},
      {"no pixel", {}, 0.0f, 0.0f, -1.5707964f},
      // Two directions mirrored about azimuth 0: one cross product has Phi exactly 0 and is kept,
      // the other Phi exactly pi and is kept too; they cancel.
      {"pair mirrored about azimuth 0", {{20, 10}, {-20, 10}}, 0.0f, 0.0f, -1.5707964f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    A::Load(AtDirections(c.directions), H::kShowerCandidate);
    A::FindSDP();
    EXPECT_FLOAT_EQ(A::SDPTheta(), c.theta);
    EXPECT_FLOAT_EQ(A::SDPPhi(), c.phi);
    EXPECT_FLOAT_EQ(A::SDPPhiGround(), c.phiGround);
  }
}

TEST(TotalSignal, SumsInListOrderInSinglePrecision) {
  struct Case {
    std::vector<float> integrals;
    float total;
  };
  const Case cases[] = {
      {{}, 0.0f},
      {{2.5f, -1.25f, 4.0f}, 5.25f},
      // 2^24 + 1 is not a float: added after 2^24 each 1 is lost, added first they count.
      {{16777216.0f, 1.0f, 1.0f}, 16777216.0f},
      {{1.0f, 1.0f, 16777216.0f}, 16777218.0f},
  };
  for (const Case& c : cases) {
    std::vector<PixelSpec> p;
    for (float v : c.integrals) p.push_back({10.0f, 20.0f, 1000000, PixelSpec::kPulseAtT1, v});
    A::Load(p, H::kShowerCandidate);
    A::Classifier().CalculateTotalSignal();
    EXPECT_EQ(A::TotalSignal(), c.total) << c.integrals.size() << " pixels";
  }
}
