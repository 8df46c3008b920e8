/// @file ClassifierPixelSelection.cc
/// @brief The pixel selection: the triggered pixels that a trigger pattern confirms, per mirror.
#include <cstdint>
#include <new>
#include <string>

#include "T3/ClassificationLimits.h"
#include "Kestrel/ErrorLogger.h"
#include "T3/EyeEventClassifier.h"
#include "SltPattern/SltPattern.h"
#include "T3/detail/CameraBits.h"
#include "T3/detail/CameraLayout.h"
#include "T3/detail/ClassifierLog.h"
#include "T3/detail/PatternMasks.h"

using eyet3::t3::ClassificationLimits;
using eyet3::t3::detail::CameraBits;
using eyet3::t3::detail::CountBits;
using eyet3::t3::detail::CountBits64;
using eyet3::t3::detail::kCameraPixels;
using eyet3::t3::detail::kColumns;
using eyet3::t3::detail::kLastBin;
using eyet3::t3::detail::kRows;
using eyet3::t3::detail::LogLine;
using eyet3::t3::detail::PatternMasks;
using eyet3::t3::detail::RowBit;
using eyet3::t3::detail::SltPatternMasks;
using Kestrel::ErrorLogger;

namespace {

/// The mirror's triggered pixels (those set in any of bins 0 to 98: bin 99 is not counted) and the columns that
/// carry a pattern class in any bin (bit c for column c).
struct TriggerCount {
  int pixels = 0;
  uint32_t patternColumns = 0;
};

TriggerCount CountTriggered(const TMirrorPixelData& data) {
  // A column's count is the number of rows set in the OR of its 99 words.
  TriggerCount count;
  for (int col = 1; col <= kColumns; ++col) {
    const auto word = [&data, col](int bin) {
      return data.GetPixelData(static_cast<unsigned>(col), static_cast<unsigned>(bin))->fWord;
    };
    uint32_t any[4] = {0, 0, 0, 0};  // four ORs side by side
    int bin = 0;
    for (; bin + 4 <= kLastBin; bin += 4)
      for (int k = 0; k < 4; ++k) any[k] |= word(bin + k);
    for (; bin < kLastBin; ++bin) any[0] |= word(bin);
    const uint32_t rows = any[0] | any[1] | any[2] | any[3];  // bins 0 to 98
    const uint32_t words = rows | word(kLastBin);
    count.pixels += CountBits(rows & 0x3FFFFFu);
    if (((words >> 23) & 0x7Fu) != 0) count.patternColumns |= 1u << col;
  }
  return count;
}

/// The pattern columns' words of each bin ORed: a bin whose OR has no class bit holds no pattern.
void OrBinWords(const TMirrorPixelData& data, uint32_t patternColumns, uint32_t (&binWords)[kLastBin + 1]) {
  for (uint32_t cols = patternColumns; cols != 0; cols &= cols - 1) {
    const int col = __builtin_ctz(cols);
    if (col < 1 || col > kColumns) __builtin_unreachable();
    for (int bin = 0; bin <= kLastBin; ++bin)
      binWords[bin] |= data.GetPixelData(static_cast<unsigned>(col), static_cast<unsigned>(bin))->fWord;
  }
}

}  // namespace

void EyeEventClassifier::LaySelectedPixels() {
  for (int col = 1; col <= kColumns; ++col) {
    uint32_t rows = 0;
    for (int row = 1; row <= kRows; ++row)
      if (fPixelSelected[col][row]) rows |= 1u << (row - 1);
    fSelectedRows[col] = rows;
  }
  static_assert(sizeof(fSelectedBits) == sizeof(CameraBits::w), "the selected pixels as CameraBits lays them out");
  for (uint64_t& w : fSelectedBits) w = 0;
  for (int col = 1; col <= kColumns; ++col)
    for (uint32_t rows = fSelectedRows[col]; rows != 0; rows &= rows - 1)
      CameraBits::Set(fSelectedBits, (col - 1) * kRows + __builtin_ctz(rows) + 1);
  fSelectedRowsValid = true;
}

