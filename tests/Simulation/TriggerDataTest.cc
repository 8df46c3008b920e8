// The trigger data and readout of generated events against independent reference computations.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Simulation/EventSimulator.h"
#include "Simulation/EyeCameras.h"
#include "Simulation/PixelModel.h"
#include "SimTestSupport.h"

namespace {

using eyet3::sim::test::Describe;

// Recomputes the trigger bits and pattern classes of generated events from their own data and
// demands exact agreement. One test goes from the traces to the pixel bits: it applies
// ReferenceTrigger to the pixels read out, then checks that triggered pixels and their neighbours
// are in the pixel list. The other goes from the pixel bits to the class in each column word,
// using ReferenceClass. A Sample sets the resolution, the kind and the number of events for one
// run of both tests.
struct Sample {
  unsigned resolution;
  const char* kind;
  int events;
};

// Named in test output by its fields (GoogleTest would otherwise print its bytes, padding included).
void PrintTo(const Sample& s, std::ostream* out) {
  *out << s.kind << ", resolution " << s.resolution << ", " << s.events << " events";
}

class GeneratedTriggerData : public ::testing::TestWithParam<Sample> {};

TEST_P(GeneratedTriggerData, BitsFollowTheBoxcarAndHoldOfEveryReadOutTrace) {
  const Sample s = GetParam();
  SimOptions o;
  o.seed = 31;
  o.resolution = s.resolution;
  o.eye = 2;
  EventSimulator simulator(o);
  // The reference takes pedestal and threshold from this model, so seed, eye and resolution must
  // equal the simulator's or the expected bits would belong to other pixels.
  const eyet3::sim::PixelModel model(o.seed, o.eye, o.resolution);  // the same pixels as the simulator's
  const auto& timing = model.Timing();
  TEyeEvent e;
  for (int i = 0; i < s.events; ++i) {
    simulator.Generate(static_cast<uint64_t>(i), s.kind, e);
    std::map<unsigned, std::set<unsigned>> listed;  // mirror -> linear indices in the pixel list
    const TEyePixelList* list = e.GetPixelList();
    for (unsigned k = 0; k < list->GetNumPixels(); ++k) {
      const auto p = Describe(list->GetPixel(k));
      // Columns and rows count from 1, so the index runs from 1 to 440: column 3, row 5 gives 2 *
      // 22 + 5 = 49.
      listed[p.mirror].insert((p.col - 1) * 22 + p.row);
      const TFADCData* trace = e.GetFADCData()->GetFADCData(list->GetPixel(k));
      ASSERT_NE(trace, nullptr);
      ASSERT_EQ(trace->GetTraceResolution(), s.resolution);
      ASSERT_EQ(trace->GetNFADCBins(), timing.nBins);
      const eyet3::sim::PixelNoise& noise = model.Noise(p.mirror, p.col, p.row);
      // Boxcar and hold are given in units of 100 ns. Multiplying by the factor keeps their
      // duration the same when the samples get shorter.
      const auto expected = eyet3::sim::test::ReferenceTrigger(
          eyet3::sim::test::Values(*trace), noise.pedestal, noise.threshold,
          eyet3::sim::PixelModel::kBoxcar100ns * timing.factor, eyet3::sim::PixelModel::kHold100ns * timing.factor,
          timing.BinsPerTriggerBin());
      const TMirrorPixelData* words = e.GetPixelData()->GetPixelData(p.mirror);
      ASSERT_NE(words, nullptr) << "a read-out pixel of a mirror without trigger data";
      // Comparing the clear bins along with the set ones catches extra trigger bits as well as
      // missing ones.
      for (unsigned b = 0; b < 100; ++b)
        ASSERT_EQ(words->GetPixelData(p.col, b)->IsRowTriggered(p.row), expected.test(b))
            << s.kind << " event " << i << " mirror " << p.mirror << " pixel " << p.col << "," << p.row << " bin " << b;
    }
    // Every triggered pixel is read out, together with its neighbours.
    for (unsigned m = 1; m <= 6; ++m) {
      const TMirrorPixelData* words = e.GetPixelData()->GetPixelData(m);
      if (!words) continue;
      ASSERT_NE(e.GetEventHeader()->GetRawMirrorTimeStamp(m), nullptr);
      for (unsigned c = 1; c <= 20; ++c)
        for (unsigned r = 1; r <= 22; ++r) {
          bool triggered = false;
          for (unsigned b = 0; b < 100; ++b) triggered = triggered || words->GetPixelData(c, b)->IsRowTriggered(r);
          if (!triggered) continue;
          // If no pixel of this mirror was listed, the map lookup creates an empty set and the
          // expectation fails as it should.
          EXPECT_TRUE(listed[m].count((c - 1) * 22 + r)) << "triggered pixel not read out";
          std::array<eyet3::sim::GridPixel, 6> nb;
          // The return value tells how many entries of nb are filled, and only those may be read.
          const int n = eyet3::sim::EyeCameras::Neighbours(static_cast<int>(c), static_cast<int>(r), nb);
          for (int k = 0; k < n; ++k)
            EXPECT_TRUE(listed[m].count(static_cast<unsigned>((nb[k].col - 1) * 22 + nb[k].row)))
                << "neighbour not read out";
        }
    }
  }
}

TEST_P(GeneratedTriggerData, PatternWordsAppearExactlyWhereThePatternsAre) {
  const Sample s = GetParam();
  SimOptions o;
  o.seed = 32;
  o.resolution = s.resolution;
  EventSimulator simulator(o);
  TEyeEvent e;
  int patterns = 0;
  for (int i = 0; i < s.events; ++i) {
    simulator.Generate(static_cast<uint64_t>(i), s.kind, e);
    bool anyMirror = false;
    for (unsigned m = 1; m <= 6; ++m) {
      const TMirrorPixelData* words = e.GetPixelData()->GetPixelData(m);
      if (!words) continue;
      anyMirror = true;
      bool anyPattern = false;
      for (unsigned b = 0; b < 100; ++b) {
        // Entry 0 stays unused so that rows can be indexed by the column number from 1 to 20.
        uint32_t rows[21] = {};
        // The whole camera is collected for the bin before a column is judged, because a pattern
        // that starts in column c can reach column c + 4.
        for (unsigned c = 1; c <= 20; ++c) rows[c] = words->GetPixelData(c, b)->GetPixel();
        for (unsigned c = 1; c <= 20; ++c) {
          const unsigned got = words->GetPixelData(c, b)->GetPatternClass();
          ASSERT_EQ(got, eyet3::sim::test::ReferenceClass(rows, c))
              << s.kind << " event " << i << " mirror " << m << " column " << c << " bin " << b;
          anyPattern = anyPattern || got != 0;
          patterns += got != 0;
        }
      }
      // A mirror records trigger data because a pattern was found there (an empty trigger is forced instead).
      EXPECT_EQ(anyPattern, std::string(s.kind) != "empty") << "event " << i << " mirror " << m;
    }
    // Without this an event that carries no trigger data would pass, since the loop skips mirrors
    // without words.
    EXPECT_TRUE(anyMirror) << "event " << i << " has no mirror with trigger data";
  }
  if (std::string(s.kind) != "empty") {
    EXPECT_GT(patterns, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GeneratedTriggerData,
                         ::testing::Values(Sample{0, "shower", 6}, Sample{0, "muon", 6}, Sample{0, "noise", 6},
                                           Sample{0, "empty", 6}, Sample{0, "large", 1}, Sample{1, "shower", 3},
                                           Sample{2, "close_shower", 2}, Sample{2, "horizontal_shower", 1}),
                         [](const ::testing::TestParamInfo<Sample>& tested) {
                           // The resolution is part of the name because shower occurs at two of
                           // them: shower_res0 and shower_res1.
                           return std::string(tested.param.kind) + "_res" + std::to_string(tested.param.resolution);
                         });

}  // namespace
