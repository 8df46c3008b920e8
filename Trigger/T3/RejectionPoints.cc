#include "RejectionPoints.h"

#include <limits>

#include "FitSums.h"

namespace t3fit {

namespace {
constexpr std::size_t kPadding = 8;
}

void RejectionPoints::Reserve(std::size_t n) {
  fX.reserve(n + kPadding);
  fY.reserve(n + kPadding);
  fIndex.reserve(n + kPadding);
  fPosition.reserve(n);
  fOut.reserve(n);
}

void RejectionPoints::Reset(const float* x, const float* y, int n) {
  const std::size_t count = n < 0 ? 0 : static_cast<std::size_t>(n);
  fX.assign(x, x + count);
  fY.assign(y, y + count);
  fIndex.resize(count);
  fPosition.resize(count);
  for (std::size_t i = 0; i < count; ++i) fIndex[i] = fPosition[i] = static_cast<int>(i);
  fOut.assign(count, 0);
  fSize = count;
  fInPlay = static_cast<int>(count);
  fMarked = 0;
  fX.resize(count + kPadding, 0.0f);
  fY.resize(count + kPadding, std::numeric_limits<float>::quiet_NaN());
  fIndex.resize(count + kPadding, -1);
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
    fY[k] = std::numeric_limits<float>::quiet_NaN();
    fIndex[k] = -1;
  }
  fSize = kept;
  fMarked = 0;
}

}  // namespace t3fit
