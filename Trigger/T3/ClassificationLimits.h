#pragma once
/// @file ClassificationLimits.h
/// @brief The limits of the classification, in one place: the stages compare with these, the explanations
/// report these, and EyeEventClassifier::ShowSettings prints them (docs/classes.md tells what each decides).
///
/// Each limit keeps the type its stage compares in: a float limit is compared in single precision, a
/// double limit with a quantity widened to double, an integer limit with whole numbers. Changing a type
/// changes results.

#include <cstddef>

namespace eyet3::t3 {

/// The limits, by the stage that compares with them.
struct ClassificationLimits {
  // Pixel selection.
  static constexpr int kMultiplePatternAtLeast = 4;  ///< triggered pixels in a multiple pattern's window, at least
  static constexpr int kEmptyAtMost = 3;             ///< selected pixels of an empty event, at most
  // Pulse finding.
  static constexpr double kPulseSigmas = 2.5;  ///< a pulse's peak lies above the pedestal by more noise sigmas
  // The event's class.
  static constexpr int kMuonPixels = 4;           ///< selected pixels of a muon, exactly
  static constexpr double kLargeShare = 0.15;     ///< share of selected among triggered pixels, below: large event
  static constexpr int kLongMuonSpread = 250;     ///< time spread in ns, below: long muon
  static constexpr int kNear = 199;               ///< two pulse times within this many ns are near
  static constexpr int kCloseSpread = 1000;       ///< time spread in ns, below: close shower, else shower candidate
  static constexpr float kBrightShare = 0.5f;     ///< share of pulses near the brightest one, above: muon and noise
  static constexpr int kNoLatest = 0;             ///< the latest time before any is found: still 0, no time
  static constexpr int kNoEarliest = 1000000000;  ///< the earliest time (and the brightest's) before any is found
  // The shower fits.
  static constexpr double kDetAbove = 0.1;         ///< |determinant| of a line fit, at most this: degenerate
  static constexpr double kTrackChi2 = 5.0;        ///< chi2/(n-1) of the track fit in deg^2, above: noisy
  static constexpr double kTimeChi2 = 500000.0;    ///< chi2/(n-1) of the time fit in ns^2, above: noisy
  static constexpr int kTimeFitAtLeast = 4;        ///< pixels the time fit needs, at least
  static constexpr int kRejectionStopsAtMost = 3;  ///< a rejection loop ends as noise with this many pixels or fewer
};

/// One limit as it is printed: a stable name, its value, its unit and what it decides.
struct ClassificationLimit {
  const char* name;
  double value;
  const char* unit;  ///< "" for a pure number
  const char* meaning;
};

/// Every limit, in the order the classifier meets them.
inline constexpr ClassificationLimit kClassificationLimitTable[] = {
    {"multiple_pattern_at_least", ClassificationLimits::kMultiplePatternAtLeast, "pixels",
     "a multiple pattern is tested when at least this many pixels of its window triggered"},
    {"empty_at_most", ClassificationLimits::kEmptyAtMost, "pixels",
     "an event whose mirrors select at most this many pixels is empty"},
    {"pulse_sigmas", ClassificationLimits::kPulseSigmas, "sigma",
     "a pulse's peak lies more than this many noise sigmas above the trace's pedestal"},
    {"muon_pixels", ClassificationLimits::kMuonPixels, "pixels",
     "exactly this many selected pixels that began to trigger in one bin are a muon"},
    {"large_share", ClassificationLimits::kLargeShare, "",
     "selected pixels per triggered pixel below this: a large event"},
    {"long_muon_spread", ClassificationLimits::kLongMuonSpread, "ns",
     "latest minus earliest pixel time below this: a long muon"},
    {"near", ClassificationLimits::kNear, "ns", "two pulse times at most this far apart are near"},
    {"close_spread", ClassificationLimits::kCloseSpread, "ns",
     "latest minus earliest pixel time below this: a close shower, else a shower candidate"},
    {"bright_share", ClassificationLimits::kBrightShare, "",
     "pulses near the brightest pixel's per selected pixel above this: muon and noise"},
    {"no_latest", ClassificationLimits::kNoLatest, "ns",
     "the latest time before any is found; still so, with the earliest still at no_earliest: noise"},
    {"no_earliest", ClassificationLimits::kNoEarliest, "ns",
     "the earliest time, and the brightest pixel's, before any is found"},
    {"det_above", ClassificationLimits::kDetAbove, "deg^2",
     "a line fit whose |determinant|, the spread of its abscissae, is not above this is degenerate"},
    {"track_chi2", ClassificationLimits::kTrackChi2, "deg^2",
     "track fit (azimuth against elevation) with chi2/(n-1) above this: noisy"},
    {"time_chi2", ClassificationLimits::kTimeChi2, "ns^2",
     "time fit (trigger time against elevation) with chi2/(n-1) above this: noisy"},
    {"time_fit_at_least", ClassificationLimits::kTimeFitAtLeast, "pixels",
     "the time fit needs at least this many pixels, else noise"},
    {"rejection_stops_at_most", ClassificationLimits::kRejectionStopsAtMost, "pixels",
     "a rejection loop left with at most this many pixels ends as noise"},
};

/// The entry of `name` in kClassificationLimitTable, or null.
constexpr const ClassificationLimit* FindClassificationLimit(const char* name) {
  for (const ClassificationLimit& limit : kClassificationLimitTable) {
    std::size_t i = 0;
    while (limit.name[i] != '\0' && limit.name[i] == name[i]) ++i;
    if (limit.name[i] == name[i]) return &limit;
  }
  return nullptr;
}

}  // namespace eyet3::t3
