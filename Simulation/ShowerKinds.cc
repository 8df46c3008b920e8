/// @file ShowerKinds.cc
/// @brief The shower kinds: ordinary showers, close showers and nearly horizontal showers.

#include <algorithm>
#include <cmath>
#include "Kestrel/Angles.h"

#include "Simulation/EventKinds.h"
#include "Kestrel/FdGeometry.h"
#include "Simulation/ShowerTrack.h"

namespace eyet3::sim {

namespace {
using Kestrel::kPi;
constexpr double kDeg = Kestrel::kDegree;

/// Parameter ranges of a shower kind.
struct ShowerRanges {
  double rpMinKm, rpMaxKm;
  double chi0MinDeg, chi0MaxDeg;
  double lgEMin, lgEMax;  // log10 of the energy in eV
};

constexpr ShowerRanges kShower{2.0, 30.0, 30.0, 150.0, 17.5, 20.0};
constexpr ShowerRanges kCloseShower{1.0, 3.0, 30.0, 150.0, 17.0, 19.0};
constexpr double kXmaxMin = 650.0, kXmaxMax = 850.0;
// The first light inside a camera arrives this long after the trace starts (ns): after the
// pedestal region, early enough for long tracks to fit.
constexpr double kFirstLightMinNs = 15000.0, kFirstLightMaxNs = 40000.0;
// Direction of motion on the sky at the target point, from straight down, degrees.
constexpr double kMaxMotionAngleDeg = 100.0;
// Horizontal showers: axis angle to the ground line, distance, elevation margin in the camera.
constexpr double kHorizontalChi0MinDeg = 170.0, kHorizontalChi0MaxDeg = 179.5;
constexpr double kHorizontalRpMinKm = 3.0, kHorizontalRpMaxKm = 25.0;
constexpr double kHorizontalLgEMin = 18.0, kHorizontalLgEMax = 20.0;

double EnergyEeV(double lgE) { return std::pow(10.0, lgE - 18.0); }

/// One draw, from the range the options choose or else from the kind's own: the same number of draws either way.
double Draw(Random& rng, const SimRange& chosen, double min, double max) {
  return chosen.IsSet() ? rng.Uniform(chosen.min, chosen.max) : rng.Uniform(min, max);
}

void WriteShowerTruth(const ShowerTrack& track, double lgE, KindContext& ctx) {
  Vec3 n = track.Normal();
  // The normal's sign as the plane computation of the classifier gives it: azimuth 0..180.
  if (n.y < 0.0 || (n.y == 0.0 && n.x < 0.0)) n = Scale(n, -1.0);
  const double theta = std::acos(std::max(-1.0, std::min(1.0, n.z))) / kDeg;
  const double phi = std::atan2(n.y, n.x) / kDeg;
  double gAz, gEl, upAz, upEl;
  AzElFromDirection(track.g, gAz, gEl);
  AzElFromDirection(track.AxisUp(), upAz, upEl);
  TruthWriter& t = ctx.truth;
  t.Add("lg_energy", lgE, 3);
  t.Add("rp_km", track.rpKm, 4);
  t.Add("chi0_deg", track.chi0 / kDeg, 5);
  t.Add("t0_ns", track.t0Ns + ctx.nsOffset, 2);
  t.Add("sdp_theta_deg", theta, 5);
  t.Add("sdp_phi_deg", phi, 5);
  t.Add("ground_azimuth_deg", gAz, 5);
  t.Add("zenith_deg", 90.0 - upEl, 3);
  t.Add("azimuth_deg", upAz, 3);
  t.Add("xmax", track.xmax, 1);
}

bool MakeTrackShower(KindContext& ctx, const ShowerRanges& ranges) {
  Random& rng = ctx.rng;
  const EyeCameras& cams = ctx.cameras;
  // A point of the track: anywhere on one of the eye's cameras.
  const unsigned m = 1 + rng.Below(cams.NMirrors());
  const double x = rng.Uniform(1.0, 20.5), y = rng.Uniform(EyeCameras::kRowPitch, 22.0 * EyeCameras::kRowPitch);
  double az, el;
  Kestrel::FdGeometry::PlaneToSky(cams.AxisAzimuth(m), cams.AxisElevation(m), x, y, az, el);
  const Vec3 d = DirectionFromAzEl(az, el);
  const Vec3 east = Unit(Cross(Vec3{0.0, 0.0, 1.0}, d));
  const Vec3 up = Cross(d, east);
  const double psi = rng.Uniform(-kMaxMotionAngleDeg, kMaxMotionAngleDeg) * kDeg;
  const Vec3 motion = Add(Scale(up, -std::cos(psi)), Scale(east, std::sin(psi)));

  ShowerTrack track;
  double chiOfPoint;
  if (!PlaneThrough(d, motion, track.g, track.h, chiOfPoint)) return false;
  const double chi0Min = std::max(ranges.chi0MinDeg * kDeg, chiOfPoint + 1.0 * kDeg);
  if (chi0Min >= ranges.chi0MaxDeg * kDeg) return false;
  track.chi0 = rng.Uniform(chi0Min, ranges.chi0MaxDeg * kDeg);
  track.rpKm = Draw(rng, ctx.options.rpKm, ranges.rpMinKm, ranges.rpMaxKm);
  const double lgE = Draw(rng, ctx.options.lgEnergy, ranges.lgEMin, ranges.lgEMax);
  track.energyEeV = EnergyEeV(lgE);
  track.xmax = rng.Uniform(kXmaxMin, kXmaxMax);
  if (!track.PlaceInTime(cams, rng.Uniform(kFirstLightMinNs, kFirstLightMaxNs))) return false;
  track.Deposit(cams, ctx.readout, rng);
  WriteShowerTruth(track, lgE, ctx);
  return true;
}
}  // namespace

bool MakeShower(KindContext& ctx) { return MakeTrackShower(ctx, kShower); }

bool MakeCloseShower(KindContext& ctx) { return MakeTrackShower(ctx, kCloseShower); }

bool MakeHorizontalShower(KindContext& ctx) {
  Random& rng = ctx.rng;
  const EyeCameras& cams = ctx.cameras;
  // Closest approach somewhere in front of the eye, at an elevation its cameras cover.
  const unsigned m = 1 + rng.Below(cams.NMirrors());
  const double azC = cams.AxisAzimuth(m) + rng.Uniform(-15.0, 15.0);
  const double elC = cams.AxisElevation(m) + rng.Uniform(-12.0, 12.0);
  ShowerTrack track;
  track.h = DirectionFromAzEl(azC, elC);
  track.g = Unit(Cross(Vec3{0.0, 0.0, 1.0}, track.h));
  if (rng.Uniform() < 0.5) track.g = Scale(track.g, -1.0);
  track.chi0 = rng.Uniform(kHorizontalChi0MinDeg, kHorizontalChi0MaxDeg) * kDeg;
  track.rpKm = Draw(rng, ctx.options.rpKm, kHorizontalRpMinKm, kHorizontalRpMaxKm);
  const double lgE = Draw(rng, ctx.options.lgEnergy, kHorizontalLgEMin, kHorizontalLgEMax);
  track.energyEeV = EnergyEeV(lgE);
  track.xmax = rng.Uniform(kXmaxMin, kXmaxMax);
  // The maximum lies within 20 degrees of the closest approach; depth grows along the path
  // at the density of the axis height.
  track.alongPath = true;
  const double heightKm = track.rpKm * std::sin(elC * kDeg);
  const double density = 1030.0 / 8.0 * std::exp(-heightKm / 8.0);
  const double sMax = rng.Uniform(-1.0, 1.0) * track.rpKm * std::tan(20.0 * kDeg);
  track.pathStartKm = sMax - track.xmax / density;
  if (!track.PlaceInTime(cams, rng.Uniform(kFirstLightMinNs, kFirstLightMaxNs))) return false;
  track.Deposit(cams, ctx.readout, rng);
  WriteShowerTruth(track, lgE, ctx);
  ctx.truth.Add("height_km", heightKm, 3);
  return true;
}

}  // namespace eyet3::sim
