#include "T3/detail/Chi2Bound.h"

namespace eyet3::t3::detail {

Chi2Verdict JudgeChi2(const MomentSums& m, float a, float b, int terms, double limit) {
  const int n = m.n;
  if (!m.finite || n < 2 || terms < n) return Chi2Verdict::kUndecided;
  const double u = 0x1p-53;
  const double dn = n, db = b;
  // The chi-square about the centre: the line's value there, then the expanded sum of squares, exact up
  // to rounding bounded by the sums of magnitudes (cancellation is what makes the bound large).
  const double a0 = (static_cast<double>(a) - m.cy) + db * m.cx;
  const double a0Error = 4.0 * u * (std::fabs(static_cast<double>(a)) + std::fabs(m.cy) + std::fabs(db * m.cx));
  const double q = m.syy - 2.0 * a0 * m.sy - 2.0 * db * m.sxy + dn * a0 * a0 + 2.0 * a0 * db * m.sx + db * db * m.sxx;
  const double w = m.ayy + 2.0 * std::fabs(a0) * m.ay + 2.0 * std::fabs(db) * m.axy + dn * a0 * a0 +
                   2.0 * std::fabs(a0 * db) * m.ax + db * db * m.axx;
  if (!std::isfinite(q) || !std::isfinite(w)) return Chi2Verdict::kUndecided;
  // The exact chi-square Q of the line at the exact centre value: |q - Q| <= e0 + 2 a0Error sqrt(n Q)
  // (the sums' own rounding over every addition and removal, the evaluation, and the centre value's
  // rounding, whose effect on Q is 2 d sum(r) + n d^2 with |sum(r)| <= sqrt(n Q)).
  const double e0 = 1.01 * ((2.0 * m.operations + 24.0) * u * w + dn * a0Error * a0Error);
  const double root = a0Error * std::sqrt(dn) + std::sqrt(a0Error * a0Error * dn + std::max(0.0, q + e0));
  const double qHigh = 1.01 * root * root;
  const double qError = e0 + 2.0 * a0Error * std::sqrt(dn * qHigh);
  // The fits' chi-square against Q: each residual is rounded twice from terms up to |a + b x| and each
  // square and sum once; with S2 = sum (a + b x)^2 the total stays below this (Cauchy-Schwarz).
  const double line = std::fabs(static_cast<double>(a)) + std::fabs(db) * m.xMax;
  const double s2 = dn * line * line;
  const double fitError = 2.0 * (2.1 * u * std::sqrt(s2 * qHigh) + 1.01 * (terms + 4.0) * u * qHigh + 4.0 * u * u * s2);
  const double threshold = limit * (dn - 1.0);
  if (!std::isfinite(qError + fitError) || !(threshold > 0.0)) return Chi2Verdict::kUndecided;
  if (q - qError - fitError > threshold * (1.0 + 0x1p-40)) return Chi2Verdict::kExceeds;
  if (q + qError + fitError < threshold * (1.0 - 0x1p-40)) return Chi2Verdict::kWithin;
  return Chi2Verdict::kUndecided;
}

}  // namespace eyet3::t3::detail
