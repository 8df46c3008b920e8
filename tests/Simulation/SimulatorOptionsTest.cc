// Options, mixes and the reproducibility of generated samples.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "Simulation/EventSimulator.h"
#include "SimTestSupport.h"

namespace {

// Checks how the simulator takes its settings and whether its output can be repeated. The first
// tests turn mix text into weights and back, and feed ParseMix, CheckOptions and the constructor
// with input they must refuse. The later ones generate events and compare them as the byte strings
// made by Serialise, so a difference in a stamp, trigger word, trace or truth text shows. An event
// has to depend on seed, index and kind, not on what was generated before it.
TEST(SimulatorOptionsTest, ParseMixAcceptsWeightsAndBareKinds) {
  struct Case {
    const char* text;
    SimMix expected;
  };
  const Case cases[] = {
      {"shower=3,muon=1", {{"shower", 3.0}, {"muon", 1.0}}},
      {" noise = 0.5 , large", {{"noise", 0.5}, {"large", 1.0}}},
      {"empty=0,muon=2", {{"empty", 0.0}, {"muon", 2.0}}},
      {"horizontal_shower=1e-3", {{"horizontal_shower", 0.001}}},
  };
  for (const auto& c : cases) {
    SimMix mix;
    std::string error;
    ASSERT_TRUE(EventSimulator::ParseMix(c.text, mix, error)) << c.text << ": " << error;
    EXPECT_EQ(mix, c.expected) << c.text;
    SimMix again;
    // Weights of zero and 0.001 have to survive the way through text as well.
    ASSERT_TRUE(EventSimulator::ParseMix(EventSimulator::FormatMix(mix), again, error));
    EXPECT_EQ(again, mix);
  }
}

TEST(SimulatorOptionsTest, ParseMixRefusesBadTextAndLeavesTheMixAlone) {
  // The text "empty=0" is refused because no kind is left with weight, while "empty=0,muon=2" is
  // accepted in the test above.
  const char* bad[] = {
      "",          "   ",        "shower=",    "shower=x",      "shower=-1", "showers=1",   "shower,,muon",
      "shower=1,", "shower=nan", "shower=inf", "muon=1,muon=2", "empty=0",   "shower=1e999"};
  for (const char* text : bad) {
    // The mix starts with a valid entry, so a parser that stores entries before it meets the error
    // is caught.
    SimMix mix = {{"muon", 1.0}};
    std::string error;
    EXPECT_FALSE(EventSimulator::ParseMix(text, mix, error)) << "'" << text << "'";
    EXPECT_FALSE(error.empty()) << "'" << text << "'";
    EXPECT_EQ(mix, (SimMix{{"muon", 1.0}}));
  }
}

TEST(SimulatorOptionsTest, BadOptionsAreRefused) {
  struct Case {
    SimOptions options;
    const char* what;
  };
  SimOptions base;
  std::vector<Case> cases;
  // A case copies the valid base and then spoils one field, so the refusal can only come from that
  // field. The check of base at the end of the test proves the starting point valid.
  cases.push_back({base, "resolution 3"});
  cases.back().options.resolution = 3;
  cases.push_back({base, "eye 0"});
  cases.back().options.eye = 0;
  cases.push_back({base, "eye 6"});
  cases.back().options.eye = 6;
  cases.push_back({base, "unknown kind"});
  cases.back().options.mix = {{"meteor", 1.0}};
  cases.push_back({base, "zero weights"});
  cases.back().options.mix = {{"muon", 0.0}};
  cases.push_back({base, "negative weight"});
  cases.back().options.mix = {{"muon", -1.0}, {"shower", 2.0}};
  // In order: reversed limits, a lower limit of zero, a negative one, not a number, and infinity.
  // Both the energy and the distance range must refuse them.
  const SimRange badRanges[] = {{19.0, 18.0}, {0.0, 1.0}, {-1.0, 2.0}, {1.0, std::nan("")}, {1.0, HUGE_VAL}};
  for (const SimRange& range : badRanges) {
    cases.push_back({base, "energy range"});
    cases.back().options.lgEnergy = range;
    cases.push_back({base, "distance range"});
    cases.back().options.rpKm = range;
  }
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(EventSimulator::CheckOptions(c.options, error)) << c.what;
    EXPECT_THROW(EventSimulator{c.options}, std::invalid_argument) << c.what;
  }
  std::string error;
  EXPECT_TRUE(EventSimulator::CheckOptions(base, error)) << error;
}

