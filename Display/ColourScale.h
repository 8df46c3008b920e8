#pragma once
/// @file ColourScale.h
/// @brief The colour scale of pixel times, and the fixed colours of the event classes.

#include <string>

namespace eyet3::display {

/// A colour of 8-bit channels.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;

  /// "#rrggbb".
  std::string Hex() const;
};

/// A perceptually even scale from dark violet (0) through teal to yellow (1); fractions outside are clamped.
Rgb TimeScaleColour(double fraction);

/// A distinct colour for each event class code, used by the histograms and the tables of the report.
Rgb ClassColour(int eventClass);

}  // namespace eyet3::display
