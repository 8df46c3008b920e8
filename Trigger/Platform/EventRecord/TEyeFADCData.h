#pragma once
/// @file TEyeFADCData.h
/// @brief The FADC data of an eye event: at most one trace per pixel, looked up by pixel.

#include <array>
#include <cstdint>
#include <vector>

#include "Fd.h"
#include "TFADCData.h"

/// The event's FADC traces, at most one per FD pixel number.
class TEyeFADCData {
 public:
  /// The trace of a pixel, null when it has none (or for a null pixel).
  TFADCData* GetFADCData(const Kestrel::_FdPixelNumber* pixel) const {
    return pixel ? GetFADCData(pixel->GetPixelNo()) : nullptr;
  }
  /// The trace of an FD pixel number, null when it has none. Inline: the classifier looks up every selected
  /// pixel's trace.
  TFADCData* GetFADCData(unsigned int pixelNo) const {
    if (pixelNo < 1 || pixelNo > Kestrel::Fd::kMaxPixelNo) return nullptr;
    const int16_t i = fIndex[pixelNo];
    // An entry may be stale when a trace was renamed through Set: believe it only while the
    // trace is in use and still names this pixel. The cast drops constness of storage we own.
    if (i < 0 || static_cast<std::size_t>(i) >= fUsed) return nullptr;
    const TFADCData& trace = fTraces[static_cast<std::size_t>(i)];
    return trace.GetPixelNumber().GetPixelNo() == pixelNo ? const_cast<TFADCData*>(&trace) : nullptr;
  }

  /// Adds an empty trace for a valid pixel and returns it, to be filled with TFADCData::Set or Resize;
  /// null when the pixel number is not valid or already has a trace.
  TFADCData* AddFADCData(Kestrel::_FdPixelNumber pixel);

  /// Number of traces held.
  unsigned int GetNTraces() const { return static_cast<unsigned int>(fUsed); }
  /// Trace i in the order of addition, 0 <= i < GetNTraces(); null otherwise.
  const TFADCData* GetTrace(unsigned int i) const { return i < fUsed ? &fTraces[i] : nullptr; }

  /// Removes every trace (their storage is kept for reuse).
  void Clear();

 private:
  // Traces are kept across Clear() so that refilling an event reuses their storage.
  std::vector<TFADCData> fTraces;
  std::size_t fUsed = 0;
  std::array<int16_t, Kestrel::Fd::kMaxPixelNo + 1> fIndex = MakeEmptyIndex();

  static std::array<int16_t, Kestrel::Fd::kMaxPixelNo + 1> MakeEmptyIndex() {
    std::array<int16_t, Kestrel::Fd::kMaxPixelNo + 1> a;
    a.fill(-1);
    return a;
  }
};
