/// @file RejectedPixelsTest.cc
/// @brief The copies of the pixels the track and time rejection remove, kept for the event display.

#include <gtest/gtest.h>

#include <vector>

#include "ClassifierTestAccess.h"
#include "support/EventBuilder.h"
#include "Kestrel/Fd.h"

using A = EyeEventClassifierTestAccess;
using H = TEyeEventHeader;

namespace {

// Azimuth 40 + 0.5 el and time 3,000,000 - 2000 el at elevations 2, 4, ..., 16.
std::vector<PixelSpec> OnLines() {
  std::vector<PixelSpec> p;
  for (int i = 1; i <= 8; ++i) {
    const float el = 2.0f * static_cast<float>(i);
    p.push_back({el, 40.0f + 0.5f * el, 3000000 - 2000 * static_cast<int>(el)});
  }
  return p;
}

// Load() numbers record i by its column and row.
int Id(const T3PixelSel& p) { return (p.GetCol() - 1) * 22 + p.GetRow() - 1; }

void ClassifyEmptyEvent() {
  eyet3::test::LogCapture quiet;
  eyet3::test::EventBuilder empty;
  A::Classifier().DoClassification(&empty.Event());
}

TEST(RejectedPixels, CopiesOfTheRemovedPixelsInRemovalOrderUntilTheNextEvent) {
  struct Case {
    const char* name;
    int azimuthOutlier;  // -1: none
    int timeOutlier;
    std::vector<int> removed;
  };
  const std::vector<Case> cases = {
      {"no outlier", -1, -1, {}},
      {"azimuth outlier: the track rejection", 2, -1, {2}},
      {"time outlier: the time rejection", -1, 5, {5}},
      {"both: track first, then time", 6, 1, {6, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassifyEmptyEvent();
    ASSERT_TRUE(A::Classifier().GetRejectedPixels().empty());
    std::vector<PixelSpec> pixels = OnLines();
    if (c.azimuthOutlier >= 0) pixels[static_cast<std::size_t>(c.azimuthOutlier)].azimuth += 20.0f;
    if (c.timeOutlier >= 0) pixels[static_cast<std::size_t>(c.timeOutlier)].t1 += 60000;
    A::Load(pixels, H::kShowerCandidate);
    A::ProcessShower();
    EXPECT_EQ(A::EventClass(), H::kShowerCandidate);

    const std::vector<T3PixelSel>& removed = A::Classifier().GetRejectedPixels();
    ASSERT_EQ(removed.size(), c.removed.size());
    for (std::size_t i = 0; i < removed.size(); ++i) {
      const PixelSpec& spec = pixels[static_cast<std::size_t>(c.removed[i])];
      EXPECT_EQ(Id(removed[i]), c.removed[i]);
      EXPECT_EQ(removed[i].GetAzimuth(), spec.azimuth);
      EXPECT_EQ(removed[i].GetT1(), spec.t1);
    }
    for (int id : A::Survivors())
      for (int gone : c.removed) EXPECT_NE(id, gone);
  }
  // The next event starts with none, and the room reserved once stays.
  const std::vector<T3PixelSel>& removed = A::Classifier().GetRejectedPixels();
  ClassifyEmptyEvent();
  EXPECT_TRUE(removed.empty());
  EXPECT_GE(removed.capacity(), Kestrel::Fd::kMaxPixelNo);
}

}  // namespace
