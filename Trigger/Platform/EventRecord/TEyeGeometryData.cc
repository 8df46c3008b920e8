/*
 * Answers pointing requests from the mirror's own entry when its flag is set, otherwise from the
 * station geometry of the current eye. Print uses the same lookup, so it shows what a caller would
 * get.
 */
#include "EventRecord/TEyeGeometryData.h"

#include <cstdio>

void TEyeGeometryData::GetCameraPointing(unsigned int mirror, Kestrel::FdGeometry::_CameraPointingRec& pointing) const {
  // The default is looked up on each call and not stored, so it follows a later SetEyeNo.
  if (HasCameraPointing(mirror))
    pointing = fPointing[mirror];
  else
    pointing = Kestrel::FdGeometry::GetDefaultPointing(fEyeNo, mirror);
}

bool TEyeGeometryData::SetCameraPointing(unsigned int mirror, const Kestrel::FdGeometry::_CameraPointingRec& pointing) {
  if (mirror < 1 || mirror > kMaxMirrors) return false;
  fPointing[mirror] = pointing;
  fHasPointing[mirror] = true;
  return true;
}

void TEyeGeometryData::Print(std::ostream& out, int level) const {
  char line[128];
  std::snprintf(line, sizeof line, "Eye %u geometry", fEyeNo);
  out << line << '\n';
  if (level >= 1) {
    const unsigned nMirrors = Kestrel::CameraGrid::MirrorsOfEye(fEyeNo);
    for (unsigned m = 1; m <= nMirrors; ++m) {
      Kestrel::FdGeometry::_CameraPointingRec p;
      GetCameraPointing(m, p);
      std::snprintf(line, sizeof line, "  mirror %u: azimuth %8.3f elevation %7.3f hash %10u%s", m, p.fAzimuth,
                    p.fElevation, p.fHashValue, HasCameraPointing(m) ? "" : " (station default)");
      out << line << '\n';
    }
  }
  out.flush();
}
