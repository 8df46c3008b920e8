#pragma once
/// @file LineFit.h
/// @brief The straight-line fits of the shower stage: sums that a point's removal keeps exact, the solver,
/// and the squared residuals by which the fits judge and the rejection ranks a point.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "T3/ClassificationLimits.h"

namespace eyet3::t3::detail {

/// A sum of single-precision terms, added in double in the order given, that can give a term back.
///
/// Every nonzero float is a whole multiple of 2^(e - 24), e its binary exponent. While the sum of the
/// terms' magnitudes stays below 2^53 units of the smallest such step, every partial sum of any subset of
/// the terms, in any order, is a double, so each addition is exact: the sum in list order is the exact sum,
/// and taking a term out by subtraction gives exactly what adding the remaining terms in list order gives.
/// Exact() says whether that holds; when it does not, the sum must be formed again in order.
struct ExactSum {
  double sum = 0.0;
  double magnitude = 0.0;  // sum of |term|, rounded: checked against half the limit, which covers the rounding
  int unitExponent = INT_MAX;
  bool finite = true;

  void Add(float term) {
    sum += term;
    uint32_t bits;
    std::memcpy(&bits, &term, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xFFu);
    if (biased == 0xFF) {
      finite = false;
      return;
    }
    magnitude += std::fabs(term);
    // The step of a float: 2^(biased - 150) when normal, 2^-149 when subnormal.
    if ((bits & 0x7FFFFFFFu) != 0 && (biased < 1 ? 1 : biased) - 150 < unitExponent)
      unitExponent = (biased < 1 ? 1 : biased) - 150;
  }
  void Remove(float term) { sum -= term; }
  bool Exact() const { return finite && (unitExponent == INT_MAX || magnitude < std::ldexp(1.0, 52 + unitExponent)); }
};

/// The sums of a fit of y against x over its points: x, y, x*x and x*y, the products in single precision.
struct LineSums {
  int n = 0;
  ExactSum sx, sy, sx2, sxy;

  void Add(float x, float y) {
    ++n;
    sx.Add(x);
    sy.Add(y);
    sx2.Add(x * x);
    sxy.Add(x * y);
  }
  void Remove(float x, float y) {
    --n;
    sx.Remove(x);
    sy.Remove(y);
    sx2.Remove(x * x);
    sxy.Remove(x * y);
  }
  bool Exact() const { return sx.Exact() && sy.Exact() && sx2.Exact() && sxy.Exact(); }
};

/// The determinant of the fit of n points from their sums, as SolveLine judges it.
inline double LineDet(const LineSums& sums, int n) {
  const double sx = sums.sx.sum, sx2 = sums.sx2.sum;
  return sx * sx / static_cast<double>(n) - sx2;
}

/// Slope b and intercept a of the least-squares line through n points from their sums, each rounded to
/// single precision, the intercept worked out from the rounded slope; false (nothing set) when the fit is
/// degenerate: |det| not above the limit kDetAbove, also when det is not a number.
inline bool SolveLine(const LineSums& sums, int n, float& a, float& b) {
  const double sx = sums.sx.sum, sy = sums.sy.sum, sxy = sums.sxy.sum;
  const double dn = n;
  const double det = LineDet(sums, n);
  if (!(std::fabs(det) > ClassificationLimits::kDetAbove)) return false;
  b = static_cast<float>((sx * sy / dn - sxy) / det);
  a = static_cast<float>(sy / dn - (static_cast<double>(b) * sx) / dn);
  return true;
}

/// The squared residual of point (x, y) from the line a + b x in double, as the chi-square adds it; 0 for a
/// point that the fit leaves out (`positiveOnly` and y <= 0).
inline double Residual2(float x, float y, float a, float b, bool positiveOnly) {
  if (positiveOnly && !(y > 0.0f)) return 0.0;
  const double r = static_cast<double>(y) - (static_cast<double>(a) + static_cast<double>(b) * static_cast<double>(x));
  return r * r;
}

/// The squared residual in single precision by which the rejection ranks a point: (y - (x b + a))^2.
inline float RankResidual2(float x, float y, float a, float b) {
  const float product = x * b;
  const float line = product + a;
  const float delta = y - line;
  return delta * delta;
}

}  // namespace eyet3::t3::detail