void EyeEventClassifier::PixelSelection() {
  // The count pass notes the columns that carry a pattern class in any bin: the scan below visits no other.
  const TriggerCount count = CountTriggered(*fPixelData);
  fNT1 += count.pixels;
  const uint32_t patternColumns = count.patternColumns;

  // Pattern scan over all 100 bins: only words with a pattern class, only their set rows, in ascending order.
  if (patternColumns == 0) return;
  uint32_t binWords[kLastBin + 1] = {};
  OrBinWords(*fPixelData, patternColumns, binWords);
  LaySelectedPixels();
  // The records' geometry, looked up at the mirror's first record: nothing else asks for a pointing until the
  // scan ends.
  fSelectionGeometry = nullptr;
  CameraBits bits;  // the bin's triggered pixels, filled at the bin's first multiple pattern that needs them
  fFreshBin = -1;
  for (int time = 0; time <= kLastBin; ++time) {
    if (((binWords[time] >> 23) & 0x7Fu) == 0) continue;
    bool filled = false;
    // A multiple pattern changes nothing unless a column of its window holds a triggered pixel not yet
    // selected: bit c of fFreshColumns, read at the bin's first multiple pattern and kept by the selections.
    for (uint32_t cols = patternColumns; cols != 0; cols &= cols - 1) {
      const int col = __builtin_ctz(cols);
      if (col < 1 || col > kColumns) __builtin_unreachable();  // patternColumns has bits 1 to 20 only: no range check
      const TPixelTriggerWord* word = fPixelData->GetPixelData(static_cast<unsigned>(col), static_cast<unsigned>(time));
      const int pattern = static_cast<int>(word->GetPatternClass());
      if (pattern == 0) continue;
      if (pattern == 127) {
        if (fFreshBin != time) {
          fFreshColumns = 0;
          for (int cc = 1; cc <= kColumns; ++cc)
            if ((fPixelData->GetPixelData(static_cast<unsigned>(cc), static_cast<unsigned>(time))->GetPixel() &
                 ~fSelectedRows[cc]) != 0)
              fFreshColumns |= 1u << cc;
          fFreshBin = time;
        }
        if (((fFreshColumns >> col) & 0x1Fu) != 0) TestMultiPatterns(col, time, word->GetPixel(), bits, filled);
        continue;
      }
      // Classes 109 to 126 have no offsets: nothing to test.
      if (pattern > SltPattern::kNPattern) continue;
      for (uint32_t rows = word->GetPixel(); rows != 0; rows &= rows - 1)
        TestPattern(pattern, col, __builtin_ctz(rows) + 1, time);
    }
  }
  fSelectedRowsValid = false;
  fFreshBin = -1;
}

void EyeEventClassifier::TestPattern(int pattern, int col, int row, int time) {
  if (pattern < 1 || pattern > SltPattern::kNPattern) return;
  int p[4];
  short c[4];
  short r[4];
  int t[4];
  p[0] = (col - 1) * kRows + row;
  c[0] = static_cast<short>((p[0] - 1) / kRows + 1);
  r[0] = static_cast<short>((p[0] - 1) % kRows + 1);
  if (c[0] < 1 || c[0] > kColumns || r[0] < 1 || r[0] > kRows) return;

  const short(*table)[3] = (row % 2 != 0) ? SltPattern::fgDiffOdd : SltPattern::fgDiffEven;
  for (int m = 1; m <= 3; ++m) {
    p[m] = p[0] + table[pattern - 1][m - 1];
    c[m] = static_cast<short>((p[m] - 1) / kRows + 1);
    r[m] = static_cast<short>((p[m] - 1) % kRows + 1);
    if (p[m] >= 1 && p[m] <= kCameraPixels)
      t[m] = RowBit(fPixelData->GetPixelData(static_cast<unsigned>(c[m]), static_cast<unsigned>(time)), r[m]) ? 1 : 0;
    else
      t[m] = 0;
  }
  if (t[1] == 0 || t[2] == 0 || t[3] == 0) return;
  SelectPatternPixels(pattern, col, row, time);
}

