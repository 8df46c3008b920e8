/*
 * Supplies the plots with their colours: a fraction becomes a blend of two neighbouring stops, and
 * an event class code becomes one fixed colour. Both give an Rgb, whose text form goes into SVG
 * attributes. No state is kept.
 */
#include "Display/ColourScale.h"

#include <cmath>
#include <cstdio>

#include "EventRecord/TEyeEventHeader.h"

namespace eyet3::display {

namespace {

// Samples of the scale at 0, 0.1, ..., 1; linear in between.
constexpr int kStops[11][3] = {
    {68, 1, 84},    {72, 36, 117},  {65, 68, 135},  {53, 95, 141},  {42, 120, 142}, {33, 145, 140},
    {34, 168, 132}, {68, 191, 112}, {122, 209, 81}, {189, 223, 38}, {253, 231, 37},
};

}  // namespace

std::string Rgb::Hex() const {
  char buffer[8];
  // Seven characters and the closing zero fill the buffer exactly, as the masks hold each channel
  // to two digits.
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", r & 0xFF, g & 0xFF, b & 0xFF);
  return buffer;
}

Rgb TimeScaleColour(double fraction) {
  if (!(fraction > 0.0)) fraction = 0.0;  // also NaN
  if (fraction > 1.0) fraction = 1.0;
  const double pos = fraction * 10.0;
  int i = static_cast<int>(pos);
  // A fraction of 1 has no stop after it, so it becomes the far end of segment 9, with f = 1. For
  // 0.25, pos is 2.5, i is 2, f is 0.5 and red is 59, midway between 65 and 53.
  if (i >= 10) i = 9;
  const double f = pos - i;
  const auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  return {mix(kStops[i][0], kStops[i + 1][0]), mix(kStops[i][1], kStops[i + 1][1]),
          mix(kStops[i][2], kStops[i + 1][2])};
}

Rgb ClassColour(int eventClass) {
  switch (eventClass) {
    case TEyeEventHeader::kLargeEvent: return {140, 86, 75};
    case TEyeEventHeader::kEmpty: return {127, 127, 127};
    case TEyeEventHeader::kIsMuon: return {31, 119, 180};
    case TEyeEventHeader::kLongMuon: return {23, 190, 207};
    case TEyeEventHeader::kCloseShower: return {255, 127, 14};
    case TEyeEventHeader::kNoise: return {188, 189, 34};
    case TEyeEventHeader::kMuonAndNoise: return {148, 103, 189};
    case TEyeEventHeader::kShowerCandidate: return {214, 39, 40};
    case TEyeEventHeader::kHorizontalShower: return {44, 160, 44};
    default: return {50, 50, 50};  // unclassified and codes the classifier does not give
  }
}

}  // namespace eyet3::display
