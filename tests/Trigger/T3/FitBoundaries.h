#pragma once
/// @file FitBoundaries.h
/// @brief Hand-made pixels whose track and time fits sit exactly on the fits' limits or just past them.

#include <vector>

#include "ClassifierTestAccess.h"

namespace eyet3::test {

/// Ten elevations whose det, sx*sx/n - sx2 in double, comes out as exactly -0.1.
inline std::vector<float> DetExactlyTenth() { return {0, 0, 0, 0, 0.125f, 0.125f, 0.1875f, 0.1875f, 0.25f, 0.25f}; }

inline double Det(const std::vector<float>& x) {
  double sx = 0.0, sx2 = 0.0;
  for (float v : x) {
    sx += v;
    sx2 += static_cast<double>(v * v);
  }
  return sx * sx / static_cast<double>(x.size()) - sx2;
}

/// Pixels at elevations x on exact lines: azimuth 10 + 8 x, time 1,000,000 + 80,000 x.
inline std::vector<PixelSpec> AtElevations(const std::vector<float>& x) {
  std::vector<PixelSpec> p;
  for (float v : x) p.push_back({v, 10.0f + 8.0f * v, 1000000 + static_cast<int>(80000.0f * v)});
  return p;
}

/// Azimuths 30 + 2 el + r at elevations 1..5, r orthogonal to the line: chi2 = sum of r^2.
inline std::vector<PixelSpec> TrackWithResiduals(const std::vector<float>& r) {
  std::vector<PixelSpec> p;
  for (int el = 1; el <= 5; ++el)
    p.push_back({static_cast<float>(el), 30.0f + 2.0f * static_cast<float>(el) + r[el - 1], 1000000 + 1000 * el});
  return p;
}

/// Times 1,000,000 + 5000 el + r at elevations 1..9, r = s * (1, -1, -1, 1, 0, ...): chi2 = 4 s^2.
inline std::vector<PixelSpec> TimeWithResiduals(int s) {
  const int r[9] = {s, -s, -s, s, 0, 0, 0, 0, 0};
  std::vector<PixelSpec> p;
  for (int el = 1; el <= 9; ++el) p.push_back({static_cast<float>(el), 50.0f, 1000000 + 5000 * el + r[el - 1]});
  return p;
}

}  // namespace eyet3::test
