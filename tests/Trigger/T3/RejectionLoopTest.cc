/// @file RejectionLoopTest.cc
/// @brief The track and time rejection loops must end exactly as the loop written out on the list does:
/// the same pixels removed in the same order, the same lines and the same class.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ClassifierTestAccess.h"

using A = EyeEventClassifierTestAccess;
using H = TEyeEventHeader;

namespace {

int Id(const T3PixelSel& p) { return (p.GetCol() - 1) * 22 + p.GetRow() - 1; }

struct Outcome {
  H::EEventClass eventClass = H::kUnClassified;
  float line0 = 0.0f, slope = 0.0f;
  std::vector<int> survivors, removed;
};

// The loop as it reads: rank every pixel against the stored line in single precision, delete the first of
// the largest squared residual from the list, refit from the list, until the refit is accepted.
Outcome ReferenceLoop(bool timeLine) {
  Outcome out;
  for (;;) {
    A::EventClass() = H::kShowerCandidate;
    T3PixelList& list = A::List();
    if (list.GetT3Pixels() <= 3) {
      A::EventClass() = H::kNoise;
      break;
    }
    const float a = timeLine ? A::Time0() : A::Azimuth0();
    const float b = timeLine ? A::TimeSlope() : A::AzimuthSlope();
    float maxdelta2 = 0.0f;
    int imaxdelta2 = -1;
    for (int i = 0; i < list.GetT3Pixels(); ++i) {
      const T3PixelSel* p = list.GetPixel(static_cast<unsigned>(i));
      const float y = timeLine ? static_cast<float>(p->GetT1()) : p->GetAzimuth();
      const float product = p->GetElevation() * b;
      const float line = product + a;
      const float delta = y - line;
      const float delta2 = delta * delta;
      if (delta2 > maxdelta2) maxdelta2 = delta2, imaxdelta2 = i;
    }
    if (imaxdelta2 < 0) break;
    out.removed.push_back(Id(*list.GetPixel(static_cast<unsigned>(imaxdelta2))));
    list.DeleteT3Pixel(static_cast<unsigned>(imaxdelta2));
    if (timeLine)
      A::FitTime();
    else
      A::FitTrack();
    if (A::EventClass() == H::kShowerCandidate) break;
  }
  return out;
}

Outcome Finish(Outcome out, bool timeLine) {
  out.eventClass = A::EventClass();
  out.line0 = timeLine ? A::Time0() : A::Azimuth0();
  out.slope = timeLine ? A::TimeSlope() : A::AzimuthSlope();
  out.survivors = A::Survivors();
  return out;
}

// Runs the first fit and, when it is judged noisy, the rejection loop, once through the classifier and once
// through the reference loop, from the same list.
void ExpectSameLoop(const std::vector<PixelSpec>& pixels, bool timeLine, const char* name, int trial) {
  Outcome got, want;
  for (int pass = 0; pass < 2; ++pass) {
    A::Load(pixels, H::kShowerCandidate);
    A::Azimuth0() = A::AzimuthSlope() = A::Time0() = A::TimeSlope() = 0.0f;
    timeLine ? A::FitTime() : A::FitTrack();
    if (A::EventClass() != H::kNoise) return;  // no rejection to compare
    if (pass == 0) {
      const std::vector<T3PixelSel>& rejected = A::Classifier().GetRejectedPixels();  // kept over the whole event
      const std::size_t before = rejected.size();
      timeLine ? A::PixelTimeReject() : A::PixelTrackReject();
      Outcome o;
      for (std::size_t i = before; i < rejected.size(); ++i) o.removed.push_back(Id(rejected[i]));
      got = Finish(o, timeLine);
    } else {
      want = Finish(ReferenceLoop(timeLine), timeLine);
    }
  }
  SCOPED_TRACE(testing::Message() << name << ", trial " << trial << ", " << pixels.size() << " pixels");
  EXPECT_EQ(got.eventClass, want.eventClass);
  EXPECT_EQ(got.line0, want.line0);
  EXPECT_EQ(got.slope, want.slope);
  EXPECT_EQ(got.removed, want.removed);
  EXPECT_EQ(got.survivors, want.survivors);
}

TEST(RejectionLoops, EndAsTheLoopOnTheListDoes) {
  struct Shape {
    const char* name;
    float azimuthSpread;    // noise about the track, degrees
    int timeSpread;         // noise about the time line, ns
    int outlierEvery;       // one pixel in so many far off (0: none)
    bool coarse;            // values on a coarse grid: many equal residuals
    bool tinyTerm = false;  // one value far below the others: sums that removals cannot keep exact
  };
  const std::vector<Shape> shapes = {
      {"a track with a few outliers", 0.5f, 300, 7, false},
      {"noise across the camera", 60.0f, 400000, 0, false},
      {"a track lost in noise", 2.0f, 20000, 2, false},
      {"coarse values, many ties", 4.0f, 5000, 3, true},
      {"sums that cannot be kept exact", 2.0f, 20000, 3, false, true},
  };
  std::mt19937 rng(41);
  for (const Shape& shape : shapes) {
    for (int trial = 0; trial < 25; ++trial) {
      const int n = 4 + static_cast<int>(rng() % 400);
      std::uniform_real_distribution<float> elevation(1.0f, 30.0f), unit(-1.0f, 1.0f);
      const float a0 = 30.0f * unit(rng), b0 = unit(rng);
      const int base = 100000 + static_cast<int>(rng() % 900000000u);
      const int timeSlope = static_cast<int>(rng() % 8000) - 4000;
      std::vector<PixelSpec> pixels;
      for (int i = 0; i < n; ++i) {
        float el = elevation(rng);
        float az = a0 + b0 * el + shape.azimuthSpread * unit(rng);
        int t1 = base + timeSlope * static_cast<int>(el) +
                 static_cast<int>(static_cast<float>(shape.timeSpread) * unit(rng));
        if (shape.outlierEvery > 0 && rng() % static_cast<unsigned>(shape.outlierEvery) == 0) {
          az += 40.0f * unit(rng);
          t1 += static_cast<int>(2.0e6f * unit(rng));
        }
        if (rng() % 25 == 0) t1 = -static_cast<int>(rng() % 1000);  // a time the time fit leaves out
        if (shape.coarse) {
          el = static_cast<float>(static_cast<int>(el));
          az = static_cast<float>(static_cast<int>(az));
          t1 = t1 / 1000 * 1000;
        }
        if (shape.tinyTerm && i == n / 2) el = az = 1.0e-12f;
        pixels.push_back({el, az, t1});
      }
      ExpectSameLoop(pixels, false, shape.name, trial);
      ExpectSameLoop(pixels, true, shape.name, trial);
    }
  }
}

}  // namespace