TEST(SimulatorOptionsTest, TheMixPicksOnlyKindsWithWeight) {
  SimOptions o;
  o.mix = {{"shower", 0.0}, {"muon", 1.0}, {"empty", 1.0}, {"large", 0.0}};
  EventSimulator simulator(o);
  TEyeEvent e;
  int muons = 0;
  for (uint64_t i = 0; i < 200; ++i) {
    simulator.Generate(i, e);
    ASSERT_TRUE(e.GetTruthKind() == "muon" || e.GetTruthKind() == "empty") << e.GetTruthKind();
    muons += e.GetTruthKind() == "muon";
  }
  // Two kinds of equal weight give about 100 muons in 200 events with a standard deviation near 7,
  // so the limits lie about four deviations out.
  EXPECT_GT(muons, 70);
  EXPECT_LT(muons, 130);
  EXPECT_FALSE(simulator.Generate(0, "meteor", e));
  EXPECT_TRUE(e.GetTruth().empty());
}

TEST(SimulatorOptionsTest, TheDefaultMixNamesEveryKind) {
  const SimMix& mix = EventSimulator::DefaultMix();
  ASSERT_EQ(mix.size(), EventSimulator::Kinds().size());
  for (std::size_t k = 0; k < mix.size(); ++k) {
    EXPECT_EQ(mix[k].first, EventSimulator::Kinds()[k]);
    EXPECT_GT(mix[k].second, 0.0);
  }
  EXPECT_EQ(EventSimulator(SimOptions{}).GetOptions().mix, mix);
}

TEST(SimulatorReproducibilityTest, TheSameSeedGivesTheSameBytesInAnyOrder) {
  // The step of 2 tests resolutions 0 and 2 only, with fewer events at the finer one.
  for (unsigned res = 0; res <= 2; res += 2) {
    SimOptions o;
    o.seed = 99;
    o.resolution = res;
    EventSimulator a(o), b(o);
    const int n = res == 0 ? 24 : 6;
    std::vector<std::string> forward;
    TEyeEvent e;
    for (int i = 0; i < n; ++i) {
      a.Generate(static_cast<uint64_t>(i), e);
      forward.push_back(eyet3::sim::test::Serialise(e));
    }
    // A second simulator, the events in reverse order and the same event object reused.
    for (int i = n - 1; i >= 0; --i) {
      b.Generate(static_cast<uint64_t>(i), e);
      EXPECT_EQ(eyet3::sim::test::Serialise(e), forward[static_cast<std::size_t>(i)])
          << "event " << i << " res " << res;
    }
    // The mix's choice gives the same event as asking for its kind directly.
    for (int i = 0; i < n; ++i) {
      a.Generate(static_cast<uint64_t>(i), e);
      const std::string kind = e.GetTruthKind();
      // A fresh object is compared with bytes that came from a reused one, so data left over from
      // an earlier event would show here too.
      TEyeEvent direct;
      b.Generate(static_cast<uint64_t>(i), kind, direct);
      EXPECT_EQ(eyet3::sim::test::Serialise(direct), forward[static_cast<std::size_t>(i)]);
    }
  }
}

TEST(SimulatorReproducibilityTest, OtherSeedsAndIndicesGiveOtherEvents) {
  SimOptions o;
  o.seed = 1;
  EventSimulator a(o);
  o.seed = 2;
  EventSimulator b(o);
  TEyeEvent e1, e2;
  // Each comparison changes one thing against e1: first the seed at index 5, then the index at
  // seed 1.
  a.Generate(5, "shower", e1);
  b.Generate(5, "shower", e2);
  EXPECT_NE(eyet3::sim::test::Serialise(e1), eyet3::sim::test::Serialise(e2));
  a.Generate(6, "shower", e2);
  EXPECT_NE(eyet3::sim::test::Serialise(e1), eyet3::sim::test::Serialise(e2));
}

}  // namespace
