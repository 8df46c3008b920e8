#pragma once
/// @file TEyeGeometryData.h
/// @brief Geometry of an eye event: the camera pointing of each mirror.

#include <array>
#include <ostream>

#include "Kestrel/FdGeometry.h"

/// Camera pointings of the mirrors of an eye; a mirror without one of its own
/// points as the station geometry of the eye says (hash 0).
class TEyeGeometryData {
 public:
  static constexpr unsigned kMaxMirrors = 6;

  /// The eye whose station geometry gives the default pointings.
  unsigned int GetEyeNo() const { return fEyeNo; }
  void SetEyeNo(unsigned int eye) { fEyeNo = eye; }

  /// Fills the pointing of mirror 1..6; an unknown mirror gets azimuth 0, elevation 0, hash 0.
  void GetCameraPointing(unsigned int mirror, Kestrel::FdGeometry::_CameraPointingRec& pointing) const;
  /// Gives mirror 1..6 a pointing of its own; false for another mirror number.
  bool SetCameraPointing(unsigned int mirror, const Kestrel::FdGeometry::_CameraPointingRec& pointing);
  /// Whether mirror 1..6 has a pointing of its own.
  bool HasCameraPointing(unsigned int mirror) const {
    return mirror >= 1 && mirror <= kMaxMirrors && fHasPointing[mirror];
  }
  /// Removes every pointing of its own.
  void Clear() { fHasPointing.fill(false); }

  /// Writes a description: at level 1 and above one line per mirror of the eye with its pointing.
  void Print(std::ostream& out, int level) const;

 private:
  unsigned int fEyeNo = 0;
  std::array<Kestrel::FdGeometry::_CameraPointingRec, kMaxMirrors + 1> fPointing{};
  std::array<bool, kMaxMirrors + 1> fHasPointing{};
};
