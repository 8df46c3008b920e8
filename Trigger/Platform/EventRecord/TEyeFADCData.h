#pragma once
/// @file TEyeFADCData.h
/// @brief The FADC data of an eye event: at most one trace per pixel, looked up by pixel.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Kestrel/Fd.h"
#include "EventRecord/TFADCData.h"

/// The event's FADC traces, at most one per FD pixel number.
///
/// Traces read from a file may refer to the words where the reader's buffer holds them instead of a copy:
/// the FADC data then keeps that memory (KeepBytes) until it is cleared, and a trace refers to it only
/// while it is one of the traces held. A copy of the FADC data, or of a trace, owns its words.
class TEyeFADCData {
 public:
  TEyeFADCData() = default;
  /// The copy's traces own their words: it keeps no memory of a reader.
  TEyeFADCData(const TEyeFADCData& other);
  TEyeFADCData& operator=(const TEyeFADCData& other);
  TEyeFADCData(TEyeFADCData&&) noexcept = default;
  TEyeFADCData& operator=(TEyeFADCData&&) noexcept = default;
  ~TEyeFADCData() = default;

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

  /// Keeps `owner` until Clear: the traces added by AddFADCDataAt may then refer to memory it owns.
  void KeepBytes(std::shared_ptr<const void> owner) { fKept = std::move(owner); }
  /// Adds the trace of a valid pixel of a known resolution whose n words are stored little-endian at
  /// `bytes`: refers to them where they are when they lie in memory given to KeepBytes (the caller's
  /// promise), the host is little-endian and they are aligned as words, else copies them. Null, as
  /// AddFADCData, when the pixel number is not valid or already has a trace, or the resolution is unknown.
  TFADCData* AddFADCDataAt(Kestrel::_FdPixelNumber pixel, unsigned int resolution, const unsigned char* bytes,
                           std::size_t n);

  /// Number of traces held.
  unsigned int GetNTraces() const { return static_cast<unsigned int>(fUsed); }
  /// Trace i in the order of addition, 0 <= i < GetNTraces(); null otherwise.
  const TFADCData* GetTrace(unsigned int i) const { return i < fUsed ? &fTraces[i] : nullptr; }

  /// Removes every trace (their storage is kept for reuse) and lets go of the memory kept by KeepBytes.
  void Clear();

 private:
  /// A trace at the end of the held ones (storage kept past them reused).
  TFADCData& NextTrace();

  // Traces are kept across Clear() so that refilling an event reuses their storage.
  std::vector<TFADCData> fTraces;
  std::size_t fUsed = 0;
  std::array<int16_t, Kestrel::Fd::kMaxPixelNo + 1> fIndex = MakeEmptyIndex();
  std::shared_ptr<const void> fKept;  // the memory traces may refer to

  static std::array<int16_t, Kestrel::Fd::kMaxPixelNo + 1> MakeEmptyIndex() {
    std::array<int16_t, Kestrel::Fd::kMaxPixelNo + 1> a;
    a.fill(-1);
    return a;
  }
};
