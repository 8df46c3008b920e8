#pragma once
/// @file EyeCameras.h
/// @brief The cameras of one eye as the simulator sees them: pixel directions, sky to camera plane, neighbours.

#include <array>

#include "Kestrel/FdGeometry.h"

namespace eyet3::sim {

/// A direction or point in the frame of the plane computation (+z zenith, azimuth counter-clockwise from +x).
struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Scale(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
/// The unit vector along a (a must not be the zero vector).
Vec3 Unit(const Vec3& a);
/// Unit vector of an azimuth and elevation in degrees.
Vec3 DirectionFromAzEl(double azimuthDeg, double elevationDeg);
/// Azimuth (-180, 180] and elevation of a direction, degrees.
void AzElFromDirection(const Vec3& d, double& azimuthDeg, double& elevationDeg);

/// Pixel (column, row) on the unbounded camera grid; inside the camera when 1..20, 1..22.
struct GridPixel {
  int col = 0, row = 0;
};

/// The cameras of one eye of the default station.
///
/// Pixel directions are those of the platform geometry (Kestrel::FdGeometry), so that
/// what the simulator lights is what the classifier later looks at.
class EyeCameras {
 public:
  explicit EyeCameras(unsigned eye);

  unsigned NMirrors() const { return fNMirrors; }
  /// Viewing direction of a pixel (column 1..20, row 1..22) of mirror 1..NMirrors().
  const Vec3& PixelDirection(unsigned mirror, unsigned col, unsigned row) const {
    return fPixel[mirror][Kestrel::CameraGrid::LinearIndex(col, row)];
  }
  /// Axis of a mirror.
  const Vec3& Axis(unsigned mirror) const { return fAxis[mirror]; }
  /// Azimuth and elevation of a mirror's axis, degrees.
  double AxisAzimuth(unsigned mirror) const { return fAxisAz[mirror]; }
  double AxisElevation(unsigned mirror) const { return fAxisEl[mirror]; }

  /// Camera-plane position (pixel widths, the frame of CameraGrid::PlaneX/PlaneY) of a sky direction
  /// as mirror `mirror` sees it; false for a direction more than 90 degrees off the axis.
  bool SkyToPlane(unsigned mirror, const Vec3& d, double& x, double& y) const;

  /// Whether a plane position lies within `margin` pixel widths of the camera's pixel centres.
  static bool NearCamera(double x, double y, double margin);
  /// The grid pixel whose centre is nearest to a plane position (the camera need not contain it).
  static GridPixel NearestPixel(double x, double y);
  /// Plane x of a grid pixel's centre (valid for any column and row).
  static double CentreX(int col, int row) { return col + ((row & 1) ? 0.5 : 0.0); }
  /// Plane y of a grid pixel's centre.
  static double CentreY(int row) { return row * kRowPitch; }
  static bool InCamera(int col, int row) { return col >= 1 && col <= 20 && row >= 1 && row <= 22; }
  /// The up to six neighbours of a pixel inside the camera; returns their number.
  static int Neighbours(int col, int row, std::array<GridPixel, 6>& out);

  static const double kRowPitch;  ///< sqrt(3)/2: plane distance of two rows

 private:
  unsigned fNMirrors;
  double fCentreX, fCentreY;  // plane position of the camera axis
  std::array<Vec3, 7> fAxis{};
  std::array<double, 7> fAxisAz{}, fAxisEl{};
  std::array<std::array<double, 3>, 7> fRotRow0{}, fRotRow1{}, fRotRow2{};  // eye frame -> telescope frame
  std::array<std::array<Vec3, Kestrel::CameraGrid::kNPixels + 1>, 7> fPixel{};
};

}  // namespace eyet3::sim
