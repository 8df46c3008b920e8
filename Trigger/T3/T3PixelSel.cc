#include "T3PixelSel.h"

T3PixelSel::T3PixelSel(Kestrel::FdGeometry::_CameraPointingRec& axis, int mirror, int col, int row, int t1)
    : fMirror(mirror), fCol(col), fRow(row), fT1(t1) {
  SetDirection(Kestrel::FdGeometry::GetInstance(axis));
}

T3PixelSel::T3PixelSel(Kestrel::FdGeometry& geo, int mirror, int col, int row, int t1)
    : fMirror(mirror), fCol(col), fRow(row), fT1(t1) {
  SetDirection(geo);
}

T3PixelSel::T3PixelSel(int eye, int mirror, int col, int row, int t1)
    : fMirror(mirror), fCol(col), fRow(row), fT1(t1) {
  SetDirection(Kestrel::FdGeometry::GetInstance(static_cast<unsigned>(eye), static_cast<unsigned>(mirror)));
}

void T3PixelSel::SetDirection(const Kestrel::FdGeometry& geo) {
  fAzimuth = static_cast<float>(geo.GetPixelAzimuth(static_cast<unsigned>(fCol), static_cast<unsigned>(fRow)));
  fElevation = static_cast<float>(geo.GetPixelElevation(static_cast<unsigned>(fCol), static_cast<unsigned>(fRow)));
}
