/// @file RandomEventsTest.cc
/// @brief Thousands of random events through the classifier: each is counted once and nothing breaks.
///
/// Meant to run under the address and undefined-behaviour sanitizers as well: random trigger
/// words with every pattern class, tracks whose patterns the trigger recognises, traces of every
/// resolution (some too short or too long), pixel lists with duplicates, pixels without traces,
/// invalid pixel numbers and missing inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EventBuilder.h"
#include "EyeEventClassifier.h"

using eyet3::test::EventBuilder;

namespace {

constexpr int kEvents = 3000;
constexpr double kTwoPi = 6.283185307179586;

/// The counters of the statistics table by their label; empty while no event was counted.
std::map<std::string, int> ReadStatistics(EyeEventClassifier& classifier) {
  std::FILE* f = std::tmpfile();
  if (!f) return {};
  classifier.PrintStatistics(f);
  std::rewind(f);
  std::map<std::string, int> counts;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, f)) {
    // "*   <label>   <count>   *": a label of letters and blanks, then a whole number.
    char label[64];
    int count = 0;
    if (std::sscanf(buffer, "* %63[A-Za-z ] %d", label, &count) != 2) continue;
    std::string name(label);
    name.erase(name.find_last_not_of(' ') + 1);
    counts[name] = count;
  }
  std::fclose(f);
  return counts;
}

class RandomEventMaker {
 public:
  explicit RandomEventMaker(uint32_t seed) : fRng(seed) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (double& g : fGauss) g = gauss(fRng);
  }

  /// Fills `b` with a random event; `forcedClass` appears in one trigger word of every event with trigger data.
  void Make(EventBuilder& b, unsigned forcedClass) {
    for (unsigned m = 1; m <= 6; ++m) {
      if (!Chance(0.4)) continue;
      b.MirrorData(m);
      if (Chance(0.95)) b.Time(m, Uniform(0, 999999999));
      switch (Uniform(0, 3)) {
        case 0: Noise(b, m); break;
        case 1: Track(b, m); break;
        case 2: Burst(b, m); break;
        default: break;  // data without any trigger
      }
      if (Chance(0.5)) b.MarkPatterns(m);
      const unsigned corrupt = Uniform(0, 5);
      // Draws in a fixed order (the last argument first), the same events whatever the compiler.
      for (unsigned i = 0; i < corrupt; ++i) {
        const unsigned pattern = Uniform(0, 127), bin = Uniform(0, 99), col = Uniform(1, 20);
        b.Pattern(m, col, bin, pattern);
      }
      const unsigned bin = Uniform(0, 99), col = Uniform(1, 20);
      b.Pattern(m, col, bin, forcedClass);
    }
    ReadOutPixels(b);
    if (Chance(0.03)) b.NoPixelList();
    if (Chance(0.03)) b.NoFADCData();
    if (Chance(0.03)) b.NoPixelData();
  }

  unsigned Uniform(unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(fRng); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(fRng); }

 private:
  struct Hit {
    unsigned mirror, col, row, bin;
  };

  void Fire(EventBuilder& b, unsigned m, unsigned col, unsigned row, unsigned first, unsigned last) {
    b.TriggerRun(m, col, row, first, last);
    fHits.push_back({m, col, row, first});
  }

  void Noise(EventBuilder& b, unsigned m) {
    const unsigned n = Uniform(1, 30);
    for (unsigned i = 0; i < n; ++i) {
      const unsigned first = Uniform(0, 99);
      const unsigned length = Uniform(0, 8), row = Uniform(1, 22), col = Uniform(1, 20);  // fixed order
      Fire(b, m, col, row, first, std::min(99u, first + length));
    }
  }

  // A straight line across the camera plane, its pixels triggering one after the other.
  void Track(EventBuilder& b, unsigned m) {
    const double angle = std::uniform_real_distribution<double>(0.0, kTwoPi)(fRng);
    double x = std::uniform_real_distribution<double>(1.0, 20.5)(fRng);
    double y = std::uniform_real_distribution<double>(0.9, 19.1)(fRng);
    unsigned bin = Uniform(0, 90);
    const unsigned binsPerStep = Uniform(0, 2);
    const unsigned length = Uniform(0, 6);
    std::set<std::pair<int, int>> seen;
    for (int step = 0; step < 40; ++step, x += std::cos(angle), y += std::sin(angle)) {
      const int row = static_cast<int>(std::lround(y / (std::sqrt(3.0) / 2.0)));
      const int col = static_cast<int>(std::lround(x - (row % 2 != 0 ? 0.5 : 0.0)));
      if (col < 1 || col > 20 || row < 1 || row > 22) continue;
      if (!seen.insert({col, row}).second) continue;
      if (!Chance(0.9)) continue;  // a pixel that stays dark
      Fire(b, m, static_cast<unsigned>(col), static_cast<unsigned>(row), bin, std::min(99u, bin + length));
      bin = std::min(99u, bin + binsPerStep);
    }
  }

  void Burst(EventBuilder& b, unsigned m) {
    const unsigned first = Uniform(0, 97);
    const unsigned last = std::min(99u, first + Uniform(0, 3));
    const unsigned c0 = Uniform(1, 20);
    const unsigned c1 = std::min(20u, c0 + Uniform(0, 3));
    for (unsigned col = c0; col <= c1; ++col)
      for (unsigned bin = first; bin <= last; ++bin) {
        b.Trigger(m, col, bin, 0x3FFFFFu);
        b.Pattern(m, col, bin, Chance(0.5) ? 127 : Uniform(0, 127));
      }
    for (unsigned col = c0; col <= c1; ++col)
      for (unsigned row = 1; row <= 22; ++row) fHits.push_back({m, col, row, first});
  }

  std::vector<uint16_t> RandomTrace(unsigned resolution, unsigned firstBin) {
    const unsigned factor = 1u << resolution;
    unsigned n = 1000 * factor;
    const unsigned kind = Uniform(0, 9);
    if (kind == 0) n = Uniform(0, n - 1);  // too short
    if (kind == 1) n += Uniform(1, 300);   // longer than its resolution says
    // Pedestal noise from a table of normal deviates, read from a random place.
    const double sigma = std::uniform_real_distribution<double>(0.0, 8.0)(fRng);
    const std::size_t offset = Uniform(0, kGaussTable - 1);
    std::vector<uint16_t> trace(n);
    for (std::size_t i = 0; i < n; ++i)
      trace[i] = static_cast<uint16_t>(std::clamp(100.0 + sigma * fGauss[(offset + i) % kGaussTable], 0.0, 4095.0));
    if (Chance(0.8)) {
      const unsigned centre = (10 * firstBin + Uniform(0, 30)) * factor;
      const double height = std::uniform_real_distribution<double>(0.0, 3000.0)(fRng);
      for (unsigned i = 0; i < 10 * factor && centre + i < n; ++i)
        trace[centre + i] = static_cast<uint16_t>(std::min(4095.0, trace[centre + i] + height));
    }
    if (Chance(0.05))
      for (uint16_t& w : trace) w = static_cast<uint16_t>(w | (Uniform(0, 15) << 12));  // flag bits above the data
    return trace;
  }

  void ReadOutPixels(EventBuilder& b) {
    for (const Hit& h : fHits) {
      if (!Chance(0.8)) continue;
      const unsigned copies = Chance(0.1) ? 2 : 1;
      for (unsigned k = 0; k < copies; ++k) {
        if (Chance(0.15))
          b.Pixel(h.mirror, h.col, h.row);  // no trace
        else {
          const unsigned resolution = Uniform(0, 2);
          b.PixelWithTrace(h.mirror, h.col, h.row, RandomTrace(resolution, h.bin), resolution);
        }
      }
    }
    const unsigned strays = Uniform(0, 3);
    for (unsigned i = 0; i < strays; ++i) {
      const unsigned row = Uniform(0, 23), col = Uniform(0, 21), mirror = Uniform(0, 7);  // fixed order
      b.Pixel(mirror, col, row);
    }
    fHits.clear();
  }

  static constexpr std::size_t kGaussTable = 8191;
  std::mt19937 fRng;
  std::array<double, kGaussTable> fGauss;
  std::vector<Hit> fHits;
};

