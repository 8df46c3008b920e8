#include "Simulation/ShowerTrack.h"
#include "Kestrel/Angles.h"

#include <algorithm>
#include <cmath>

namespace eyet3::sim {

namespace {
using Kestrel::kPi;
constexpr double kDeg = Kestrel::kDegree;

// Photoelectrons per degree of track from a shower of 1 EeV at its maximum seen from 1 km,
// before attenuation: a 1 EeV shower at 10 km gives about 150 per degree.
constexpr double kPePerDegEeVKm = 3000.0;
constexpr double kAttenuationKm = 15.0;  // aerosols and molecules together, at low altitude
constexpr double kGroundDepth = 1030.0;  // g/cm^2
constexpr double kScaleHeightKm = 8.0;
constexpr double kGhLambda = 70.0;  // g/cm^2, width parameter of the shower profile
constexpr double kMinCosZenith = 0.05;

// Light spot: the optics' blur and the lateral spread of the shower seen at its distance.
constexpr double kOpticsSpotDeg = 0.35;
constexpr double kLateralKm = 0.1;
constexpr double kMaxSpotDeg = 3.0;

constexpr double kMaxStepDeg = 0.1;       // along the track inside a camera
constexpr double kCoarseStepDeg = 0.25;   // outside every camera
constexpr double kStartOffsetDeg = 0.2;   // the track begins this far below chi0
constexpr double kVisiblePePerDeg = 1.0;  // where the track is placed in time: its first visible light
constexpr double kCosFieldReach = 0.85;   // cos of 31.8 degrees: beyond, a direction misses a camera

double SpotDeg(double rKm) {
  const double lateral = std::atan(kLateralKm / rKm) / kDeg;
  return std::min(kMaxSpotDeg, std::sqrt(kOpticsSpotDeg * kOpticsSpotDeg + lateral * lateral));
}

// Whether direction d comes within `margin` pixel widths of mirror m's pixels; gives the plane position.
bool InField(const EyeCameras& cameras, unsigned m, const Vec3& d, double margin, double& x, double& y) {
  if (Dot(d, cameras.Axis(m)) < kCosFieldReach) return false;
  return cameras.SkyToPlane(m, d, x, y) && EyeCameras::NearCamera(x, y, margin);
}
}  // namespace

Vec3 ShowerTrack::DirectionAt(double chi) const { return Add(Scale(g, std::cos(chi)), Scale(h, std::sin(chi))); }

double ShowerTrack::TimeAt(double chi) const {
  return t0Ns + rpKm / kLightKmPerUs * 1000.0 * std::tan((chi0 - chi) / 2.0);
}

double ShowerTrack::TimeRate(double chi) const {
  const double c = std::cos((chi0 - chi) / 2.0);
  return rpKm / kLightKmPerUs * 1000.0 / (2.0 * c * c);
}

double ShowerTrack::DepthAt(double chi) const {
  const double rKm = rpKm / std::sin(chi0 - chi);
  const Vec3 p = Scale(DirectionAt(chi), rKm);
  if (alongPath) {
    const Vec3 up = AxisUp();
    const double s = -Dot(p, up);  // distance travelled along the axis past the closest point
    const double density = kGroundDepth / kScaleHeightKm * std::exp(-std::max(0.0, p.z) / kScaleHeightKm);
    return density * (s - pathStartKm);
  }
  const double cosZenith = std::max(kMinCosZenith, AxisUp().z);
  return kGroundDepth * std::exp(-std::max(0.0, p.z) / kScaleHeightKm) / cosZenith;
}

double ShowerTrack::LightPerRadian(double chi) const {
  const double x = DepthAt(chi);
  if (!(x > 0.0)) return 0.0;
  // Gaisser-Hillas profile from the first interaction at depth 0, 1 at the maximum.
  const double lnSize = (xmax / kGhLambda) * std::log(x / xmax) + (xmax - x) / kGhLambda;
  if (lnSize < -30.0) return 0.0;
  const double rKm = rpKm / std::sin(chi0 - chi);
  // Light per unit of track falls as 1 / r^2, and a radian of chi spans r^2 / Rp of track.
  return kPePerDegEeVKm / kDeg * energyEeV * std::exp(lnSize) * std::exp(-rKm / kAttenuationKm) / rpKm;
}

bool ShowerTrack::PlaceInTime(const EyeCameras& cameras, double firstNs) {
  t0Ns = 0.0;
  for (double chi = chi0 - kStartOffsetDeg * kDeg; chi > 0.0; chi -= kCoarseStepDeg * kDeg) {
    const Vec3 d = DirectionAt(chi);
    double x, y;
    for (unsigned m = 1; m <= cameras.NMirrors(); ++m)
      if (InField(cameras, m, d, 0.5, x, y) && LightPerRadian(chi) * kDeg > kVisiblePePerDeg) {
        t0Ns = firstNs - TimeAt(chi);
        return true;
      }
  }
  return false;
}

void ShowerTrack::Deposit(const EyeCameras& cameras, EyeReadout& readout, Random& rng) const {
  const FadcTiming& timing = readout.Model().Timing();
  const double windowEndNs = static_cast<double>(timing.nBins) * timing.binNs + 1000.0;
  const PulseKernel& kernel = readout.Kernel();
  const double maxStep = kMaxStepDeg * kDeg;
  double chi = chi0 - kStartOffsetDeg * kDeg;
  double px[7], py[7];
  bool inView[7];
  while (chi > 0.0) {
    // Small enough steps that the spot moves by a fraction of the spot and of a trace bin.
    const double step = std::min(maxStep, 0.5 * timing.binNs / TimeRate(chi));
    const double mid = chi - 0.5 * step;
    const Vec3 dm = DirectionAt(mid);
    const double rKm = rpKm / std::sin(chi0 - mid);
    const double sigma = SpotDeg(rKm) / Kestrel::CameraGrid::kPixelSpacingDeg;  // pixel widths
    bool seen = false;
    for (unsigned m = 1; m <= cameras.NMirrors(); ++m) {
      inView[m] = InField(cameras, m, dm, 3.0 * sigma + 1.0, px[m], py[m]);
      seen = seen || inView[m];
    }
    if (!seen) {
      // Outside every camera the spot may move faster: a coarse step stays below a pixel width.
      chi -= std::max(step, kCoarseStepDeg * kDeg);
      continue;
    }
    chi -= step;
    const double t = TimeAt(mid);
    if (t > windowEndNs) break;
    const double dt = TimeRate(mid) * step;
    const double light = LightPerRadian(mid) * step;
    if (!(light > 1e-4)) continue;
    const double inv2s2 = 1.0 / (2.0 * sigma * sigma);
    const int rowReach = static_cast<int>(std::ceil(3.0 * sigma / EyeCameras::kRowPitch));
    const int colReach = static_cast<int>(std::ceil(3.0 * sigma)) + 1;
    for (unsigned m = 1; m <= cameras.NMirrors(); ++m) {
      if (!inView[m]) continue;
      const double x = px[m], y = py[m];
      // Share the light among the grid pixels around the spot (those outside the camera lose theirs).
      const GridPixel c = EyeCameras::NearestPixel(x, y);
      double weights[2 * 8 + 1][2 * 8 + 1];
      double total = 0.0;
      const int rr = std::min(rowReach, 8), cr = std::min(colReach, 8);
      for (int dr = -rr; dr <= rr; ++dr) {
        // Along a row the Gaussian follows from a running ratio: three exponentials per row.
        const int row = c.row + dr;
        const double dy = y - EyeCameras::CentreY(row);
        const double dx0 = x - EyeCameras::CentreX(c.col - cr, row);  // falls by 1 per column
        double w = std::exp(-(dx0 * dx0 + dy * dy) * inv2s2);
        double ratio = std::exp((2.0 * dx0 - 1.0) * inv2s2);
        const double ratioStep = std::exp(-2.0 * inv2s2);
        for (int dc = -cr; dc <= cr; ++dc) {
          weights[dr + 8][dc + 8] = w;
          total += w;
          w *= ratio;
          ratio *= ratioStep;
        }
      }
      for (int dr = -rr; dr <= rr; ++dr)
        for (int dc = -cr; dc <= cr; ++dc) {
          const int row = c.row + dr, col = c.col + dc;
          if (!EyeCameras::InCamera(col, row)) continue;
          const double mean = light * weights[dr + 8][dc + 8] / total;
          if (mean < 1e-3) continue;
          const uint32_t npe = rng.Poisson(mean);
          if (npe == 0) continue;
          kernel.Deposit(readout.Signal(m, col, row), t + (rng.Uniform() - 0.5) * dt, npe);
        }
    }
  }
}

bool PlaneThrough(const Vec3& d, const Vec3& motion, Vec3& g, Vec3& h, double& chiOfD) {
  const Vec3 n0 = Cross(d, motion);
  if (Dot(n0, n0) < 1e-12) return false;
  const Vec3 n = Unit(n0);
  const Vec3 g0 = Cross(n, Vec3{0.0, 0.0, 1.0});
  if (Dot(g0, g0) < 1e-8) return false;  // a horizontal plane has no ground line
  g = Unit(g0);
  h = Cross(n, g);
  if (h.z < 0.0) h = Scale(h, -1.0);
  chiOfD = std::atan2(Dot(d, h), Dot(d, g));
  // Time runs towards smaller chi, along -d(direction)/d(chi) = sin(chi) g - cos(chi) h.
  const Vec3 forward = Add(Scale(g, std::sin(chiOfD)), Scale(h, -std::cos(chiOfD)));
  if (Dot(forward, motion) < 0.0) {
    g = Scale(g, -1.0);
    chiOfD = std::atan2(Dot(d, h), Dot(d, g));
  }
  return true;
}

}  // namespace eyet3::sim
