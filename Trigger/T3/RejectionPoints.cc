/*
 * Keeps rejection-loop points in parallel arrays, blanking an entry on removal and packing the
 * arrays now and then. Callers use list indices, which stay fixed until Clear; fPosition maps them
 * to array positions and fIndex maps back.
 */
#include "RejectionPoints.h"

#include <limits>

#include "FitSums.h"

namespace t3fit {

namespace {
// FirstLargestResidual may read up to n rounded up to a multiple of 8, so at most 7 elements past
// the points.
constexpr std::size_t kPadding = 8;
}

void RejectionPoints::Reserve(std::size_t n) {
  fX.reserve(n + kPadding);
  fY.reserve(n + kPadding);
  fIndex.reserve(n + kPadding);
  fPosition.reserve(n);
  fOut.reserve(n);
}

void RejectionPoints::Clear() {
  fX.assign(kPadding, 0.0f);
  fY.assign(kPadding, std::numeric_limits<float>::quiet_NaN());
  fIndex.assign(kPadding, -1);
  fPosition.clear();
  fOut.clear();
  fSize = 0;
  fInPlay = 0;
  fMarked = 0;
}

void RejectionPoints::Add(float x, float y) {
  // The arrays always end in kPadding elements that never rank: the new point takes the first of them.
  fX.push_back(0.0f);
  fY.push_back(std::numeric_limits<float>::quiet_NaN());
  fIndex.push_back(-1);
  const int index = static_cast<int>(fPosition.size());
  fX[fSize] = x;
  fY[fSize] = y;
  fIndex[fSize] = index;
  fPosition.push_back(static_cast<int>(fSize));
  fOut.push_back(0);
  ++fSize;
  ++fInPlay;
}

int RejectionPoints::Largest(float a, float b) const {
  const int at = FirstLargestResidual(fX.data(), fY.data(), static_cast<int>(fSize), a, b);
  return at < 0 ? -1 : fIndex[static_cast<std::size_t>(at)];
}

void RejectionPoints::Remove(int i) {
  const std::size_t index = static_cast<std::size_t>(i);
  if (i < 0 || index >= fOut.size() || fOut[index]) return;
  fOut[index] = 1;
  const std::size_t at = static_cast<std::size_t>(fPosition[index]);
  fY[at] = std::numeric_limits<float>::quiet_NaN();
  fIndex[at] = -1;
  --fInPlay;
  // With 100 points and no earlier removal, the 24th closes up: 4 * 24 = 96 reaches 76 + 16 = 92,
  // while the 23rd gives 92 against 93.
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
  // The vacated tail still holds old entries; blanked, it cannot rank when a search reads past
  // fSize.
  for (std::size_t k = kept; k < fSize; ++k) {
    fY[k] = std::numeric_limits<float>::quiet_NaN();
    fIndex[k] = -1;
  }
  fSize = kept;
  fMarked = 0;
}

}  // namespace t3fit
