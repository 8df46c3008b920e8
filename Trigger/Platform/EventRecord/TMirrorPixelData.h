#pragma once
/// @file TMirrorPixelData.h
/// @brief Pixel trigger data of one mirror: a 32-bit word per column and trigger time bin.

#include <array>
#include <cstdint>

/// One pixel trigger data word of a column and bin.
/// Bits 0-21 fPixel (bit k: row k+1 triggered), 22 fParity, 23-29 fPatternClass,
/// 30 fParityError, 31 fExtTrigger.
struct TPixelTriggerWord {
  uint32_t fWord = 0;

  /// The 22 row bits.
  uint32_t GetPixel() const { return fWord & 0x3FFFFFu; }
  /// Whether the pixel of row 1..22 triggered; false for another row.
  bool IsRowTriggered(unsigned row) const { return row >= 1 && row <= 22 && ((fWord >> (row - 1)) & 1u); }
  unsigned GetParity() const { return (fWord >> 22) & 1u; }
  /// Pattern class found at this column and bin, 0 for none, 127 for several.
  unsigned GetPatternClass() const { return (fWord >> 23) & 0x7Fu; }
  unsigned GetParityError() const { return (fWord >> 30) & 1u; }
  unsigned GetExtTrigger() const { return (fWord >> 31) & 1u; }

  /// A word from its fields (each masked to its width).
  static uint32_t Compose(uint32_t pixels, unsigned patternClass, unsigned parity = 0, unsigned parityError = 0,
                          unsigned extTrigger = 0) {
    return (pixels & 0x3FFFFFu) | ((parity & 1u) << 22) | ((patternClass & 0x7Fu) << 23) | ((parityError & 1u) << 30) |
           ((extTrigger & 1u) << 31);
  }
};

/// Pixel trigger data of one mirror: columns 1..20, trigger time bins 0..99.
class TMirrorPixelData {
 public:
  static constexpr unsigned kNColumns = 20;
  static constexpr unsigned kNBins = 100;

  /// The word of column 1..20 and bin 0..99; a zero word outside (never null).
  const TPixelTriggerWord* GetPixelData(unsigned int col, unsigned int bin) const {
    if (col < 1 || col > kNColumns || bin >= kNBins) return &kZeroWord;
    return &fWords[(col - 1) * kNBins + bin];
  }
  /// Sets the word of a column and bin; false (nothing set) outside the ranges.
  bool SetPixelData(unsigned int col, unsigned int bin, uint32_t word) {
    if (col < 1 || col > kNColumns || bin >= kNBins) return false;
    fWords[(col - 1) * kNBins + bin].fWord = word;
    return true;
  }
  /// All words back to 0.
  void Clear() { fWords.fill(TPixelTriggerWord{}); }

 private:
  static const TPixelTriggerWord kZeroWord;
  std::array<TPixelTriggerWord, kNColumns * kNBins> fWords{};
};
