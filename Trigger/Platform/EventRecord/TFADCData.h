#pragma once
/// @file TFADCData.h
/// @brief The FADC trace of one pixel, with its resolution code.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kestrel/Fd.h"

/// FADC resolution codes.
enum EFADCResolution { kFADC_RESOLUTION_1000_BINS = 0, kFADC_RESOLUTION_2000_BINS = 1, kFADC_RESOLUTION_4000_BINS = 2 };

/// FADC bin widths in nanoseconds, in the order of the resolution codes.
enum EFADCBinWidth { kFADC_BINWIDTH_100NS = 100, kFADC_BINWIDTH_50NS = 50, kFADC_BINWIDTH_25NS = 25 };

/// One 16-bit FADC trace word: bits 0-11 fData, 12 fUnused1, 13 fUnused2,
/// 14 fThresholdChanged, 15 fPixelTrigger.
struct TFADCWord {
  uint16_t fWord = 0;

  /// The 12-bit ADC value, 0 to 4095.
  unsigned GetData() const { return fWord & 0x0FFFu; }
  unsigned GetUnused1() const { return (fWord >> 12) & 1u; }
  unsigned GetUnused2() const { return (fWord >> 13) & 1u; }
  unsigned GetThresholdChanged() const { return (fWord >> 14) & 1u; }
  unsigned GetPixelTrigger() const { return (fWord >> 15) & 1u; }
};

/// The FADC trace of one pixel. Its words are its own, or, inside an event's FADC data, may be the bytes of
/// the file buffer the event was read from, which the FADC data keeps alive (see TEyeFADCData). A copy
/// always owns its words (a trace has no move of its own: a moved one is copied, so that none outlives
/// the memory it refers to).
class TFADCData {
 public:
  static constexpr unsigned kNResolutions = 3;

  TFADCData() = default;
  TFADCData(const TFADCData& other);
  TFADCData& operator=(const TFADCData& other);
  ~TFADCData() = default;

  /// Bin width in ns of a resolution code; 0 for an unknown code.
  static unsigned int GetBinWidth(unsigned int resolution);
  /// Number of bins of a resolution code; 0 for an unknown code.
  static unsigned int GetNFADCBins(unsigned int resolution);

  /// The pixel this trace belongs to.
  Kestrel::_FdPixelNumber GetPixelNumber() const { return fPixel; }
  /// The trace's resolution code, 0 to 2.
  unsigned int GetTraceResolution() const { return fResolution; }
  /// The trace words; GetNFADCBins() of them.
  const TFADCWord* GetFADCTrace() const { return fWords ? fWords : fTrace.data(); }
  /// Number of words the trace holds (its length, which a damaged record may make differ from its resolution).
  unsigned int GetNFADCBins() const { return static_cast<unsigned int>(fLength); }

  /// Sets pixel, resolution and words; false (nothing changed) for an unknown resolution code.
  bool Set(Kestrel::_FdPixelNumber pixel, unsigned int resolution, const uint16_t* words, std::size_t n);
  /// The same from n words stored little-endian at `bytes` (2 n bytes), copied straight into the trace.
  bool SetLittleEndian(Kestrel::_FdPixelNumber pixel, unsigned int resolution, const unsigned char* bytes,
                       std::size_t n);
  /// Sets pixel and resolution and gives room for n words, all 0; null for an unknown resolution code.
  TFADCWord* Resize(Kestrel::_FdPixelNumber pixel, unsigned int resolution, std::size_t n);

 private:
  friend class TEyeFADCData;

  /// Refers to the n words at `words`, memory the FADC data holding this trace keeps (resolution valid).
  void Refer(Kestrel::_FdPixelNumber pixel, unsigned int resolution, const TFADCWord* words, std::size_t n) {
    fPixel = pixel;
    fResolution = resolution;
    fWords = words;
    fLength = n;
  }
  /// Whether the words are memory kept by the FADC data.
  bool Refers() const { return fWords != nullptr; }
  /// Takes over the trace of `other`, its reference included (both held by the same FADC data).
  void TakeOver(TFADCData& other);
  /// Copies the words of `other` into storage of its own.
  void CopyFrom(const TFADCData& other);

  Kestrel::_FdPixelNumber fPixel;
  unsigned int fResolution = kFADC_RESOLUTION_1000_BINS;
  // The storage only grows, so that refilling a trace neither allocates nor clears words it then overwrites;
  // the trace is its first fLength words.
  std::vector<TFADCWord> fTrace;
  std::size_t fLength = 0;
  const TFADCWord* fWords = nullptr;  // the words when they are memory kept by the FADC data, else null

  /// Room for n words (new room is 0); the trace is then n words long.
  TFADCWord* Room(std::size_t n);
};
