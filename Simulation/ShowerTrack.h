#pragma once
/// @file ShowerTrack.h
/// @brief An air shower seen from the eye: its shower-detector plane, timing and light along the track.

#include "Simulation/EyeCameras.h"
#include "Simulation/EyeReadout.h"
#include "Simulation/SimRandom.h"

namespace eyet3::sim {

/// Speed of light, km per microsecond.
constexpr double kLightKmPerUs = 0.299792458;

/// A shower's track in its shower-detector plane (SDP).
///
/// A direction in the plane is cos(chi) g + sin(chi) h: g is the horizontal line of the plane
/// (chi = 0) and h the plane's upward direction. The axis makes the angle chi0 with g at the
/// distance Rp from the eye; light seen at angle chi arrives at
/// t = t0 + (Rp / c) tan((chi0 - chi) / 2), so the spot moves to smaller chi as time goes on.
struct ShowerTrack {
  Vec3 g, h;               ///< SDP basis (unit vectors)
  double chi0 = 0.0;       ///< radians
  double rpKm = 0.0;       ///< distance of the axis from the eye
  double t0Ns = 0.0;       ///< ns from the start of the trace window
  double energyEeV = 1.0;  ///< scales the light
  double xmax = 750.0;     ///< depth of the maximum, g/cm^2
  /// When set, the depth grows along the axis from `pathStartKm` at the density of the axis height
  /// (a nearly horizontal shower); otherwise it is the slant depth of a flat exponential atmosphere.
  bool alongPath = false;
  double pathStartKm = 0.0;

  /// Direction of angle chi in the plane.
  Vec3 DirectionAt(double chi) const;
  /// Arrival time at the eye of the light seen at angle chi, ns from the trace start.
  double TimeAt(double chi) const;
  /// d(time)/d(chi), ns per radian.
  double TimeRate(double chi) const;
  /// Upward direction of the axis (where the shower comes from).
  Vec3 AxisUp() const { return Add(Scale(g, std::cos(chi0)), Scale(h, std::sin(chi0))); }
  /// The plane normal g x h.
  Vec3 Normal() const { return Cross(g, h); }
  /// Photoelectrons per radian of chi reaching a camera, from the shower's size at that point,
  /// the distance and the attenuation of the air.
  double LightPerRadian(double chi) const;
  /// Atmospheric depth of the axis point seen at angle chi, g/cm^2.
  double DepthAt(double chi) const;

  /// Sets t0 so that the first light inside any camera of the eye (more than a photoelectron
  /// per degree) arrives at `firstNs`; false when no visible part of the track crosses a camera.
  bool PlaceInTime(const EyeCameras& cameras, double firstNs);

  /// Adds the track's photoelectrons to the pixels the light spot crosses.
  void Deposit(const EyeCameras& cameras, EyeReadout& readout, Random& rng) const;
};

/// The SDP basis of a plane through two directions, oriented so that the spot moves from `d`
/// along `motion`; gives chi of `d`. False when the two are (nearly) parallel.
bool PlaneThrough(const Vec3& d, const Vec3& motion, Vec3& g, Vec3& h, double& chiOfD);

}  // namespace eyet3::sim
