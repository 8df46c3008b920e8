/*
 * Renders a snapshot of a run's counts and rates as Prometheus text, appended to one string a
 * family at a time. Family writes the two header lines, and the samples follow with labels from
 * Labels and numbers from Value or Stamp. The format wants the lines of a family together, so the
 * series are walked again for each family. A series with mirror 0 goes to the per-class families,
 * one above 0 to the per-mirror families.
 */
#include "t3/Follow/MetricsText.h"

#include <cstdio>

#include "Explain/ClassNames.h"

namespace eyet3::tool {

namespace {

/// A rate as the format writes it, to nine digits.
std::string Value(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

/// A time stamp in seconds, to the nanosecond.
std::string Stamp(double seconds) {
  // Fixed notation, because nine significant digits would turn 1400000000.5 into 1.4e+09.
  char text[40];
  std::snprintf(text, sizeof text, "%.9f", seconds);
  return text;
}

// Counters keep every digit; the overload for double would round 1234567891 to 1.23456789e+09.
std::string Value(uint64_t value) { return std::to_string(value); }

// `help` goes in unescaped, so it must hold no line break or backslash.
void Family(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// Returned without braces, so that the rates can add their clock and window. The values need no
// escaping: they are numbers or the output of ClassLabel. The code tells apart classes whose words
// give the same label.
std::string Labels(const RateSeries& series) {
  std::string labels = "class=\"" + ClassLabel(series.fClass) + "\",code=\"" + std::to_string(series.fClass) + "\"";
  if (series.fMirror > 0) labels += ",mirror=\"" + std::to_string(series.fMirror) + "\"";
  return labels;
}

}  // namespace

// Characters are replaced one for one and runs are not joined: "A-b" would become "__b", as
// capitals are replaced too.
std::string ClassLabel(int eventClass) {
  std::string label = explain::ClassWords(eventClass);
  for (char& c : label)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  return label;
}

std::string MetricsText(const RateSnapshot& snapshot) {
  std::string out;
  Family(out, "t3_events_classified_total", "counter", "Events classified, by class.");
  for (const RateSeries& s : snapshot.fSeries)
    if (s.fMirror == 0) out += "t3_events_classified_total{" + Labels(s) + "} " + Value(s.fTotal) + "\n";
  Family(out, "t3_mirror_events_classified_total", "counter",
         "Events classified, by class and mirror: an event counts on each mirror with a time stamp in it.");
  for (const RateSeries& s : snapshot.fSeries)
    if (s.fMirror > 0) out += "t3_mirror_events_classified_total{" + Labels(s) + "} " + Value(s.fTotal) + "\n";
  for (const bool byMirror : {false, true}) {
    const char* name = byMirror ? "t3_mirror_event_rate" : "t3_event_rate";
    Family(out, name, "gauge",
           byMirror ? "Events per second classified, by class and mirror, over a sliding window of a clock."
                    : "Events per second classified, by class, over a sliding window of a clock.");
    for (const RateSeries& s : snapshot.fSeries) {
      if ((s.fMirror > 0) != byMirror) continue;
      for (std::size_t clock = 0; clock < kRateClocks; ++clock) {
        // Until an event has brought a time stamp, the GPS clock's samples are left out rather
        // than written as zero.
        if (clock == kGpsClock && !snapshot.fHasStamp) continue;
        for (std::size_t w = 0; w < kRateWindows; ++w)
          out += std::string(name) + "{" + Labels(s) + ",clock=\"" + ClockName(static_cast<RateClock>(clock)) +
                 "\",window=\"" + WindowName(static_cast<RateWindow>(w)) + "\"} " + Value(s.fRates[clock][w]) + "\n";
      }
    }
  }
  const ReadProgress& read = snapshot.fProgress;
  Family(out, "t3_events_read_total", "counter", "Valid events read from the inputs.");
  out += "t3_events_read_total " + Value(read.fRead) + "\n";
  Family(out, "t3_events_damaged_total", "counter", "Damaged events reported.");
  out += "t3_events_damaged_total " + Value(read.fDamaged) + "\n";
  Family(out, "t3_events_skipped_total", "counter", "Damaged events skipped.");
  out += "t3_events_skipped_total " + Value(read.fSkipped) + "\n";
  if (snapshot.fHasStamp) {
    Family(out, "t3_last_event_gps_seconds", "gauge", "GPS time stamp of the last event classified that had one.");
    out += "t3_last_event_gps_seconds " + Stamp(snapshot.fLastStamp) + "\n";
  }
  // An unknown lag leaves out the whole family, headers included, so it cannot be read as a lag of
  // 0.
  if (read.fLagKnown) {
    Family(out, "t3_input_lag_bytes", "gauge", "Bytes of the input being read that are not read yet.");
    out += "t3_input_lag_bytes " + Value(read.fLagBytes) + "\n";
  }
  Family(out, "t3_run_seconds", "gauge", "Wall time since the run began.");
  out += "t3_run_seconds " + Value(snapshot.fRunSeconds) + "\n";
  return out;
}

}  // namespace eyet3::tool
