#pragma once
/// @file FitSums.h
/// @brief Sums of the straight-line fits that a pixel's removal updates exactly, and a fast chi-square test.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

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

/// Whether `chi2 / (n - 1) > limit` for the chi-square that adding `terms(i)` (each >= 0), i = 0..count-1, in
/// order gives. The terms are added first in four interleaved sums; the distance of that sum from the ordered
/// one is bounded by the rounding of count additions, and only a sum within that bound of the limit is added
/// again in order.
template <class Terms>
bool Chi2Exceeds(const Terms& terms, int count, int n, double limit) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    s[0] += terms(i);
    s[1] += terms(i + 1);
    s[2] += terms(i + 2);
    s[3] += terms(i + 3);
  }
  for (; i < count; ++i) s[i & 3] += terms(i);
  const double fast = (s[0] + s[1]) + (s[2] + s[3]);
  const double threshold = limit * (n - 1);
  const double u = 0x1p-53;
  const double gamma = (count + 2) * u / (1.0 - (count + 2) * u);
  const double margin = 8.0 * gamma + 0x1p-48;
  if (std::isfinite(fast) && threshold > 0.0) {
    if (fast > threshold * (1.0 + margin)) return true;
    if (fast < threshold * (1.0 - margin)) return false;
  }
  double chi2 = 0.0;
  for (int k = 0; k < count; ++k) chi2 += terms(k);
  return chi2 / (n - 1) > limit;
}

/// Sums of a fit's points about a centre (the first point), in double, with the sums of their magnitudes:
/// enough to bound the chi-square of any line over the points without visiting them. Removing a point
/// subtracts the terms that adding it added.
struct MomentSums {
  int n = 0;
  int operations = 0;
  bool finite = true;
  double cx = 0.0, cy = 0.0;
  double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
  // Of every point ever added: sums of |dx|, |dy|, dx^2, dy^2, |dx dy|, and the largest |x|.
  double ax = 0.0, ay = 0.0, axx = 0.0, ayy = 0.0, axy = 0.0, xMax = 0.0;

  void Add(float x, float y) {
    if (operations == 0) {
      cx = x;
      cy = y;
    }
    ++n;
    ++operations;
    finite = finite && std::isfinite(x) && std::isfinite(y);
    const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
    sx += dx;
    sy += dy;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
    ax += std::fabs(dx);
    ay += std::fabs(dy);
    axx += dx * dx;
    ayy += dy * dy;
    axy += std::fabs(dx * dy);
    xMax = std::max(xMax, static_cast<double>(std::fabs(x)));
  }
  void Remove(float x, float y) {
    --n;
    ++operations;
    const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
    sx -= dx;
    sy -= dy;
    sxx -= dx * dx;
    syy -= dy * dy;
    sxy -= dx * dy;
  }
};

/// What the moment sums tell of a chi-square against its limit.
enum class Chi2Verdict { kWithin, kExceeds, kUndecided };

/// Whether the chi-square of the line a + b x over the points of `moments`, as the fits form it (the
/// squared residuals in double added in list order, `terms` additions in all, zeros included), divided by
/// n - 1 exceeds `limit`: decided from the sums when the rounding bounds of both computations leave no
/// doubt, else kUndecided and the sum must be added.
Chi2Verdict JudgeChi2(const MomentSums& moments, float a, float b, int terms, double limit);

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

/// The first index of the largest positive single-precision squared residual (y - (x b + a))^2 over n points
/// (-1 when none is positive; a NaN never counts). x and y must be readable up to n rounded up to a
/// multiple of 8; what lies past n plays no part.
int FirstLargestResidual(const float* x, const float* y, int n, float a, float b);

/// Writes to `at`, in ascending order, the indices of the points whose single-precision squared residual from
/// a + b x is at least `least` (a NaN never is), and gives their number; readable as FirstLargestResidual.
int CollectAtLeast(const float* x, const float* y, int n, float a, float b, float least, int* at);

/// Slope b and intercept a of the least-squares line through n points from their sums, each rounded to
/// single precision, the intercept worked out from the rounded slope; false (nothing set) when the fit is
/// degenerate: |det| not above 0.1, also when det is not a number.
inline bool SolveLine(const LineSums& sums, int n, float& a, float& b) {
  const double sx = sums.sx.sum, sy = sums.sy.sum, sx2 = sums.sx2.sum, sxy = sums.sxy.sum;
  const double dn = n;
  const double det = sx * sx / dn - sx2;
  if (!(std::fabs(det) > 0.1)) return false;
  b = static_cast<float>((sx * sy / dn - sxy) / det);
  a = static_cast<float>(sy / dn - (static_cast<double>(b) * sx) / dn);
  return true;
}

}  // namespace eyet3::t3::detail
