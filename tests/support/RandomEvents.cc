/*
 * Fills an EventBuilder with random mirrors, triggers, pixels and traces, all drawn from one
 * seeded generator and shaped by a profile. For each mirror chosen, Make lets Noise, Track or
 * Burst set trigger bits and note the pixels in fHits; ReadOut then turns those hits into listed
 * pixels and traces and empties the list. Since the draws share one sequence, adding, removing or
 * moving one changes what follows for the same seed.
 */
#include "support/RandomEvents.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace eyet3::test {

RandomEventProfile RandomEventProfile::CorpusFileEvents() { return RandomEventProfile{}; }

RandomEventProfile RandomEventProfile::CorpusMemoryEvents() {
  RandomEventProfile p;
  p.timeStampChance = 0.8;
  p.oddLengthKinds = 5;
  p.strayPixels = true;
  p.fileSafe = false;
  return p;
}

RandomEventProfile RandomEventProfile::PropertyTestEvents() {
  RandomEventProfile p;
  p.timeStampChance = 0.95;
  p.maxNoisePixels = 30;
  p.markPatternsChance = 0.5;
  p.maxCorruptWords = 5;
  p.maxBurstExtraColumns = 3;
  p.burstRowStep = 1;
  p.readOutChance = 0.8;
  p.uniformResolutions = true;
  p.oddLengthKinds = 9;
  p.noiseTable = true;
  p.strayPixels = true;
  p.fileSafe = false;
  return p;
}

RandomEventMaker::RandomEventMaker(uint32_t seed, const RandomEventProfile& profile) : fRng(seed), fProfile(profile) {
  // Drawn once, ahead of any event, so that Trace can reuse the values instead of drawing noise
  // for every word.
  if (fProfile.noiseTable) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    fGauss.resize(kGaussTable);
    for (double& g : fGauss) g = gauss(fRng);
  }
}

// Every draw below is made in a fixed order (where several feed one call, the last argument first, as the
// corpus was made), not left to the compiler's order of evaluation.

void RandomEventMaker::Make(EventBuilder& b, const unsigned* patternClass) {
  for (unsigned m = 1; m <= 6; ++m) {
    if (!Chance(0.4)) continue;
    b.MirrorData(m);
    // At a chance of 1 or more the left side settles it and no number is drawn for the decision,
    // which matters to the sequence.
    if (fProfile.timeStampChance >= 1.0 || Chance(fProfile.timeStampChance)) b.Time(m, Uniform(0, 999999999));
    switch (Uniform(0, 3)) {
      case 0: Noise(b, m); break;
      case 1: Track(b, m); break;
      case 2: Burst(b, m); break;
      default: break;  // trigger data without a trigger
    }
    // Comes after the trigger bits it reads and before the corrupt words, which would otherwise be
    // overwritten by the classes found.
    if (Chance(fProfile.markPatternsChance)) b.MarkPatterns(m);
    const unsigned corrupt = Uniform(0, fProfile.maxCorruptWords);
    for (unsigned i = 0; i < corrupt; ++i) {
      const unsigned pattern = Uniform(0, 127), bin = Uniform(0, 99), col = Uniform(1, 20);
      b.Pattern(m, col, bin, pattern);
    }
    // Written last, so that no corrupt word of this mirror can replace the requested class.
    if (patternClass) {
      const unsigned bin = Uniform(0, 99), col = Uniform(1, 20);
      b.Pattern(m, col, bin, *patternClass);
    }
  }
  // Precedes the removals below, because adding a pixel would bring a removed list back.
  ReadOut(b);
  if (Chance(0.03)) {
    b.NoPixelList();
    if (fProfile.fileSafe) b->CreateFADCData();
  }
  if (Chance(0.03)) b.NoFADCData();
  if (Chance(0.03)) b.NoPixelData();
}

void RandomEventMaker::Fire(EventBuilder& b, unsigned m, unsigned col, unsigned row, unsigned first, unsigned last) {
  b.TriggerRun(m, col, row, first, last);
  // Only the first bin is kept: it tells Trace where to put the pulse.
  fHits.push_back({m, col, row, first});
}

void RandomEventMaker::Noise(EventBuilder& b, unsigned m) {
  const unsigned n = Uniform(1, fProfile.maxNoisePixels);
  for (unsigned i = 0; i < n; ++i) {
    const unsigned first = Uniform(0, 99);
    const unsigned length = Uniform(0, 8), row = Uniform(1, 22), col = Uniform(1, 20);
    Fire(b, m, col, row, first, std::min(99u, first + length));
  }
}

// A straight line across the camera plane, its pixels triggering one after the other.
void RandomEventMaker::Track(EventBuilder& b, unsigned m) {
  const double angle = Real(0.0, 6.283185307179586);
  double x = Real(1.0, 20.5);
  double y = Real(0.9, 19.1);
  unsigned bin = Uniform(0, 90);
  const unsigned binsPerStep = Uniform(0, 2);
  const unsigned length = Uniform(0, 6);
  std::set<std::pair<int, int>> seen;
  for (int step = 0; step < 40; ++step, x += std::cos(angle), y += std::sin(angle)) {
    // Rows lie sqrt(3)/2 apart and odd rows are shifted by half a pixel, as in a hexagonal grid.
    // For x = 5.5 and y = 0.87, the row rounds to 1 and the column to 5.
    const int row = static_cast<int>(std::lround(y / (std::sqrt(3.0) / 2.0)));
    const int col = static_cast<int>(std::lround(x - (row % 2 != 0 ? 0.5 : 0.0)));
    if (col < 1 || col > 20 || row < 1 || row > 22) continue;
    // Steps of length 1 can round to the same pixel twice. It is noted before the draw below, so a
    // dark pixel gets no second chance.
    if (!seen.insert({col, row}).second) continue;
    if (!Chance(0.9)) continue;  // a pixel that stays dark
    Fire(b, m, static_cast<unsigned>(col), static_cast<unsigned>(row), bin, std::min(99u, bin + length));
    bin = std::min(99u, bin + binsPerStep);
  }
}

