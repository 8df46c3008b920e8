#include "T3/detail/RejectionPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "T3/detail/LineFit.h"
#include "T3/detail/SimdKernels.h"

namespace eyet3::t3::detail {

namespace {
constexpr std::size_t kPadding = 8;
// Fewer points than this are searched whole: one pass over them costs less than keeping a window.
constexpr int kWindowFrom = 512;
// Lines and points whose terms stay below this keep every single-precision step finite (a squared
// residual below 2^124 cannot overflow a float) and the rounding bounds below valid.
constexpr double kLargestScale = 0x1p61;
// How far a single-precision residual from the line a + b x can lie from the exact one, for points with
// |x| <= xMax and |y| <= yMax: three roundings of terms bounded by |x b|, |a| and |y|, and subnormal steps.
double SingleError(double xMax, double yMax, float a, float b) {
  return 0x1p-22 * (xMax * std::fabs(static_cast<double>(b)) + std::fabs(static_cast<double>(a)) + yMax) + 0x1p-140;
}
const float kNaN = std::numeric_limits<float>::quiet_NaN();
}  // namespace

void RejectionPoints::Reserve(std::size_t n) {
  fX.reserve(n + kPadding);
  fY.reserve(n + kPadding);
  fIndex.reserve(n + kPadding);
  fPosition.reserve(n);
  fOut.reserve(n);
  fWindowX.reserve(n + kPadding);
  fWindowY.reserve(n + kPadding);
  fWindowIndex.reserve(n);
  fWindowAt.reserve(n);
  fScratch.reserve(n + kPadding);
}

void RejectionPoints::Clear() {
  fX.assign(kPadding, 0.0f);
  fY.assign(kPadding, kNaN);
  fIndex.assign(kPadding, -1);
  fPosition.clear();
  fOut.clear();
  fSize = 0;
  fInPlay = 0;
  fMarked = 0;
  fExtentKnown = false;
  fWindowUsable = false;
  fWindowValid = false;
  fWindowX.clear();
  fWindowY.clear();
  fWindowIndex.clear();
  fWindowAt.clear();
  fWindowSize = 0;
  fShare = 0.25;
  fPlainSearches = 0;
  fBackOff = 16;
  fWindowsTaken = 0;
}

void RejectionPoints::Add(float x, float y) {
  // The arrays always end in kPadding elements that never rank: the new point takes the first of them.
  fX.push_back(0.0f);
  fY.push_back(kNaN);
  fIndex.push_back(-1);
  const int index = static_cast<int>(fPosition.size());
  fX[fSize] = x;
  fY[fSize] = y;
  fIndex[fSize] = index;
  fPosition.push_back(static_cast<int>(fSize));
  fOut.push_back(0);
  fWindowAt.push_back(-1);
  ++fSize;
  ++fInPlay;
}

int RejectionPoints::SearchAll(float a, float b) {
  const int at = FirstLargestResidual(fX.data(), fY.data(), static_cast<int>(fSize), a, b);
  return at < 0 ? -1 : fIndex[static_cast<std::size_t>(at)];
}

int RejectionPoints::Largest(float a, float b) {
  if (fInPlay < kWindowFrom) return SearchAll(a, b);
  if (!fExtentKnown) {
    // The extent of the points in play now bounds theirs for the rest of the loop: points only leave.
    bool finite = true, first = true;
    for (std::size_t k = 0; k < fSize; ++k) {
      if (fIndex[k] < 0) continue;
      const double x = fX[k], y = fY[k];
      finite = finite && std::isfinite(x) && std::isfinite(y);
      fXLow = first ? x : std::min(fXLow, x);
      fXHigh = first ? x : std::max(fXHigh, x);
      fXMax = std::max(fXMax, std::fabs(x));
      fYMax = std::max(fYMax, std::fabs(y));
      first = false;
    }
    fWindowUsable = finite && fXMax < kLargestScale && fYMax < kLargestScale;
    fExtentKnown = true;
  }
  const double scale = fXMax * std::fabs(static_cast<double>(b)) + std::fabs(static_cast<double>(a)) + fYMax;
  if (!fWindowUsable || !(scale < kLargestScale)) return SearchAll(a, b);
  if (fPlainSearches > 0) {  // a fresh window could not decide lately: residuals as small as their rounding
    --fPlainSearches;
    return SearchAll(a, b);
  }

  bool fresh = false;
  for (;;) {
    if (!fWindowValid) {
      TakeWindow(a, b);
      fresh = true;
    }
    const int at = FirstLargestResidual(fWindowX.data(), fWindowY.data(), static_cast<int>(fWindowSize), a, b);
    if (fOutsideBound < 0.0) return at < 0 ? -1 : fWindowIndex[static_cast<std::size_t>(at)];  // all in it
    if (at >= 0) {
      // How far the current line lies from the reference line over the points' x range (their difference
      // is linear in x: largest at an end), with the rounding of that difference.
      const double dA = static_cast<double>(fRefA) - a, dB = static_cast<double>(fRefB) - b;
      const double drift = std::max(std::fabs(dA + dB * fXLow), std::fabs(dA + dB * fXHigh)) +
                           0x1p-50 * (std::fabs(dA) + std::fabs(dB) * fXMax);
      const double outside = fOutsideBound + drift + SingleError(fXMax, fYMax, a, b);
      // A point outside with |residual| below (1 - 2^-20) of the window's largest has a square smaller
      // even after rounding both: it can neither hold the largest value nor tie with it.
      const std::size_t w = static_cast<std::size_t>(at);
      const float largest = RankResidual2(fWindowX[w], fWindowY[w], a, b);
      if (largest >= 0x1p-100f && outside < std::sqrt(static_cast<double>(largest)) * (1.0 - 0x1p-20))
        return fWindowIndex[w];
    }
    if (fresh) {
      fPlainSearches = fBackOff;
      fBackOff *= 2;
      fWindowValid = false;
      return SearchAll(a, b);
    }
    fWindowValid = false;
  }
}

void RejectionPoints::TakeWindow(float a, float b) {
  ++fWindowsTaken;
  for (const int i : fWindowIndex) fWindowAt[static_cast<std::size_t>(i)] = -1;
  fRefA = a;
  fRefB = b;
  const int n = static_cast<int>(fSize);
  const int top = FirstLargestResidual(fX.data(), fY.data(), n, a, b);
  const float top2 =
      top < 0 ? 0.0f : RankResidual2(fX[static_cast<std::size_t>(top)], fY[static_cast<std::size_t>(top)], a, b);
  // Aim at a window of about sqrt(8 n) points: wider windows cost more per search, narrower ones are
  // taken again sooner. Too many points: raise the share and keep only those of them that still reach it.
  const double target = std::min(512.0, std::max(32.0, std::sqrt(8.0 * fInPlay)));
  float least = static_cast<float>(static_cast<double>(top2) * fShare);
  fScratch.resize(fSize + kPadding);
  int count = CollectAtLeast(fX.data(), fY.data(), n, a, b, least, fScratch.data());
  while (count > 2.0 * target && fShare < 0.99) {
    fShare = (1.0 + fShare) / 2.0;
    least = static_cast<float>(static_cast<double>(top2) * fShare);
    int kept = 0;
    for (int c = 0; c < count; ++c) {
      const std::size_t k = static_cast<std::size_t>(fScratch[static_cast<std::size_t>(c)]);
      if (RankResidual2(fX[k], fY[k], a, b) >= least) fScratch[static_cast<std::size_t>(kept++)] = static_cast<int>(k);
    }
    count = kept;
  }
  if (count < target / 2.0) fShare = std::max(1e-6, fShare * fShare);  // wider next time
  fWindowX.clear();
  fWindowY.clear();
  fWindowIndex.clear();
  for (int c = 0; c < count; ++c) {
    const std::size_t k = static_cast<std::size_t>(fScratch[static_cast<std::size_t>(c)]);
    fWindowAt[static_cast<std::size_t>(fIndex[k])] = static_cast<int>(fWindowX.size());
    fWindowX.push_back(fX[k]);
    fWindowY.push_back(fY[k]);
    fWindowIndex.push_back(fIndex[k]);
  }
  fWindowSize = fWindowX.size();
  fWindowX.resize(fWindowSize + kPadding, 0.0f);
  fWindowY.resize(fWindowSize + kPadding, kNaN);
  // Every point in play outside the window has a squared residual below `least` from this line, so a
  // residual below sqrt(least (1 + 2^-22)) in single precision and the exact one within its rounding.
  fOutsideBound =
      least > 0.0f ? std::sqrt(static_cast<double>(least) * (1.0 + 0x1p-22)) + SingleError(fXMax, fYMax, a, b) : -1.0;
  fWindowValid = true;
}

void RejectionPoints::Remove(int i) {
  const std::size_t index = static_cast<std::size_t>(i);
  if (i < 0 || index >= fOut.size() || fOut[index]) return;
  fOut[index] = 1;
  const std::size_t at = static_cast<std::size_t>(fPosition[index]);
  fY[at] = kNaN;
  fIndex[at] = -1;
  const int inWindow = fWindowAt[index];
  if (inWindow >= 0) fWindowY[static_cast<std::size_t>(inWindow)] = kNaN;
  --fInPlay;
  if (4 * ++fMarked >= fInPlay + 16) CloseUp();
}

void RejectionPoints::CloseUp() {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < fSize; ++k) {
    const int index = fIndex[k];
    if (index < 0) continue;
    fX[kept] = fX[k];
    fY[kept] = fY[k];
    fIndex[kept] = index;
    fPosition[static_cast<std::size_t>(index)] = static_cast<int>(kept);
    ++kept;
  }
  for (std::size_t k = kept; k < fSize; ++k) {
    fY[k] = kNaN;
    fIndex[k] = -1;
  }
  fSize = kept;
  fMarked = 0;
}

}  // namespace eyet3::t3::detail
