#pragma once
/// @file TraceBins.h
/// @brief How many trace bins a trigger bin (100 ns) spans at a trace's resolution.

#include "EventRecord/TFADCData.h"

namespace eyet3::t3::detail {

/// Trace bins per 100 ns at `resolution`: 1, 2 or 4; 0 for a resolution without a bin width.
inline int BinsPer100ns(unsigned resolution) {
  const unsigned width = TFADCData::GetBinWidth(resolution);
  return width > 0 ? static_cast<int>(kFADC_BINWIDTH_100NS / width) : 0;
}

}  // namespace eyet3::t3::detail