TEST(RandomEvents, EveryEventIsCountedExactlyOnce) {
  EyeEventClassifier& classifier = Kestrel::Singleton<EyeEventClassifier>::GetInstance();
  eyet3::test::LogCapture log;
  std::ostringstream err;
  std::streambuf* const cerr = std::cerr.rdbuf(err.rdbuf());

  RandomEventMaker maker(20261222u);
  std::map<std::string, int> before = ReadStatistics(classifier);
  std::set<int> classesSeen;
  for (int n = 0; n < kEvents; ++n) {
    const unsigned eye = maker.Uniform(1, 5), eventNo = maker.Uniform(0, 5000);  // fixed order
    EventBuilder b(eventNo, eye);
    maker.Make(b, static_cast<unsigned>(n % 128));
    classifier.SetPrintLevel(maker.Uniform(0, 2));
    classifier.DoClassification(&b.Event());
    classesSeen.insert(classifier.GetEventClass());

    const std::map<std::string, int> after = ReadStatistics(classifier);
    ASSERT_EQ(after.at("Total"), (before.empty() ? 0 : before.at("Total")) + 1) << "event " << n;
    int changed = 0;
    for (const auto& [label, count] : after)
      if (label != "Total") {
        const int was = before.empty() ? 0 : before.at(label);
        ASSERT_GE(count, was) << label;
        changed += count - was;
      }
    ASSERT_EQ(changed, 1) << "event " << n;
    before = after;
    log.ClearText();
    err.str("");
  }
  std::cerr.rdbuf(cerr);
  // The events reach the shower processing and the other classes, not just the early exits.
  EXPECT_GE(classesSeen.size(), 6u) << testing::PrintToString(classesSeen);
  EXPECT_TRUE(classesSeen.count(TEyeEventHeader::kShowerCandidate) || classesSeen.count(TEyeEventHeader::kCloseShower));
}

}  // namespace
