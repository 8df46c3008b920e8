// What each kind of generated event carries: its truth, and the signature of its cause in the trigger data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "Simulation/EventSimulator.h"
#include "SimTestSupport.h"

namespace {

// First trigger bin of a pixel, -1 when it never triggered.
int FirstBin(const TMirrorPixelData& words, unsigned col, unsigned row) {
  // Bins are searched in time order, so the first hit is the earliest. Bin 0 is a valid answer,
  // which is why callers test for >= 0 and not for nonzero.
  for (unsigned b = 0; b < 100; ++b)
    if (words.GetPixelData(col, b)->IsRowTriggered(row)) return static_cast<int>(b);
  return -1;
}

// Start of the trace window on the scale of the truth's times (nanoseconds of the stamp's second).
double WindowStart(const TEyeEvent& e, unsigned mirror) {
  // The window is 100 bins of 1000 ns and ends at the mirror's time stamp. With a stamp of 500000
  // it starts at 400000, and a truth time of 452300 falls into bin 52.
  return e.GetEventHeader()->GetRawMirrorTimeStamp(mirror)->GetNanoSec() - 100000.0;
}

TEST(EventKindsTest, EveryKindWritesItsTruthAndMatchingMirrors) {
  EventSimulator simulator(SimOptions{});
  TEyeEvent e;
  for (const std::string& kind : EventSimulator::Kinds())
    for (uint64_t i = 0; i < 4; ++i) {
      ASSERT_TRUE(simulator.Generate(i, kind, e));
      EXPECT_EQ(e.GetTruthKind(), kind);
      // Generate takes an index from 0, while event numbers start at 1.
      EXPECT_EQ(e.GetEventHeader()->GetEventNo(), i + 1);
      const auto truth = nlohmann::json::parse(e.GetTruth());
      EXPECT_EQ(truth["kind"], kind);
      // Filled in rising mirror order, and the comparison below is by order as well, so the truth
      // has to list its mirrors sorted.
      std::vector<unsigned> withData;
      for (unsigned m = 1; m <= 6; ++m)
        if (e.GetPixelData()->GetPixelData(m)) withData.push_back(m);
      EXPECT_EQ(truth["mirrors"].get<std::vector<unsigned>>(), withData) << kind;
      EXPECT_FALSE(withData.empty()) << kind << " " << i;
    }
}

TEST(EventKindsTest, MuonPixelsAllStartTriggeringTogether) {
  EventSimulator simulator(SimOptions{});
  TEyeEvent e;
  for (uint64_t i = 0; i < 20; ++i) {
    simulator.Generate(i, "muon", e);
    const auto truth = nlohmann::json::parse(e.GetTruth());
    const unsigned m = truth["mirror"];
    const TMirrorPixelData* words = e.GetPixelData()->GetPixelData(m);
    ASSERT_NE(words, nullptr);
    const int hitBin = static_cast<int>((truth["t_ns"].get<double>() - WindowStart(e, m)) / 1000.0);
    std::vector<int> starts;
    for (const auto& p : truth["pixels"]) {
      // A truth pixel is a pair, column first and then row, both counted from 1 as GetPixelData
      // and IsRowTriggered take them.
      const unsigned col = p[0], row = p[1];
      // The trigger run that holds the hit (a dim pixel of the hit may stay below its threshold).
      if (hitBin + 1 > 99 || !words->GetPixelData(col, static_cast<unsigned>(hitBin + 1))->IsRowTriggered(row))
        continue;
      // Walks back from the bin after the hit to where the unbroken run begins. With the hit in
      // bin 50, bins 50 and 51 set and 49 clear, the start is 50.
      int start = hitBin + 1;
      while (start > 0 && words->GetPixelData(col, static_cast<unsigned>(start - 1))->IsRowTriggered(row)) --start;
      starts.push_back(start);
    }
    // Has to stay ahead of minmax_element: with no pixel left the iterators below would point at
    // the end and must not be read.
    ASSERT_GE(starts.size(), 4u) << "event " << i;
    const auto [lo, hi] = std::minmax_element(starts.begin(), starts.end());
    EXPECT_LE(*hi - *lo, 1) << "event " << i << ": a direct hit fires its pixels at once";
    // Truncating the hit time to a bin and the trigger's own delay can shift a start by a bin, so
    // one bin on either side is accepted.
    EXPECT_GE(*lo, hitBin - 1);
    EXPECT_LE(*hi, hitBin + 1);
  }
}

TEST(EventKindsTest, NoiseEventsArePatternsOfFourSeparateNoiseTriggers) {
  EventSimulator simulator(SimOptions{});
  TEyeEvent e;
  for (uint64_t i = 0; i < 20; ++i) {
    simulator.Generate(i, "noise", e);
    const auto truth = nlohmann::json::parse(e.GetTruth());
    const unsigned m = truth["mirror"];
    const TMirrorPixelData* words = e.GetPixelData()->GetPixelData(m);
    ASSERT_NE(words, nullptr);
    ASSERT_EQ(truth["pixels"].size(), 4u);
    // Start values outside or at the edge of the bins 0 to 99, so that the first firing time
    // replaces them.
    int lastFire = 0, firstFire = 100;
    for (const auto& t : truth["fire_ns"]) {
      const int bin = static_cast<int>((t.get<double>() - WindowStart(e, m)) / 1000.0);
      lastFire = std::max(lastFire, bin);
      firstFire = std::min(firstFire, bin);
    }
    // The four triggers, each held for 20 us, overlap: in some bin all four pixels are set and the
    // pattern's class stands in the word of its starting column.
    const unsigned startCol = truth["pixels"][0][0];
    bool together = false;
    // All four bits can be set together only from the last firing to the end of the first one's
    // hold of 20 bins. Firings in bins 40, 45, 50 and 52 give the search range 51 to 60, one bin
    // early to allow for rounding. Firings too far apart leave the range empty and the test fails.
    for (int b = std::max(0, lastFire - 1); b <= std::min(99, firstFire + 20) && !together; ++b) {
      bool all = true;
      for (const auto& p : truth["pixels"])
        all = all && words->GetPixelData(p[0], static_cast<unsigned>(b))->IsRowTriggered(p[1]);
      const unsigned cls = words->GetPixelData(startCol, static_cast<unsigned>(b))->GetPatternClass();
      // Both conditions have to hold in the same bin; the pixels in one bin and the class in
      // another would not do.
      together = all && (cls == truth["pattern"] || cls == 127u);
    }
    EXPECT_TRUE(together) << "event " << i;
  }
}

TEST(EventKindsTest, EmptyTriggersComeFromAnExternalRequestWithoutPatterns) {
  EventSimulator simulator(SimOptions{});
  TEyeEvent e;
  for (uint64_t i = 0; i < 20; ++i) {
    simulator.Generate(i, "empty", e);
    const auto truth = nlohmann::json::parse(e.GetTruth());
    const unsigned m = truth["mirror"], extBin = truth["ext_bin"];
    // At most three pixels, one fewer than the four of a noise pattern.
    EXPECT_LE(truth["pixels"].size(), 3u);
    EXPECT_EQ(truth["mirrors"].size(), 1u);
    const TMirrorPixelData* words = e.GetPixelData()->GetPixelData(m);
    ASSERT_NE(words, nullptr);
    for (unsigned c = 1; c <= 20; ++c)
      for (unsigned b = 0; b < 100; ++b) {
        EXPECT_EQ(words->GetPixelData(c, b)->GetPatternClass(), 0u);
        // The external bit is expected in the words of all 20 columns, but in a single bin; other
        // bins have to be clear.
        EXPECT_EQ(words->GetPixelData(c, b)->GetExtTrigger(), b == extBin ? 1u : 0u);
      }
  }
}

TEST(EventKindsTest, LightningFiresALargePartOfACamera) {
  EventSimulator simulator(SimOptions{});
  TEyeEvent e;
  for (uint64_t i = 0; i < 5; ++i) {
    simulator.Generate(i, "large", e);
    // The light may spread over several mirrors, so the fullest camera is judged and not the sum
    // over them.
    unsigned most = 0;
    for (unsigned m = 1; m <= 6; ++m) {
      const TMirrorPixelData* words = e.GetPixelData()->GetPixelData(m);
      // A mirror without data has a null pointer here and is passed over.
      if (!words) continue;
      unsigned fired = 0;
      // The comparison adds 1 for a pixel that triggered in any bin and 0 otherwise. A camera has
      // 20 x 22 = 440 pixels, hence the 110 asked for below.
      for (unsigned c = 1; c <= 20; ++c)
        for (unsigned r = 1; r <= 22; ++r) fired += FirstBin(*words, c, r) >= 0;
      most = std::max(most, fired);
    }
    EXPECT_GE(most, 110u) << "event " << i << ": a quarter of a camera at least";
  }
}

}  // namespace
