#pragma once
/// @file FdGeometry.h
/// @brief Camera geometry of the station: telescope axes and pixel viewing directions.

#include <cstdint>

namespace Kestrel {

/// Camera pixel grid and station constants shared by the geometry, the simulator and the display.
struct CameraGrid {
  static constexpr unsigned kNColumns = 20;
  static constexpr unsigned kNRows = 22;
  static constexpr unsigned kNPixels = kNColumns * kNRows;
  static constexpr unsigned kMaxMirrors = 6;
  static constexpr unsigned kMaxEyes = 5;
  /// Angular distance of two pixels along a row, degrees.
  static constexpr double kPixelSpacingDeg = 1.5;

  /// Linear pixel index (c - 1) * 22 + r of column c and row r.
  static constexpr unsigned LinearIndex(unsigned col, unsigned row) { return (col - 1) * kNRows + row; }
  /// Centre of pixel (c, r) in the camera plane, in pixel widths: x = c (+ 0.5 in odd rows).
  static double PlaneX(unsigned col, unsigned row);
  /// Centre of pixel (c, r) in the camera plane, in pixel widths: y = r * sqrt(3) / 2.
  static double PlaneY(unsigned row);
  /// Number of mirrors (telescopes) of an eye: 3 for eye 5, else 6.
  static constexpr unsigned MirrorsOfEye(unsigned eye) { return eye == 5 ? 3 : 6; }
};

/// Geometry of one camera: the direction in which each pixel looks, for one telescope axis.
class FdGeometry {
 public:
  /// Pointing of a camera: azimuth and elevation of its axis in degrees, and a hash of the setup.
  struct _CameraPointingRec {
    uint32_t fHashValue = 0;
    double fAzimuth = 0.0;
    double fElevation = 0.0;
  };

  /// Geometry of the camera with this pointing (kept in a small cache of recent pointings).
  static FdGeometry& GetInstance(const _CameraPointingRec& axis);
  /// Geometry of mirror 1..6 of eye 1..5 of the default station.
  static FdGeometry& GetInstance(unsigned int eye, unsigned int mirror);

  /// Azimuth of pixel (column 1..20, row 1..22) in degrees, counter-clockwise from the x axis; 0 outside the camera.
  double GetPixelAzimuth(unsigned int col, unsigned int row) const;
  /// Elevation of pixel (column, row) in degrees; 0 outside the camera.
  double GetPixelElevation(unsigned int col, unsigned int row) const;
  /// Azimuth of a pixel of the default station's eye and mirror; 0 for an unknown eye, mirror or pixel.
  static double GetPixelAzimuth(unsigned int eye, unsigned int mirror, unsigned int col, unsigned int row);

  /// Axis of absolute telescope 1..30 (6 * (eye - 1) + mirror): azimuth and elevation in degrees.
  /// An unknown telescope number gives 0, 0.
  static void GetTelescopeAxis(int telescope, double& azimuth, double& elevation);
  /// Default pointing of mirror 1..6 of eye 1..5 (hash 0); 0, 0 for an unknown one.
  static _CameraPointingRec GetDefaultPointing(unsigned int eye, unsigned int mirror);

  /// Direction of a camera-plane point (x, y in pixel widths) for an axis, in degrees.
  static void PlaneToSky(double axisAzimuth, double axisElevation, double x, double y, double& azimuth,
                         double& elevation);

  /// Overrides the direction of one pixel (a calibrated camera); false outside the camera.
  bool SetPixelDirection(unsigned int col, unsigned int row, double azimuth, double elevation);

  explicit FdGeometry(const _CameraPointingRec& axis);

 private:
  _CameraPointingRec fAxis;
  double fAzimuth[CameraGrid::kNPixels + 1];
  double fElevation[CameraGrid::kNPixels + 1];
};

}  // namespace Kestrel
