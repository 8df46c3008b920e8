// Simulated tracks against the timing relation t = t0 + (Rp / c) tan((chi0 - chi) / 2) of their truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Simulation/EventSimulator.h"
#include "Simulation/EyeCameras.h"
#include "SimTestSupport.h"

namespace {

// Generates fifteen events for a case's kind and resolution and measures how far their recorded
// pulses lie from the time that the truth predicts. The truth gives the shower plane, its angles
// and t0, EyeCameras gives the viewing direction of a pixel, and the trace with its mirror's time
// stamp gives the measured pulse time. Residuals from the fifteen events are pooled, then judged
// by mean, median and 90% quantile. Angles are turned into radians on reading.
constexpr double kDeg = 3.141592653589793 / 180.0;

struct TimingCase {
  const char* kind;
  unsigned resolution;
};

class ShowerTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(ShowerTiming, PulseTimesFollowTheTruthsTimingRelation) {
  const TimingCase tc = GetParam();
  SimOptions o;
  o.seed = 41;
  o.resolution = tc.resolution;
  EventSimulator simulator(o);
  const eyet3::sim::EyeCameras cams(o.eye);
  std::vector<double> residuals;
  TEyeEvent e;
  for (int i = 0; i < 15; ++i) {
    simulator.Generate(static_cast<uint64_t>(i), tc.kind, e);
    const auto truth = nlohmann::json::parse(e.GetTruth());
    // The plane from its normal and ground line; h is the plane's upward direction.
    const double th = truth["sdp_theta_deg"].get<double>() * kDeg, ph = truth["sdp_phi_deg"].get<double>() * kDeg;
    const eyet3::sim::Vec3 n{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
    const eyet3::sim::Vec3 g = eyet3::sim::DirectionFromAzEl(truth["ground_azimuth_deg"].get<double>(), 0.0);
    ASSERT_NEAR(eyet3::sim::Dot(n, g), 0.0, 1e-6);
    // Since n is perpendicular to g, the cross product lies in the plane at right angles to the
    // ground line. Its sign depends on which way n points, and a downward h would turn the sign of
    // chi.
    eyet3::sim::Vec3 h = eyet3::sim::Cross(n, g);
    if (h.z < 0) h = eyet3::sim::Scale(h, -1.0);
    const double chi0 = truth["chi0_deg"].get<double>() * kDeg, rp = truth["rp_km"].get<double>();
    const double t0 = truth["t0_ns"].get<double>();

    const TEyePixelList* list = e.GetPixelList();
    for (unsigned k = 0; k < list->GetNumPixels(); ++k) {
      const auto p = eyet3::sim::test::Describe(list->GetPixel(k));
      const eyet3::sim::Vec3 d = cams.PixelDirection(p.mirror, p.col, p.row);
      if (std::fabs(std::asin(eyet3::sim::Dot(d, n))) > 0.5 * kDeg) continue;  // pixel centre near the plane
      const TFADCData* trace = e.GetFADCData()->GetFADCData(list->GetPixel(k));
      const std::vector<int> v = eyet3::sim::test::Values(*trace);
      const unsigned factor = static_cast<unsigned>(v.size() / 1000);
      const double binNs = 100.0 / factor;
      double ped = 0;
      // The pedestal is the mean of the first 100 * factor samples, which is the first 10
      // microseconds at any resolution.
      for (unsigned j = 0; j < 100 * factor; ++j) ped += v[j];
      ped /= 100 * factor;
      const auto peak = std::max_element(v.begin(), v.end()) - v.begin();
      if (v[peak] - ped < 60 || v[peak] >= 4095) continue;  // a clear, unsaturated pulse
      // Light-weighted time of the pulse around its peak.
      double sw = 0, st = 0;
      const long half = 15 * static_cast<long>(factor);
      for (long j = std::max(0L, peak - half); j <= std::min<long>(static_cast<long>(v.size()) - 1, peak + half); ++j) {
        const double a = v[static_cast<std::size_t>(j)] - ped;
        // Samples at or below the pedestal would give negative weights. The peak is at least 60
        // above it, so sw ends above zero.
        if (a <= 0) continue;
        sw += a;
        st += a * (static_cast<double>(j) + 0.5) * binNs;
      }
      // The trace starts 100000 ns, its own length of 1000 bins of 100 ns, before the mirror's
      // stamp.
      const double measured = st / sw + e.GetEventHeader()->GetRawMirrorTimeStamp(p.mirror)->GetNanoSec() - 100000.0;
      const double chi = std::atan2(eyet3::sim::Dot(d, h), eyet3::sim::Dot(d, g));
      // Kilometres over metres per nanosecond need the factor 1000: an Rp of 3 km gives about
      // 10007 ns.
      const double predicted = t0 + rp / 0.299792458 * 1000.0 * std::tan((chi0 - chi) / 2.0);
      residuals.push_back(measured - predicted);
    }
  }
  ASSERT_GE(residuals.size(), 40u) << "too few clear pulses to judge";
  std::vector<double> absolute;
  double mean = 0;
  for (double r : residuals) {
    absolute.push_back(std::fabs(r));
    mean += r / static_cast<double>(residuals.size());
  }
  std::sort(absolute.begin(), absolute.end());
  EXPECT_LT(std::fabs(mean), 30.0) << "pulses are shifted against the relation";
  EXPECT_LT(absolute[absolute.size() / 2], 60.0) << "median |residual|, ns";
  // Multiplying before dividing keeps the integer index right: 40 residuals give index 36.
  EXPECT_LT(absolute[absolute.size() * 9 / 10], 200.0) << "90% of |residual|, ns";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShowerTiming,
                         ::testing::Values(TimingCase{"shower", 0}, TimingCase{"shower", 2},
                                           TimingCase{"close_shower", 1}, TimingCase{"horizontal_shower", 0}),
                         [](const ::testing::TestParamInfo<TimingCase>& tested) {
                           return std::string(tested.param.kind) + "_res" + std::to_string(tested.param.resolution);
                         });

}  // namespace
