/*
 * Converts between sky directions and positions on a mirror's camera plane, and finds pixels on
 * its hexagonal grid. The constructor takes pointings and pixel angles from the platform's
 * geometry and stores, per mirror, the pixel directions and a rotation that SkyToPlane applies.
 * Plane positions are in units of the pixel spacing, with odd rows shifted by half a pixel, and
 * the grid functions rely on that same layout.
 */
#include "Simulation/EyeCameras.h"
#include "Kestrel/Angles.h"

#include <cmath>

namespace eyet3::sim {

namespace {
using Kestrel::kPi;
constexpr double kDeg = Kestrel::kDegree;
}  // namespace

const double EyeCameras::kRowPitch = std::sqrt(3.0) / 2.0;

// The vector must not be zero, or the division gives no finite result.
Vec3 Unit(const Vec3& a) { return Scale(a, 1.0 / std::sqrt(Dot(a, a))); }

Vec3 DirectionFromAzEl(double azimuthDeg, double elevationDeg) {
  const double a = azimuthDeg * kDeg, e = elevationDeg * kDeg;
  return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
}

// Works from ratios, so d need not have unit length. Azimuths come back within -180 to 180: 270
// degrees returns as -90.
void AzElFromDirection(const Vec3& d, double& azimuthDeg, double& elevationDeg) {
  azimuthDeg = std::atan2(d.y, d.x) / kDeg;
  elevationDeg = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) / kDeg;
}

EyeCameras::EyeCameras(unsigned eye) : fNMirrors(Kestrel::CameraGrid::MirrorsOfEye(eye)) {
  // The platform maps plane offsets from the camera centre to angles; an axis at (0, 0)
  // turns the plane origin into the direction (-xc, -yc) * spacing, which gives the centre.
  double az0 = 0.0, el0 = 0.0;
  Kestrel::FdGeometry::PlaneToSky(0.0, 0.0, 0.0, 0.0, az0, el0);
  fCentreX = -az0 / Kestrel::CameraGrid::kPixelSpacingDeg;
  fCentreY = -el0 / Kestrel::CameraGrid::kPixelSpacingDeg;

  for (unsigned m = 1; m <= fNMirrors; ++m) {
    const auto pointing = Kestrel::FdGeometry::GetDefaultPointing(eye, m);
    fAxisAz[m] = pointing.fAzimuth;
    fAxisEl[m] = pointing.fElevation;
    fAxis[m] = DirectionFromAzEl(pointing.fAzimuth, pointing.fElevation);
    const double ca = std::cos(pointing.fAzimuth * kDeg), sa = std::sin(pointing.fAzimuth * kDeg);
    const double ce = std::cos(pointing.fElevation * kDeg), se = std::sin(pointing.fElevation * kDeg);
    // Inverse of the platform's turn: first back round the azimuth, then down by the elevation.
    fRotRow0[m] = {ca * ce, sa * ce, se};
    // Row 0 is the mirror axis itself, this row points level towards growing azimuth and row 2
    // points upwards, all at right angles.
    fRotRow1[m] = {-sa, ca, 0.0};
    fRotRow2[m] = {-ca * se, -sa * se, ce};

    const Kestrel::FdGeometry& geometry = Kestrel::FdGeometry::GetInstance(eye, m);
    for (unsigned col = 1; col <= Kestrel::CameraGrid::kNColumns; ++col)
      for (unsigned row = 1; row <= Kestrel::CameraGrid::kNRows; ++row)
        fPixel[m][Kestrel::CameraGrid::LinearIndex(col, row)] =
            DirectionFromAzEl(geometry.GetPixelAzimuth(col, row), geometry.GetPixelElevation(col, row));
  }
}

// The result may lie outside the camera. A direction along the axis gives (fCentreX, fCentreY).
bool EyeCameras::SkyToPlane(unsigned mirror, const Vec3& d, double& x, double& y) const {
  const auto& r0 = fRotRow0[mirror];
  const auto& r1 = fRotRow1[mirror];
  const auto& r2 = fRotRow2[mirror];
  const double cx = r0[0] * d.x + r0[1] * d.y + r0[2] * d.z;
  // At 90 degrees or more from the axis there is no image; x and y stay untouched.
  if (cx <= 0.0) return false;
  const double cy = r1[0] * d.x + r1[1] * d.y + r1[2] * d.z;
  const double cz = r2[0] * d.x + r2[1] * d.y + r2[2] * d.z;
  const double u = std::atan2(cy, cx);
  const double v = std::atan2(cz, std::sqrt(cx * cx + cy * cy));
  x = fCentreX + u / (Kestrel::CameraGrid::kPixelSpacingDeg * kDeg);
  y = fCentreY + v / (Kestrel::CameraGrid::kPixelSpacingDeg * kDeg);
  return true;
}

bool EyeCameras::NearCamera(double x, double y, double margin) {
  // Pixel centres span 1 to 20.5 across, the half coming from the shifted odd rows, and 1 to 22
  // row pitches in height.
  return x >= 1.0 - margin && x <= 20.5 + margin && y >= kRowPitch - margin && y <= 22.0 * kRowPitch + margin;
}

GridPixel EyeCameras::NearestPixel(double x, double y) {
  const int r0 = static_cast<int>(std::floor(y / kRowPitch + 0.5));
  GridPixel best;
  double bestD2 = 1e300;
  // The nearest row alone can be wrong because rows interlock. At (5.0, 2.2) rounding gives row 3,
  // whose closest centre has squared distance 0.41, but pixel (5, 2) has 0.22 and wins. The result
  // may be outside the camera, so callers check InCamera.
  for (int row = r0 - 1; row <= r0 + 1; ++row) {
    const double off = (row & 1) ? 0.5 : 0.0;
    const int col = static_cast<int>(std::floor(x - off + 0.5));
    const double dx = x - (col + off), dy = y - row * kRowPitch;
    const double d2 = dx * dx + dy * dy;
    if (d2 < bestD2) {
      bestD2 = d2;
      best = {col, row};
    }
  }
  return best;
}

// Returns how many neighbours lie in the camera; only that many leading entries of `out` are
// written.
int EyeCameras::Neighbours(int col, int row, std::array<GridPixel, 6>& out) {
  // Odd rows sit half a pixel towards higher columns.
  const int lo = (row & 1) ? col : col - 1;
  // Pixel (5, 3) touches columns 5 and 6 in the rows beside it, pixel (5, 4) columns 4 and 5.
  const GridPixel all[6] = {{col - 1, row},    {col + 1, row}, {lo, row - 1},
                            {lo + 1, row - 1}, {lo, row + 1},  {lo + 1, row + 1}};
  int n = 0;
  for (const auto& p : all)
    if (InCamera(p.col, p.row)) out[n++] = p;
  return n;
}

}  // namespace eyet3::sim
