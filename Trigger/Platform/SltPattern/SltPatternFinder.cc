/// @file SltPatternFinder.cc
/// @brief Bit-parallel search of the pattern classes, all starting rows of a column at once.

#include "SltPattern/SltPatternFinder.h"

#include "SltPattern/SltPattern.h"

#include <array>
#include <bitset>

namespace {

constexpr std::uint32_t kRowMask = (1u << SltPatternFinder::kNRow) - 1;
constexpr std::uint32_t kOddRows = 0x155555u & kRowMask;   // rows 1, 3, ..., 21 (bits 0, 2, ...)
constexpr std::uint32_t kEvenRows = 0x2aaaaau & kRowMask;  // rows 2, 4, ..., 22
constexpr int kWindowColumns = 5;                          // the other pixels lie in columns c..c+4

/// Column and row steps from the starting pixel to the other three pixels.
struct Offsets {
  int dCol[3];
  int dRow[3];
};

/// Offsets of every class, for an even ([0]) and an odd ([1]) starting row.
using OffsetTable = std::array<std::array<Offsets, 2>, SltPattern::kNPattern>;

// A linear-index difference d = dCol * 22 + dRow with dCol in 0..4 and dRow in
// -4..4 (the pattern window) splits uniquely into its column and row steps.
Offsets Split(const short (&diff)[3]) {
  Offsets o{};
  for (int m = 0; m < 3; ++m) {
    o.dCol[m] = (diff[m] + 4) / SltPatternFinder::kNRow;
    o.dRow[m] = diff[m] - o.dCol[m] * SltPatternFinder::kNRow;
  }
  return o;
}

const OffsetTable& Table() {
  static const OffsetTable table = [] {
    OffsetTable t{};
    for (int p = 0; p < SltPattern::kNPattern; ++p) {
      t[p][0] = Split(SltPattern::fgDiffEven[p]);
      t[p][1] = Split(SltPattern::fgDiffOdd[p]);
    }
    return t;
  }();
  return table;
}

// Moves a column's row mask so that each starting row sees the pixel dRow rows away.
inline std::uint32_t Shifted(std::uint32_t bits, int dRow) {
  // Bit r-1 of the result is the bit of row r + dRow; rows outside 1..22 are clear.
  return dRow >= 0 ? bits >> dRow : (bits << -dRow) & kRowMask;
}

}  // namespace

void SltPatternFinder::Find(const std::uint32_t pixelBits[kNColumn + 1], std::uint8_t patternClass[kNColumn + 1]) {
  const OffsetTable& table = Table();
  // Columns past 20 are empty, so patterns running out of the camera fail.
  std::uint32_t bits[kNColumn + kWindowColumns] = {};
  for (int c = 1; c <= kNColumn; ++c) bits[c] = pixelBits[c] & kRowMask;

  patternClass[0] = kNoPattern;
  for (int c = 1; c <= kNColumn; ++c) {
    patternClass[c] = kNoPattern;
    if (bits[c] == 0) continue;
    // Isolated pixels are the common case; four set bits in the window are needed.
    int nWindow = 0;
    for (int k = c; k < c + kWindowColumns; ++k) nWindow += static_cast<int>(std::bitset<32>(bits[k]).count());
    if (nWindow < 4) continue;
    const std::uint32_t starts[2] = {bits[c] & kEvenRows, bits[c] & kOddRows};
    for (int p = 0; p < SltPattern::kNPattern && patternClass[c] != kMultiPattern; ++p) {
      for (int parity = 0; parity < 2; ++parity) {
        std::uint32_t found = starts[parity];
        const Offsets& o = table[p][parity];
        for (int m = 0; m < 3 && found != 0; ++m) found &= Shifted(bits[c + o.dCol[m]], o.dRow[m]);
        if (found == 0) continue;
        const auto cls = static_cast<std::uint8_t>(p + 1);
        patternClass[c] = patternClass[c] == kNoPattern ? cls : kMultiPattern;
        break;  // a second parity of the same class is the same class
      }
    }
  }
}