void EyeEventClassifier::SelectPatternPixels(int pattern, int col, int row, int time) {
  const short(*table)[3] = (row % 2 != 0) ? SltPattern::fgDiffOdd : SltPattern::fgDiffEven;
  int p[4];
  short c[4];
  short r[4];
  p[0] = (col - 1) * kRows + row;
  for (int m = 1; m <= 3; ++m) p[m] = p[0] + table[pattern - 1][m - 1];
  for (int m = 0; m < 4; ++m) {
    c[m] = static_cast<short>((p[m] - 1) / kRows + 1);
    r[m] = static_cast<short>((p[m] - 1) % kRows + 1);
  }
  for (int m = 0; m < 4; ++m) {
    if (fPixelSelected[c[m]][r[m]]) continue;
    // Walk back to the first bin of the pixel's trigger run; a run reaching bin 0 starts at 1.
    int t1 = time;
    while (t1 > 0) {
      --t1;
      if (!RowBit(fPixelData->GetPixelData(static_cast<unsigned>(c[m]), static_cast<unsigned>(t1)), r[m])) break;
    }
    if (fSelectedRowsValid && !fSelectionGeometry) fSelectionGeometry = &Kestrel::FdGeometry::GetInstance(fCurrentAxis);
    T3PixelSel* pixel = fSelectedRowsValid
                            ? new (std::nothrow) T3PixelSel(*fSelectionGeometry, fCurrentMirror, c[m], r[m], t1 + 1)
                            : new (std::nothrow) T3PixelSel(fCurrentAxis, fCurrentMirror, c[m], r[m], t1 + 1);
    if (pixel)
      fT3List->AddT3Pixel(pixel);
    else
      LogLine(ErrorLogger::eError, "EyeEventClassifier::TestPattern() - new T3PixelSel() returned NULL-ptr!");
    fPixelSelected[c[m]][r[m]] = true;
    if (fSelectedRowsValid) {
      fSelectedRows[c[m]] |= 1u << (r[m] - 1);
      CameraBits::Set(fSelectedBits, p[m]);
      // Only the column of the new pixel can lose its fresh bit; a selection at another bin leaves the
      // scanned bin's bits alone.
      if (fFreshBin == time &&
          (fPixelData->GetPixelData(static_cast<unsigned>(c[m]), static_cast<unsigned>(time))->GetPixel() &
           ~fSelectedRows[c[m]]) == 0)
        fFreshColumns &= ~(1u << c[m]);
    }
  }
}

void EyeEventClassifier::TestMultiPattern(int col, int row, int time) {
  // The window's rows row - 4 .. row + 4 within the camera, as a mask of row bits.
  const int lo = row - 4 < 1 ? 1 : row - 4;
  const int hi = row + 4 > kRows ? kRows : row + 4;
  if (lo > hi) return;
  const uint32_t window = ((hi - lo + 1) >= 32 ? ~0u : ((1u << (hi - lo + 1)) - 1u)) << (lo - 1);
  int tot = 0;
  bool anyNew = false;
  for (int cc = col < 1 ? 1 : col; cc <= col + 4 && cc <= kColumns; ++cc) {
    uint32_t rows =
        fPixelData->GetPixelData(static_cast<unsigned>(cc), static_cast<unsigned>(time))->GetPixel() & window;
    tot += CountBits(rows);
    if (fSelectedRowsValid) {
      anyNew = anyNew || (rows & ~fSelectedRows[cc]) != 0;
    } else {
      for (; rows != 0 && !anyNew; rows &= rows - 1)
        if (!fPixelSelected[cc][__builtin_ctz(rows) + 1]) anyNew = true;
    }
  }
  if (tot < ClassificationLimits::kMultiplePatternAtLeast || !anyNew) return;
  CameraBits bits;
  bits.Fill(*fPixelData, time);
  TestPatternsAt(col, row, time, bits.w);
}

namespace {

// Per starting row, the multiple pattern's window (five columns, rows row - 4 to row + 4 within the camera)
// as bits of the 128 pixels from row 1 of its first column upward, in two words.
struct RowWindows {
  uint64_t bits[kRows + 1][2] = {};
  RowWindows() {
    for (int row = 1; row <= kRows; ++row) {
      const int lo = row - 4 < 1 ? 1 : row - 4;
      const int hi = row + 4 > kRows ? kRows : row + 4;
      for (int k = 0; k < 5; ++k)
        for (int r = lo; r <= hi; ++r) {
          const int bit = k * kRows + r - 1;
          bits[row][bit >> 6] |= uint64_t{1} << (bit & 63);
        }
    }
  }
};

const RowWindows& Windows() {
  static const RowWindows windows;
  return windows;
}

}  // namespace

