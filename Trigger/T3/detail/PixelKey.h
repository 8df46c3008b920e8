#pragma once
/// @file PixelKey.h
/// @brief The index of a pixel of the eye in the classifier's per-pixel tables.

#include "T3/detail/CameraLayout.h"

namespace eyet3::t3::detail {

/// The index of (mirror 0..kMirrors, column 0..kColumns, row 0..kRows) in the classifier's per-pixel
/// tables, -1 outside.
inline int PixelKey(int mirror, int col, int row) {
  if (mirror < 0 || mirror > kMirrors || col < 0 || col > kColumns || row < 0 || row > kRows) return -1;
  return (mirror * (kColumns + 1) + col) * (kRows + 1) + row;
}

}  // namespace eyet3::t3::detail
