#include "TEyeFADCData.h"

TFADCData* TEyeFADCData::GetFADCData(const Kestrel::_FdPixelNumber* pixel) const {
  return pixel ? GetFADCData(pixel->GetPixelNo()) : nullptr;
}

TFADCData* TEyeFADCData::GetFADCData(unsigned int pixelNo) const {
  if (pixelNo < 1 || pixelNo > Kestrel::Fd::kMaxPixelNo) return nullptr;
  const int16_t i = fIndex[pixelNo];
  // An entry may be stale when a trace was renamed through Set: believe it only while the
  // trace is in use and still names this pixel. The cast drops constness of storage we own.
  if (i < 0 || static_cast<std::size_t>(i) >= fUsed) return nullptr;
  const TFADCData& trace = fTraces[static_cast<std::size_t>(i)];
  return trace.GetPixelNumber().GetPixelNo() == pixelNo ? const_cast<TFADCData*>(&trace) : nullptr;
}

TFADCData* TEyeFADCData::AddFADCData(Kestrel::_FdPixelNumber pixel) {
  const unsigned no = pixel.GetPixelNo();
  if (no < 1 || no > Kestrel::Fd::kMaxPixelNo || GetFADCData(no)) return nullptr;
  if (fUsed == fTraces.size()) fTraces.emplace_back();
  TFADCData& trace = fTraces[fUsed];
  trace.Resize(pixel, kFADC_RESOLUTION_1000_BINS, 0);
  fIndex[no] = static_cast<int16_t>(fUsed);
  ++fUsed;
  return &trace;
}

void TEyeFADCData::Clear() {
  for (std::size_t i = 0; i < fUsed; ++i) fIndex[fTraces[i].GetPixelNumber().GetPixelNo()] = -1;
  fUsed = 0;
}