void EyeEventClassifier::TestMultiPatterns(int col, int time, uint32_t rows, CameraBits& bits, bool& filled) {
  // The rows of the word in ascending order, each as TestMultiPattern would test it: the window's count of
  // triggered pixels and its new pixels from the bits of the bin and of the selected pixels, five columns at
  // once (the pixels beyond column 20 read as 0).
  if (!filled) {
    bits = CameraBits();
    bits.Fill(*fPixelData, time);
    filled = true;
  }
  const int first = (col - 1) * kRows + 1;  // row 1 of the window's first column
  const uint64_t triggered[2] = {bits.From(first + 8), bits.From(first + 72)};
  const RowWindows& windows = Windows();
  const uint64_t all[2] = {~uint64_t{0}, (uint64_t{1} << (5 * kRows - 64)) - 1};  // the five columns
  const auto freshBits = [&](uint64_t* fresh) {  // triggered in the five columns and not selected
    fresh[0] = triggered[0] & ~CameraBits::BitsFrom(fSelectedBits, first + 8) & all[0];
    fresh[1] = triggered[1] & ~CameraBits::BitsFrom(fSelectedBits, first + 72) & all[1];
  };
  uint64_t fresh[2];
  freshBits(fresh);
  for (; rows != 0 && (fresh[0] | fresh[1]) != 0; rows &= rows - 1) {
    const int row = __builtin_ctz(rows) + 1;
    const uint64_t* window = windows.bits[row];
    if (((fresh[0] & window[0]) | (fresh[1] & window[1])) == 0) continue;
    if (CountBits64(triggered[0] & window[0]) + CountBits64(triggered[1] & window[1]) <
        ClassificationLimits::kMultiplePatternAtLeast)
      continue;
    TestPatternsAt(col, row, time, bits.w);
    freshBits(fresh);
  }
}

void EyeEventClassifier::TestPatternsAt(int col, int row, int time, const uint64_t* triggered) {
  // TestPattern changes nothing unless the three other pixels triggered: look at their bits first.
  const int p0 = (col - 1) * kRows + row;
  const uint64_t near = CameraBits::BitsFrom(triggered, p0);
  const uint64_t far = CameraBits::BitsFrom(triggered, p0 + 64);
  const PatternMasks& masks = SltPatternMasks();
  const int parity = row % 2 != 0 ? 0 : 1;
  // A confirmed pattern whose four pixels are all selected changes nothing either, and a confirmed
  // TestPattern leaves all four of its pixels selected. So with the starting pixel selected only the classes
  // that need a triggered pixel not yet selected can change anything; otherwise every class whose lowest
  // pixel triggered is a candidate. Candidates are tested in class order.
  // The selected pixels as the same two windows of bits (from linear index p0 - 8 and p0 + 56).
  uint64_t selectedNear = 0, selectedFar = 0;
  if (fSelectedRowsValid) {
    selectedNear = CameraBits::BitsFrom(fSelectedBits, p0);
    selectedFar = CameraBits::BitsFrom(fSelectedBits, p0 + 64);
  } else {
    CameraBits selected;
    for (int cc = 1; cc <= kColumns; ++cc)
      for (int rr = 1; rr <= kRows; ++rr)
        if (fPixelSelected[cc][rr]) CameraBits::Set(selected.w, (cc - 1) * kRows + rr);
    selectedNear = selected.From(p0);
    selectedFar = selected.From(p0 + 64);
  }
  bool startSelected = fPixelSelected[col][row];
  uint64_t candidates[2] = {masks.unusable[parity][0], masks.unusable[parity][1]};
  const uint64_t(*index)[2] = startSelected ? masks.byBit[parity] : masks.byLowest[parity];
  // Only the bits that the index lists classes under: the lowest bits of the classes, or every bit a class needs.
  const uint64_t(*indexed)[2] = startSelected ? &masks.neededBits[parity] : &masks.lowestBits[parity];
  const uint64_t look[2] = {(startSelected ? near & ~selectedNear : near) & (*indexed)[0],
                            (startSelected ? far & ~selectedFar : far) & (*indexed)[1]};
  for (int half = 0; half < 2; ++half)
    for (uint64_t b = look[half]; b != 0; b &= b - 1) {
      const uint64_t* classes = index[64 * half + __builtin_ctzll(b)];
      candidates[0] |= classes[0];
      candidates[1] |= classes[1];
    }
  for (int half = 0; half < 2; ++half)
    for (uint64_t c = candidates[half]; c != 0; c &= c - 1) {
      const int pattern = 64 * half + __builtin_ctzll(c) + 1;
      if (!masks.usable[parity][pattern - 1]) {
        TestPattern(pattern, col, row, time);
        continue;
      }
      const uint64_t lo = masks.lo[parity][pattern - 1];
      const uint64_t hi = masks.hi[parity][pattern - 1];
      if ((near & lo) != lo || (far & hi) != hi) continue;
      if (startSelected && (selectedNear & lo) == lo && (selectedFar & hi) == hi) continue;
      SelectPatternPixels(pattern, col, row, time);
      startSelected = true;
      selectedNear |= lo;
      selectedFar |= hi;
    }
}
