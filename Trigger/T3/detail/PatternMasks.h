#pragma once
/// @file PatternMasks.h
/// @brief The trigger pattern classes as masks of CameraBits windows, and which classes a window's bits
/// can confirm: the multiple-pattern test runs the per-class test only on those.

#include <cstdint>

#include "SltPattern/SltPattern.h"

namespace eyet3::t3::detail {

// Per pattern class and starting row parity, the three other pixels as bits of CameraBits::From(p0) (offsets
// -8 to 55) and of CameraBits::From(p0 + 64) (offsets 56 to 119): a pattern can be confirmed only where all
// three are set. A class with an offset beyond both has no mask and is always tested the long way.
struct PatternMasks {
  uint64_t lo[2][SltPattern::kNPattern];  // [0]: odd starting row, [1]: even
  uint64_t hi[2][SltPattern::kNPattern];
  bool usable[2][SltPattern::kNPattern];
  // byLowest[parity][j]: the classes (bit p - 1 of two words) whose lowest window bit is j (0..127);
  // unusable[parity]: the classes without masks, always candidates.
  uint64_t byLowest[2][128][2];
  // byBit[parity][j]: the classes that need window bit j.
  uint64_t byBit[2][128][2];
  uint64_t unusable[2][2];
  // The window bits (of the two words) under which byLowest, and byBit, list any class.
  uint64_t lowestBits[2][2];
  uint64_t neededBits[2][2];
  PatternMasks();
};

/// The masks of the pattern tables, built once (inline: the multiple-pattern test asks for them at every
/// candidate row).
inline const PatternMasks& SltPatternMasks() {
  static const PatternMasks masks;
  return masks;
}

}  // namespace eyet3::t3::detail
