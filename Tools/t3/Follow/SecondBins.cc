/*
 * Keeps for each series a ring of kSpan one-second bins; all series share one newest second, and a
 * bin must be emptied before a later second reuses it.
 */
#include "t3/Follow/SecondBins.h"

#include <algorithm>

namespace eyet3::tool {

void SecondBins::Add(std::size_t series, int64_t second) {
  if (series >= fSeries.size()) fSeries.resize(series + 1);
  AdvanceTo(second);
  Series& s = fSeries[series];
  ++s.fTotal;
  // With the newest second at 1000, seconds 401 to 1000 have bins; 400 would land in the bin of
  // 1000.
  if (second > fNewest - static_cast<int64_t>(kSpan)) ++s.fBins[Bin(second)];
}

void SecondBins::AdvanceTo(int64_t second) {
  if (!fStarted) {
    fStarted = true;
    fNewest = second;
    return;
  }
  if (second <= fNewest) return;
  // Only the bins of the seconds passed over are emptied: at most the whole span.
  const int64_t from = std::max(fNewest + 1, second - static_cast<int64_t>(kSpan) + 1);
  for (Series& s : fSeries)
    for (int64_t t = from; t <= second; ++t) s.fBins[Bin(t)] = 0;
  fNewest = second;
}

uint64_t SecondBins::Last(std::size_t series, unsigned seconds) const {
  if (series >= fSeries.size() || !fStarted) return 0;
  const Series& s = fSeries[series];
  uint64_t n = 0;
  for (unsigned back = 0; back < std::min(seconds, kSpan); ++back) n += s.fBins[Bin(fNewest - back)];
  return n;
}

}  // namespace eyet3::tool
