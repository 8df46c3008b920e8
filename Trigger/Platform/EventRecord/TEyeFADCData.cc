/*
 * Hands out traces from a vector of reusable slots, with a table from pixel number to slot.
 */
#include "TEyeFADCData.h"

TFADCData* TEyeFADCData::AddFADCData(Kestrel::_FdPixelNumber pixel) {
  const unsigned no = pixel.GetPixelNo();
  if (no < 1 || no > Kestrel::Fd::kMaxPixelNo || GetFADCData(no)) return nullptr;
  // Growing may move the traces, which invalidates pointers returned earlier.
  if (fUsed == fTraces.size()) fTraces.emplace_back();
  TFADCData& trace = fTraces[fUsed];
  trace.Resize(pixel, kFADC_RESOLUTION_1000_BINS, 0);
  fIndex[no] = static_cast<int16_t>(fUsed);
  ++fUsed;
  return &trace;
}

void TEyeFADCData::Clear() {
  // Resets only the entries of used traces, not the whole table.
  for (std::size_t i = 0; i < fUsed; ++i) fIndex[fTraces[i].GetPixelNumber().GetPixelNo()] = -1;
  fUsed = 0;
}
