#pragma once
/// @file Chi2Bound.h
/// @brief A fit's chi-square against its limit, decided without adding it in list order where rounding
/// leaves no doubt: the four-sum test of one fit and the moment-sum bound of a rejection loop.

#include <algorithm>
#include <cmath>

namespace eyet3::t3::detail {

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

}  // namespace eyet3::t3::detail
