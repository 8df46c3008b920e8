#pragma once
/// @file SltPatternFinder.h
/// @brief Recognition of the trigger pattern classes in the pixel bits of one trigger bin.

#include <cstdint>

/// Finds, per camera column, the trigger pattern classes that start there in one bin.
///
/// A pattern of class p is found at a starting pixel when that pixel and the
/// three others of the class all have their bit set and all lie inside the
/// camera (rows 1..22, columns 1..20). The positions of the other pixels are
/// taken from the shape of the class, so a pattern never continues past the
/// top or bottom row into the neighbouring column.
class SltPatternFinder {
 public:
  static constexpr int kNColumn = 20;                 ///< columns of a camera, 1..20
  static constexpr int kNRow = 22;                    ///< rows of a camera, 1..22
  static constexpr std::uint8_t kNoPattern = 0;       ///< no pattern starts in the column
  static constexpr std::uint8_t kMultiPattern = 127;  ///< patterns of several classes start there

  /// Fills patternClass[1..20] from the row masks pixelBits[1..20] of one mirror and bin.
  ///
  /// Bit k of pixelBits[c] is the pixel of column c and row k + 1; bits 22..31
  /// and pixelBits[0] are ignored. patternClass[c] becomes kNoPattern, the class
  /// 1..108 of the patterns starting in column c, or kMultiPattern when patterns
  /// of more than one class start there; patternClass[0] is set to kNoPattern.
  static void Find(const std::uint32_t pixelBits[kNColumn + 1], std::uint8_t patternClass[kNColumn + 1]);
};
