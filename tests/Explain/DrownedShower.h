#pragma once
/// @file DrownedShower.h
/// @brief A shower crossing a camera horizontally, and the lone triggered pixels that make it a large event.

#include "support/EventBuilder.h"

namespace eyet3::explain::test {

/// A track along row 5 of mirror 1, columns 2 to 17, one column per trigger bin: 16 selected pixels.
inline void HorizontalShower(eyet3::test::EventBuilder& b) {
  b.Time(1, 500000000u);
  for (unsigned col = 2; col <= 17; ++col) {
    const unsigned t1 = 20 + col;
    b.TriggerRun(1, col, 5, t1, t1 + 5);
    b.PixelWithTrace(1, col, 5, eyet3::test::PulseTrace(1000, 30, 10 * t1 + 2, 10 * t1 + 4, 60));
  }
  b.MarkPatterns(1);
}

/// 220 lone triggered pixels on mirrors 3 and 4 (every other column and row): counted, never selected.
inline void LonePixels(eyet3::test::EventBuilder& b) {
  for (unsigned m : {3u, 4u}) {
    b.Time(m, 500000000u);
    for (unsigned col = 1; col <= 19; col += 2)
      for (unsigned row = 1; row <= 21; row += 2) b.TriggerRun(m, col, row, 50, 51);
  }
}

}  // namespace eyet3::explain::test
