#pragma once
/// @file CameraBits.h
/// @brief The trigger words of a camera as bits: a row bit, bit counts, and one bin of the camera by
/// linear pixel index, which the pattern tests read 64 pixels at a time.

#include <cstdint>
#include <utility>

#include "T3/detail/CameraLayout.h"
#include "EventRecord/TMirrorPixelData.h"

namespace eyet3::t3::detail {

// Row bit of a trigger word, rows 1..kRows.
inline bool RowBit(const TPixelTriggerWord* word, int row) { return (word->GetPixel() >> (row - 1)) & 1u; }

// Number of set bits (the build targets no particular instruction set, so no popcount instruction).
inline int CountBits(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

inline int CountBits64(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * 0x0101010101010101u) >> 56);
}

// The triggered pixels of one bin of a camera by linear index, bit 64 + p for pixel p, with 64 zero bits
// on either side and room for a window 120 pixels on, so that every offset of a pattern reads inside the
// array (and reads 0 outside the camera).
struct CameraBits {
  uint64_t w[10] = {};
  void Fill(const TMirrorPixelData& data, int time) {
    FillColumns(data, time, std::make_integer_sequence<int, kColumns>());
  }
  // Sets the bit of linear index p (0 to 440 + 120) in w.
  static void Set(uint64_t* w, int p) { w[(64 + p) >> 6] |= uint64_t{1} << ((64 + p) & 63); }
  // The 64 bits from linear index p - 8 upward.
  uint64_t From(int p) const { return BitsFrom(w, p); }
  static uint64_t BitsFrom(const uint64_t* w, int p) {
    const int bit = 64 + p - 8;
    const int i = bit >> 6, s = bit & 63;
    return s == 0 ? w[i] : (w[i] >> s) | (w[i + 1] << (64 - s));
  }

 private:
  // One column per call, its bit place known when compiled: no loop, no variable shift.
  template <int... K>
  void FillColumns(const TMirrorPixelData& data, int time, std::integer_sequence<int, K...> /*columns*/) {
    (FillColumn<K + 1>(data, time), ...);
  }
  template <int Col>
  void FillColumn(const TMirrorPixelData& data, int time) {
    constexpr int bit = 64 + (Col - 1) * kRows + 1;
    const uint64_t rows = data.GetPixelData(static_cast<unsigned>(Col), static_cast<unsigned>(time))->GetPixel();
    w[bit >> 6] |= rows << (bit & 63);
    if constexpr ((bit & 63) + kRows > 64) w[(bit >> 6) + 1] |= rows >> (64 - (bit & 63));
  }
};

}  // namespace eyet3::t3::detail
