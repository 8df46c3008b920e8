#pragma once
/// @file PatternGeometry.h
/// @brief Camera-grid geometry of the pattern classes, worked out independently for the tests.

#include "SltPattern/SltPattern.h"

#include <array>
#include <optional>
#include <set>
#include <utility>

namespace eyet3::test::pattern_geometry {

constexpr int kNColumn = 20;
constexpr int kNRow = 22;

/// A pixel as (column, row).
using Pixel = std::pair<int, int>;

/// Column and row steps of a linear-index difference inside the pattern window
/// (columns c..c+4, rows r-4..r+4); empty when the difference reaches outside it.
inline std::optional<Pixel> WindowStep(int diff) {
  for (int dCol = 0; dCol <= 4; ++dCol)
    for (int dRow = -4; dRow <= 4; ++dRow)
      if (dCol * kNRow + dRow == diff) return Pixel{dCol, dRow};
  return std::nullopt;
}

/// The offset row of class p (1..108) for a starting pixel in a row of the given parity.
inline const short (&Diffs(int p, bool oddRow))[3] {
  return oddRow ? SltPattern::fgDiffOdd[p - 1] : SltPattern::fgDiffEven[p - 1];
}

/// The four pixels of class p starting at (col, row), starting pixel first; they may
/// lie outside the camera. Requires the offsets to lie in the pattern window.
inline std::array<Pixel, 4> PatternPixels(int p, int col, int row) {
  std::array<Pixel, 4> px{Pixel{col, row}};
  const short(&d)[3] = Diffs(p, row % 2 != 0);
  for (int m = 0; m < 3; ++m) {
    const Pixel step = WindowStep(d[m]).value();
    px[m + 1] = {col + step.first, row + step.second};
  }
  return px;
}

/// Doubled camera-plane position (2x, row) of a pixel: odd rows sit half a pixel further.
inline Pixel PlanePosition(const Pixel& px) { return {2 * px.first + (px.second % 2 != 0 ? 1 : 0), px.second}; }

/// The class shape as camera-plane offsets from its starting pixel, for a start in the given parity.
inline std::set<Pixel> Shape(int p, bool oddRow) {
  const int row = oddRow ? 9 : 10;
  const auto px = PatternPixels(p, 5, row);
  const Pixel origin = PlanePosition(px[0]);
  std::set<Pixel> shape;
  for (const Pixel& q : px) {
    const Pixel pos = PlanePosition(q);
    shape.insert({pos.first - origin.first, pos.second - origin.second});
  }
  return shape;
}

inline bool InCamera(const Pixel& px) {
  return px.first >= 1 && px.first <= kNColumn && px.second >= 1 && px.second <= kNRow;
}

}  // namespace eyet3::test::pattern_geometry
