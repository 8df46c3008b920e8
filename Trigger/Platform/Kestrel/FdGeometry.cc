#include "Kestrel/FdGeometry.h"
#include "Kestrel/Angles.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace Kestrel {

namespace {
using Kestrel::kPi;
constexpr double kDeg = Kestrel::kDegree;
const double kSqrt3Half = std::sqrt(3.0) / 2.0;

// Centre of the camera plane: halfway between the outermost pixel centres.
constexpr double kCentreX = (1.0 + 20.5) / 2.0;
const double kCentreY = (1.0 + 22.0) / 2.0 * kSqrt3Half;

// Centre azimuth of each eye of the default station (degrees) and the elevation of its axes.
// Every pixel azimuth stays inside (-180, 180), so no track crosses the wrap of atan2.
constexpr double kEyeCentreAzimuth[6] = {0.0, 0.0, 60.0, -60.0, 30.0, 0.0};
constexpr double kAxisElevation = 16.0;
constexpr double kAxisElevationEye5 = 45.0;
constexpr double kMirrorSpacing = 30.0;

bool ValidPixel(unsigned col, unsigned row) {
  return col >= 1 && col <= CameraGrid::kNColumns && row >= 1 && row <= CameraGrid::kNRows;
}
}  // namespace

double CameraGrid::PlaneX(unsigned col, unsigned row) { return col + ((row % 2 == 1) ? 0.5 : 0.0); }
double CameraGrid::PlaneY(unsigned row) { return row * kSqrt3Half; }

void FdGeometry::PlaneToSky(double axisAzimuth, double axisElevation, double x, double y, double& azimuth,
                            double& elevation) {
  // Offsets from the camera centre as angles; a direction vector in the telescope frame
  // (axis along +x, columns towards +y, rows towards +z) ...
  const double u = (x - kCentreX) * CameraGrid::kPixelSpacingDeg * kDeg;
  const double v = (y - kCentreY) * CameraGrid::kPixelSpacingDeg * kDeg;
  const double cx = std::cos(v) * std::cos(u);
  const double cy = std::cos(v) * std::sin(u);
  const double cz = std::sin(v);
  // ... turned up by the axis elevation (about y) ...
  const double e = axisElevation * kDeg;
  const double ex = cx * std::cos(e) - cz * std::sin(e);
  const double ez = cx * std::sin(e) + cz * std::cos(e);
  const double ey = cy;
  // ... then round by the axis azimuth (about z).
  const double a = axisAzimuth * kDeg;
  const double wx = ex * std::cos(a) - ey * std::sin(a);
  const double wy = ex * std::sin(a) + ey * std::cos(a);
  const double wz = ez;
  azimuth = std::atan2(wy, wx) / kDeg;
  elevation = std::atan2(wz, std::sqrt(wx * wx + wy * wy)) / kDeg;
}

FdGeometry::FdGeometry(const _CameraPointingRec& axis) : fAxis(axis) {
  fAzimuth[0] = fElevation[0] = 0.0;
  for (unsigned col = 1; col <= CameraGrid::kNColumns; ++col)
    for (unsigned row = 1; row <= CameraGrid::kNRows; ++row) {
      const unsigned i = CameraGrid::LinearIndex(col, row);
      PlaneToSky(axis.fAzimuth, axis.fElevation, CameraGrid::PlaneX(col, row), CameraGrid::PlaneY(row), fAzimuth[i],
                 fElevation[i]);
    }
}

double FdGeometry::GetPixelAzimuth(unsigned int col, unsigned int row) const {
  return ValidPixel(col, row) ? fAzimuth[CameraGrid::LinearIndex(col, row)] : 0.0;
}

double FdGeometry::GetPixelElevation(unsigned int col, unsigned int row) const {
  return ValidPixel(col, row) ? fElevation[CameraGrid::LinearIndex(col, row)] : 0.0;
}

bool FdGeometry::SetPixelDirection(unsigned int col, unsigned int row, double azimuth, double elevation) {
  if (!ValidPixel(col, row)) return false;
  fAzimuth[CameraGrid::LinearIndex(col, row)] = azimuth;
  fElevation[CameraGrid::LinearIndex(col, row)] = elevation;
  return true;
}

void FdGeometry::GetTelescopeAxis(int telescope, double& azimuth, double& elevation) {
  azimuth = 0.0;
  elevation = 0.0;
  if (telescope < 1 || telescope > 30) return;
  const int eye = (telescope - 1) / 6 + 1;
  const int mirror = (telescope - 1) % 6 + 1;
  const unsigned nMirrors = CameraGrid::MirrorsOfEye(static_cast<unsigned>(eye));
  if (static_cast<unsigned>(mirror) > nMirrors) return;
  azimuth = kEyeCentreAzimuth[eye] + (mirror - (nMirrors + 1) / 2.0) * kMirrorSpacing;
  elevation = eye == 5 ? kAxisElevationEye5 : kAxisElevation;
}

FdGeometry::_CameraPointingRec FdGeometry::GetDefaultPointing(unsigned int eye, unsigned int mirror) {
  _CameraPointingRec rec;
  if (eye < 1 || eye > CameraGrid::kMaxEyes || mirror < 1 || mirror > CameraGrid::MirrorsOfEye(eye)) return rec;
  GetTelescopeAxis(static_cast<int>(6 * (eye - 1) + mirror), rec.fAzimuth, rec.fElevation);
  return rec;
}

FdGeometry& FdGeometry::GetInstance(unsigned int eye, unsigned int mirror) {
  // One geometry per telescope of the default station, index 0 for unknown ones.
  static const auto table = [] {
    std::array<std::unique_ptr<FdGeometry>, 31> t;
    for (int tel = 0; tel <= 30; ++tel) {
      _CameraPointingRec rec;
      if (tel > 0) GetTelescopeAxis(tel, rec.fAzimuth, rec.fElevation);
      t[tel] = std::make_unique<FdGeometry>(rec);
    }
    return t;
  }();
  unsigned tel = 0;
  if (eye >= 1 && eye <= CameraGrid::kMaxEyes && mirror >= 1 && mirror <= CameraGrid::MirrorsOfEye(eye))
    tel = 6 * (eye - 1) + mirror;
  return *table[tel];
}

FdGeometry& FdGeometry::GetInstance(const _CameraPointingRec& axis) {
  // Pointings rarely change; keep the most recent ones. A reference stays valid until
  // kCacheSize other pointings have been asked for.
  constexpr std::size_t kCacheSize = 16;
  static std::array<std::unique_ptr<FdGeometry>, kCacheSize> cache;
  static std::size_t next = 0;
  for (auto& g : cache)
    if (g && g->fAxis.fHashValue == axis.fHashValue &&
        std::memcmp(&g->fAxis.fAzimuth, &axis.fAzimuth, sizeof(double)) == 0 &&
        std::memcmp(&g->fAxis.fElevation, &axis.fElevation, sizeof(double)) == 0)
      return *g;
  auto& slot = cache[next];
  next = (next + 1) % kCacheSize;
  slot = std::make_unique<FdGeometry>(axis);
  return *slot;
}

double FdGeometry::GetPixelAzimuth(unsigned int eye, unsigned int mirror, unsigned int col, unsigned int row) {
  if (eye < 1 || eye > CameraGrid::kMaxEyes || mirror < 1 || mirror > CameraGrid::MirrorsOfEye(eye)) return 0.0;
  return GetInstance(eye, mirror).GetPixelAzimuth(col, row);
}

}  // namespace Kestrel
