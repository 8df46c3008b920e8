#pragma once
/// @file RandomEvents.h
/// @brief Random events of every kind of trigger for the property test and the regression corpus.

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "support/EventBuilder.h"

namespace eyet3::test {

/// How a RandomEventMaker draws its events. Each field changes what is drawn, and some whether a draw is
/// made at all, so a profile fixes the sequence of draws: the corpus's profiles must never change (the
/// regression tables hold their events).
struct RandomEventProfile {
  /// Chance that a mirror with data has a time stamp; 1 draws nothing.
  double timeStampChance = 1.0;
  unsigned maxNoisePixels = 25;
  double markPatternsChance = 0.6;
  /// Words of a mirror whose pattern class is set to a random one.
  unsigned maxCorruptWords = 4;
  /// A burst covers 1 to 1 + this many columns, and is read out at every burstRowStep-th row.
  unsigned maxBurstExtraColumns = 2;
  unsigned burstRowStep = 3;
  double readOutChance = 0.85;
  /// Resolutions: uniform over the three, or 100 ns for seven pixels in ten.
  bool uniformResolutions = false;
  /// Trace lengths: 0 always the resolution's; else one of 1 + this many draws is too short and one too long.
  unsigned oddLengthKinds = 0;
  /// Pedestal noise from a table of normal deviates read from a random place (fast) instead of a fresh
  /// deviate per word.
  bool noiseTable = false;
  /// Pixels whose numbers name no pixel appended to the list.
  bool strayPixels = false;
  /// Without a pixel list an event keeps its FADC data, as files hold traces only with their pixels.
  bool fileSafe = true;

  /// The corpus's events that the event files can hold.
  static RandomEventProfile CorpusFileEvents();
  /// The corpus's events that only a caller of the library can make: mirrors without a time stamp,
  /// traces shorter or longer than their resolution, invalid pixel numbers.
  static RandomEventProfile CorpusMemoryEvents();
  /// The property test's events: more noise, odd traces of every kind, every resolution alike.
  static RandomEventProfile PropertyTestEvents();
};

/// Random events of every kind of trigger: noise, tracks, bursts, corrupted pattern classes, duplicate and
/// trace-less pixels, missing inputs.
class RandomEventMaker {
 public:
  RandomEventMaker(uint32_t seed, const RandomEventProfile& profile);

  /// Fills `b` with the next random event.
  void Make(EventBuilder& b) { Make(b, nullptr); }
  /// The same, and `patternClass` in one random trigger word of every mirror with data.
  void Make(EventBuilder& b, unsigned patternClass) { Make(b, &patternClass); }

  unsigned Uniform(unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(fRng); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(fRng); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(fRng); }

 private:
  struct Hit {
    unsigned mirror, col, row, bin;
  };

  void Make(EventBuilder& b, const unsigned* patternClass);
  void Fire(EventBuilder& b, unsigned m, unsigned col, unsigned row, unsigned first, unsigned last);
  void Noise(EventBuilder& b, unsigned m);
  void Track(EventBuilder& b, unsigned m);
  void Burst(EventBuilder& b, unsigned m);
  std::vector<uint16_t> Trace(unsigned resolution, unsigned firstBin);
  void ReadOut(EventBuilder& b);

  static constexpr std::size_t kGaussTable = 8191;
  std::mt19937 fRng;
  RandomEventProfile fProfile;
  std::vector<double> fGauss;  // the table of normal deviates, with noiseTable
  std::vector<Hit> fHits;
};

}  // namespace eyet3::test
