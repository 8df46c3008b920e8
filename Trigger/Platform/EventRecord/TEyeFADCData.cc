#include "TEyeFADCData.h"

TFADCData* TEyeFADCData::GetFADCData(const Kestrel::_FdPixelNumber* pixel) const {
  return pixel ? GetFADCData(pixel->GetPixelNo()) : nullptr;
}

TFADCData* TEyeFADCData::GetFADCData(unsigned int pixelNo) const {
  if (pixelNo < 1 || pixelNo > Kestrel::Fd::kMaxPixelNo) return nullptr;
  const int16_t i = fIndex[pixelNo];
  // The index only ever names traces below fUsed; the cast drops constness of storage we own.
  return i < 0 ? nullptr : const_cast<TFADCData*>(&fTraces[static_cast<std::size_t>(i)]);
}

TFADCData* TEyeFADCData::AddFADCData(Kestrel::_FdPixelNumber pixel) {
  const unsigned no = pixel.GetPixelNo();
  if (no < 1 || no > Kestrel::Fd::kMaxPixelNo || fIndex[no] >= 0) return nullptr;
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
