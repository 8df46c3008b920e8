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
  TFADCData* GetFADCData(const Kestrel::_FdPixelNumber* pixel) const;
  /// The trace of an FD pixel number, null when it has none.
  TFADCData* GetFADCData(unsigned int pixelNo) const;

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
