/*
 * Picks round tick spacings, lists the ticks and formats their labels. A caller takes a step from
 * the span, then passes that same step for both positions and labels, so the labels along an axis
 * share their number of decimals.
 */
#include "Display/PlotAxes.h"

#include <cmath>
#include <cstdio>

namespace eyet3::display {

double NiceStep(double span, int ticks) {
  if (!(span > 0.0) || !std::isfinite(span) || ticks < 1) return 1.0;
  const double raw = span / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / power;
  // A span of 70 in 6 parts gives 11.67, which is 1.167 times 10, so the step is 10.
  const double nice = m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0;
  return nice * power;
}

std::vector<double> TickValues(double lo, double hi, double step) {
  std::vector<double> out;
  if (!(step > 0.0) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return out;
  // The small slack keeps a tick whose bound rounding moved just past a multiple. Ticks are
  // computed as k * step, not summed, so errors do not build up.
  const double first = std::ceil(lo / step - 1e-9);
  for (double k = first; k * step <= hi + step * 1e-9 && out.size() < 1000; k += 1.0) {
    const double v = k * step;
    out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  }
  return out;
}

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "\xE2\x88\x92inf";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
  // No "-0.00": a value that rounds to zero has no sign.
  bool zero = true;
  for (const char* c = buffer; *c; ++c)
    if (*c >= '1' && *c <= '9') zero = false;
  std::string s = buffer;
  if (value < 0 && !zero) s = "\xE2\x88\x92" + s;  // U+2212 MINUS SIGN
  return s;
}

std::string TickLabel(double value, double step) {
  int decimals = 0;
  if (step > 0.0 && std::isfinite(step))
    while (decimals < 6 &&
           std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
      ++decimals;
  return FormatFixed(value, decimals);
}

}  // namespace eyet3::display
