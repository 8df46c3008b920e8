#pragma once
/// @file TVector3.h
/// @brief A three-vector of doubles with the polar-coordinate operations the classifier uses.

#include <cmath>

#include "Rtypes.h"

/// A three-vector of doubles, with ROOT's rounding-relevant formulas.
class TVector3 {
 public:
  TVector3() = default;
  TVector3(Double_t x, Double_t y, Double_t z) : fX(x), fY(y), fZ(z) {}

  Double_t X() const { return fX; }
  Double_t Y() const { return fY; }
  Double_t Z() const { return fZ; }
  void SetXYZ(Double_t x, Double_t y, Double_t z) {
    fX = x;
    fY = y;
    fZ = z;
  }

  /// Length: sqrt(x*x + y*y + z*z), not hypot.
  Double_t Mag() const { return std::sqrt(fX * fX + fY * fY + fZ * fZ); }
  /// Transverse length: sqrt(x*x + y*y).
  Double_t Perp() const { return std::sqrt(fX * fX + fY * fY); }
  /// Azimuth atan2(y, x); 0 when x and y are both 0.
  Double_t Phi() const { return (fX == 0.0 && fY == 0.0) ? 0.0 : std::atan2(fY, fX); }
  /// Polar angle atan2(Perp(), z); 0 for the zero vector.
  Double_t Theta() const { return (fX == 0.0 && fY == 0.0 && fZ == 0.0) ? 0.0 : std::atan2(Perp(), fZ); }

  /// Sets the polar angle, keeping the length and the azimuth.
  void SetTheta(Double_t th) {
    const Double_t ma = Mag();
    const Double_t ph = Phi();
    fX = ma * std::sin(th) * std::cos(ph);
    fY = ma * std::sin(th) * std::sin(ph);
    fZ = ma * std::cos(th);
  }
  /// Sets the azimuth, keeping the transverse length and z.
  void SetPhi(Double_t ph) {
    const Double_t xy = Perp();
    fX = xy * std::cos(ph);
    fY = xy * std::sin(ph);
  }

  /// Cross product this x p.
  TVector3 Cross(const TVector3& p) const {
    return TVector3(fY * p.fZ - p.fY * fZ, fZ * p.fX - p.fZ * fX, fX * p.fY - p.fX * fY);
  }

  TVector3& operator+=(const TVector3& p) {
    fX += p.fX;
    fY += p.fY;
    fZ += p.fZ;
    return *this;
  }

 private:
  Double_t fX = 0.0;
  Double_t fY = 0.0;
  Double_t fZ = 0.0;
};
