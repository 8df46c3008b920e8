#pragma once
/// @file Fd.h
/// @brief Pixel numbering of an eye: FD pixel numbers, camera pixel numbers, mirror, column, row.

#include <cstdint>

namespace Kestrel {

/// Pixel number within an eye, a 16-bit word: bits 0-13 fPixelNo, bit 14 fBit0, bit 15 fBit1.
/// fPixelNo is (mirror - 1) * 440 + (column - 1) * 22 + row, 1 to 2640; 0 is no pixel.
struct _FdPixelNumber {
  uint16_t fWord = 0;

  /// The 14-bit pixel number.
  unsigned GetPixelNo() const { return fWord & 0x3FFFu; }
  unsigned GetBit0() const { return (fWord >> 14) & 1u; }
  unsigned GetBit1() const { return (fWord >> 15) & 1u; }
};

/// Pixel number within one camera: the linear index (column - 1) * 22 + row, 1 to 440; 0 is no pixel.
struct _PixelNumber {
  uint16_t fPixelNo = 0;
};

/// Conversions between the pixel numbers of an eye and mirror, column and row.
class Fd {
 public:
  static constexpr unsigned kPixelsPerMirror = 440;
  static constexpr unsigned kMaxPixelNo = 6 * kPixelsPerMirror;

  /// FD pixel number of mirror 1..6, column 1..20, row 1..22; number 0 for anything outside.
  static _FdPixelNumber MakeFdPixelNumber(unsigned mirror, unsigned col, unsigned row);
  /// The fPixelNo field; 0 for a null pointer.
  static unsigned GetPixelNo(const _FdPixelNumber* pixel) { return pixel ? pixel->GetPixelNo() : 0; }
  /// Mirror 1..6 of an FD pixel number, 0 when it names no pixel.
  static unsigned GetEyeMirrorNo(const _FdPixelNumber* pixel);
  /// The camera pixel number of an FD pixel number (never null; number 0 when it names no pixel).
  static const _PixelNumber* GetPixelNumber(const _FdPixelNumber* pixel);
  /// Column 1..20 of a camera pixel number, 0 when it names no pixel.
  static unsigned GetColumnNo(const _PixelNumber* pixel);
  /// Row 1..22 of a camera pixel number, 0 when it names no pixel.
  static unsigned GetRowNo(const _PixelNumber* pixel);
};

}  // namespace Kestrel
