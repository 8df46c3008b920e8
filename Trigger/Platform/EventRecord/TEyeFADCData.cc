/*
 * Holds an event's traces in a vector whose first fUsed entries are live, while fIndex maps a
 * pixel number to its entry or -1. Both Add methods check the pixel, record the index and take an
 * entry from NextTrace, which reuses those left by Clear before growing. KeepBytes must come
 * before AddFADCDataAt if traces are to refer to the reader's buffer.
 */
#include "EventRecord/TEyeFADCData.h"

#include <algorithm>
#include <cstring>

TEyeFADCData::TEyeFADCData(const TEyeFADCData& other)
    : fTraces(other.fTraces.begin(), other.fTraces.begin() + static_cast<std::ptrdiff_t>(other.fUsed)),
      fUsed(other.fUsed),
      fIndex(other.fIndex) {}

TEyeFADCData& TEyeFADCData::operator=(const TEyeFADCData& other) {
  if (this == &other) return *this;
  Clear();
  for (std::size_t i = 0; i < other.fUsed; ++i) NextTrace() = other.fTraces[i];  // copies own their words
  // The traces were copied in order, so the other's positions hold here unchanged.
  fIndex = other.fIndex;
  return *this;
}

TFADCData& TEyeFADCData::NextTrace() {
  if (fUsed == fTraces.size()) {
    if (fTraces.size() == fTraces.capacity()) {
      // Grown by hand: a trace that refers to kept memory stays so (a moved trace would copy its words).
      std::vector<TFADCData> grown;
      // Room goes 16, 32, 64 and so on, so the emplace_back below never reallocates.
      grown.reserve(std::max<std::size_t>(16, 2 * fTraces.size()));
      grown.resize(fTraces.size());
      for (std::size_t i = 0; i < fTraces.size(); ++i) grown[i].TakeOver(fTraces[i]);
      fTraces.swap(grown);
    }
    fTraces.emplace_back();
  }
  return fTraces[fUsed++];
}

TFADCData* TEyeFADCData::AddFADCData(Kestrel::_FdPixelNumber pixel) {
  const unsigned no = pixel.GetPixelNo();
  if (no < 1 || no > Kestrel::Fd::kMaxPixelNo || GetFADCData(no)) return nullptr;
  fIndex[no] = static_cast<int16_t>(fUsed);
  TFADCData& trace = NextTrace();
  trace.Resize(pixel, kFADC_RESOLUTION_1000_BINS, 0);
  return &trace;
}

TFADCData* TEyeFADCData::AddFADCDataAt(Kestrel::_FdPixelNumber pixel, unsigned int resolution,
                                       const unsigned char* bytes, std::size_t n) {
  const unsigned no = pixel.GetPixelNo();
  if (no < 1 || no > Kestrel::Fd::kMaxPixelNo || resolution >= TFADCData::kNResolutions || GetFADCData(no))
    return nullptr;
  // Must precede NextTrace, which raises fUsed past the position being recorded.
  fIndex[no] = static_cast<int16_t>(fUsed);
  TFADCData& trace = NextTrace();
  const bool inPlace = fKept && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && sizeof(TFADCWord) == 2 &&
                       reinterpret_cast<std::uintptr_t>(bytes) % alignof(TFADCWord) == 0;
  if (inPlace)
    trace.Refer(pixel, resolution, reinterpret_cast<const TFADCWord*>(bytes), n);
  else
    trace.SetLittleEndian(pixel, resolution, bytes, n);
  return &trace;
}

void TEyeFADCData::Clear() {
  for (std::size_t i = 0; i < fUsed; ++i) {
    TFADCData& trace = fTraces[i];
    fIndex[trace.GetPixelNumber().GetPixelNo()] = -1;
    // A null reference of length 0 leaves no spare entry pointing into the memory released below.
    if (trace.Refers()) trace.Refer(trace.GetPixelNumber(), trace.GetTraceResolution(), nullptr, 0);
  }
  fUsed = 0;
  fKept.reset();
}