void RandomEventMaker::Burst(EventBuilder& b, unsigned m) {
  const unsigned first = Uniform(0, 97);
  const unsigned last = std::min(99u, first + Uniform(0, 3));
  const unsigned c0 = Uniform(1, 20);
  const unsigned c1 = std::min(20u, c0 + Uniform(0, fProfile.maxBurstExtraColumns));
  for (unsigned col = c0; col <= c1; ++col)
    for (unsigned bin = first; bin <= last; ++bin) {
      // Lights all 22 rows of the column at once.
      b.Trigger(m, col, bin, 0x3FFFFFu);
      b.Pattern(m, col, bin, Chance(0.5) ? 127 : Uniform(0, 127));
    }
  // The step thins out only the pixels to be read out, not the trigger bits. It must be above 0
  // for the loop to end.
  for (unsigned col = c0; col <= c1; ++col)
    for (unsigned row = 1; row <= 22; row += fProfile.burstRowStep) fHits.push_back({m, col, row, first});
}

std::vector<uint16_t> RandomEventMaker::Trace(unsigned resolution, unsigned firstBin) {
  // Each resolution step doubles the words: resolution 2 gives a factor of 4 and 4000 words.
  const unsigned factor = 1u << resolution;
  unsigned n = 1000 * factor;
  if (fProfile.oddLengthKinds > 0) {
    // With oddLengthKinds at 5, one trace in six is too short, possibly empty, and one in six too
    // long.
    const unsigned kind = Uniform(0, fProfile.oddLengthKinds);
    if (kind == 0) n = Uniform(0, n - 1);  // too short
    if (kind == 1) n += Uniform(1, 300);   // longer than its resolution says
  }
  const double sigma = Real(0.0, 8.0);
  std::vector<uint16_t> trace(n);
  if (fProfile.noiseTable) {
    // A random start in the table, wrapping at its end, gives traces different noise for a single
    // draw.
    const std::size_t offset = Uniform(0, kGaussTable - 1);
    for (std::size_t i = 0; i < n; ++i)
      trace[i] = static_cast<uint16_t>(std::clamp(100.0 + sigma * fGauss[(offset + i) % kGaussTable], 0.0, 4095.0));
  } else {
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (uint16_t& w : trace) w = static_cast<uint16_t>(std::clamp(100.0 + sigma * gauss(fRng), 0.0, 4095.0));
  }
  if (Chance(0.8)) {
    // For firstBin 20, a draw of 10 and resolution 1 this is (200 + 10) * 2 = 420, and the pulse
    // covers words 420 to 439. One that starts beyond the trace is dropped.
    const unsigned centre = (10 * firstBin + Uniform(0, 30)) * factor;
    const double height = Real(0.0, 3000.0);
    for (unsigned i = 0; i < 10 * factor && centre + i < n; ++i)
      trace[centre + i] = static_cast<uint16_t>(std::min(4095.0, trace[centre + i] + height));
  }
  // The samples stop at 4095, so bits 12 to 15 are free and the flags leave the data unchanged.
  if (Chance(0.05))
    for (uint16_t& w : trace) w = static_cast<uint16_t>(w | (Uniform(0, 15) << 12));  // flag bits above the data
  return trace;
}

void RandomEventMaker::ReadOut(EventBuilder& b) {
  for (const Hit& h : fHits) {
    if (!Chance(fProfile.readOutChance)) continue;
    // Two copies list the pixel twice; each draws for itself whether it has a trace and at which
    // resolution.
    const unsigned copies = Chance(0.1) ? 2 : 1;
    for (unsigned k = 0; k < copies; ++k) {
      if (Chance(0.15)) {
        b.Pixel(h.mirror, h.col, h.row);  // no trace
      } else {
        const unsigned resolution = fProfile.uniformResolutions ? Uniform(0, 2) : Chance(0.7) ? 0 : Uniform(1, 2);
        b.PixelWithTrace(h.mirror, h.col, h.row, Trace(resolution, h.bin), resolution);
      }
    }
  }
  if (fProfile.strayPixels) {
    const unsigned strays = Uniform(0, 3);
    for (unsigned i = 0; i < strays; ++i) {
      // The ranges reach one beyond the camera on both sides, such as row 0 or 23 and column 0 or
      // 21, so some strays name no real pixel.
      const unsigned row = Uniform(0, 23), col = Uniform(0, 21), mirror = Uniform(0, 7);
      b.Pixel(mirror, col, row);
    }
  }
  // Without this the next event would read out the hits of this one.
  fHits.clear();
}

}  // namespace eyet3::test
