/*
 * Builds a pixel record whose direction is looked up once, at construction, from whichever camera
 * geometry the constructor is given or fetches; its memory comes from the per-thread block cache.
 */
#include "T3/T3PixelSel.h"

#include "T3/T3BlockCache.h"

T3PixelSel::T3PixelSel(Kestrel::FdGeometry::_CameraPointingRec& axis, int mirror, int col, int row, int t1)
    : fMirror(mirror), fCol(col), fRow(row), fT1(t1) {
  SetDirection(Kestrel::FdGeometry::GetInstance(axis));
}

T3PixelSel::T3PixelSel(Kestrel::FdGeometry& geo, int mirror, int col, int row, int t1)
    : fMirror(mirror), fCol(col), fRow(row), fT1(t1) {
  SetDirection(geo);
}

T3PixelSel::T3PixelSel(int eye, int mirror, int col, int row, int t1) : fMirror(mirror), fCol(col), fRow(row), fT1(t1) {
  SetDirection(Kestrel::FdGeometry::GetInstance(static_cast<unsigned>(eye), static_cast<unsigned>(mirror)));
}

// Reads fCol and fRow, so they must be set before the call.
void T3PixelSel::SetDirection(const Kestrel::FdGeometry& geo) {
  fAzimuth = static_cast<float>(geo.GetPixelAzimuth(static_cast<unsigned>(fCol), static_cast<unsigned>(fRow)));
  fElevation = static_cast<float>(geo.GetPixelElevation(static_cast<unsigned>(fCol), static_cast<unsigned>(fRow)));
}

void* T3PixelSel::operator new(std::size_t size) { return T3BlockCache::Allocate(size); }

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor.
void* T3PixelSel::operator new(std::size_t size, const std::nothrow_t&) noexcept { return T3BlockCache::Take(size); }

void T3PixelSel::operator delete(void* p, std::size_t size) noexcept { T3BlockCache::Give(p, size); }

// Runs only if a constructor throws in a nothrow new; no size is passed, so sizeof supplies it.
void T3PixelSel::operator delete(void* p, const std::nothrow_t&) noexcept { T3BlockCache::Give(p, sizeof(T3PixelSel)); }
