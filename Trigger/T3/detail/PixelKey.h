#pragma once
/// @file PixelKey.h
/// @brief The index of a pixel of the eye in the classifier's per-pixel tables.

namespace eyet3::t3::detail {

// The index of (mirror 0..6, column 0..20, row 0..22) in the classifier's per-pixel tables, -1 outside.
inline int PixelKey(int mirror, int col, int row) {
  if (mirror < 0 || mirror > 6 || col < 0 || col > 20 || row < 0 || row > 22) return -1;
  return (mirror * 21 + col) * 23 + row;
}

}  // namespace eyet3::t3::detail
