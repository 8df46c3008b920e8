/*
 * Converts between pixel numbers and mirror, column and row by integer arithmetic. Numbers start
 * at 1, so the inverses subtract 1 before dividing and add it back. Number 0 means no pixel, and
 * each conversion maps it to 0.
 */
#include "Kestrel/Fd.h"

#include <array>

namespace Kestrel {

namespace {
bool Valid(unsigned no) { return no >= 1 && no <= Fd::kMaxPixelNo; }

// Camera pixel numbers 0..440, so that GetPixelNumber can hand out stable pointers.
const std::array<_PixelNumber, Fd::kPixelsPerMirror + 1>& PixelTable() {
  static const auto table = [] {
    std::array<_PixelNumber, Fd::kPixelsPerMirror + 1> t{};
    for (unsigned i = 0; i <= Fd::kPixelsPerMirror; ++i) t[i].fPixelNo = static_cast<uint16_t>(i);
    return t;
  }();
  return table;
}
}  // namespace

_FdPixelNumber Fd::MakeFdPixelNumber(unsigned mirror, unsigned col, unsigned row) {
  _FdPixelNumber p;
  // Mirror 2, column 3, row 5 gives 440 + 44 + 5 = 489; without the bounds, row 23 would alias row
  // 1 of the next column.
  if (mirror >= 1 && mirror <= 6 && col >= 1 && col <= 20 && row >= 1 && row <= 22)
    p.fWord = static_cast<uint16_t>((mirror - 1) * kPixelsPerMirror + (col - 1) * 22 + row);
  return p;
}

unsigned Fd::GetEyeMirrorNo(const _FdPixelNumber* pixel) {
  const unsigned no = GetPixelNo(pixel);
  return Valid(no) ? (no - 1) / kPixelsPerMirror + 1 : 0;
}

const _PixelNumber* Fd::GetPixelNumber(const _FdPixelNumber* pixel) {
  const unsigned no = GetPixelNo(pixel);
  // 489 becomes 488 % 440 + 1 = 49, which GetColumnNo and GetRowNo split into 3 and 5.
  return &PixelTable()[Valid(no) ? (no - 1) % kPixelsPerMirror + 1 : 0];
}

unsigned Fd::GetColumnNo(const _PixelNumber* pixel) {
  if (!pixel || pixel->fPixelNo < 1 || pixel->fPixelNo > kPixelsPerMirror) return 0;
  return (pixel->fPixelNo - 1u) / 22u + 1u;
}

unsigned Fd::GetRowNo(const _PixelNumber* pixel) {
  if (!pixel || pixel->fPixelNo < 1 || pixel->fPixelNo > kPixelsPerMirror) return 0;
  return (pixel->fPixelNo - 1u) % 22u + 1u;
}

}  // namespace Kestrel
