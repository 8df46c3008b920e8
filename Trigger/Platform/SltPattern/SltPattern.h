#pragma once
/// @file SltPattern.h
/// @brief Offset tables of the 108 trigger pattern classes of the second-level trigger.

/// Linear-index offsets of the 108 four-pixel trigger pattern classes.
///
/// Row p - 1 of a table describes class p: the differences of linear pixel
/// index ((column - 1) * 22 + row) from the pattern's starting pixel to its
/// three other pixels, ascending. The starting pixel is the pattern's pixel
/// with the smallest camera-plane x, and of those the lowest row; every other
/// pixel lies in columns c..c+4 and rows r-4..r+4 of it. Two tables are
/// needed because odd rows are shifted by half a pixel.
struct SltPattern {
  /// Number of pattern classes; classes are numbered 1..kNPattern.
  static constexpr int kNPattern = 108;
  /// Offsets of each class for a starting pixel in an odd row (1, 3, ..., 21).
  static const short fgDiffOdd[kNPattern][3];
  /// Offsets of each class for a starting pixel in an even row (2, 4, ..., 22).
  static const short fgDiffEven[kNPattern][3];
};
