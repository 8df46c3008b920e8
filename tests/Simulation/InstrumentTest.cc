// The modelled instrument: camera geometry, the pixel trigger on hand-made traces, and the noise rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Simulation/EyeCameras.h"
#include "Kestrel/FdGeometry.h"
#include "Simulation/PixelModel.h"
#include "SimTestSupport.h"

namespace {

using eyet3::sim::EyeCameras;
using eyet3::sim::PixelModel;

TEST(EyeCamerasTest, PixelDirectionsMapBackOntoTheirPlaneCentres) {
  // What the simulator lights through SkyToPlane must be the pixel the platform geometry names.
  for (unsigned eye = 1; eye <= 5; ++eye) {
    // The cameras are built once per eye and then checked pixel by pixel, so a mirror that is
    // turned or swapped shows up with its numbers in the message.
    const EyeCameras cams(eye);
    ASSERT_EQ(cams.NMirrors(), Kestrel::CameraGrid::MirrorsOfEye(eye));
    for (unsigned m = 1; m <= cams.NMirrors(); ++m)
      for (unsigned col = 1; col <= 20; ++col)
        for (unsigned row = 1; row <= 22; ++row) {
          const auto& geo = Kestrel::FdGeometry::GetInstance(eye, m);
          const eyet3::sim::Vec3 d =
              eyet3::sim::DirectionFromAzEl(geo.GetPixelAzimuth(col, row), geo.GetPixelElevation(col, row));
          double x = 0, y = 0;
          // Fatal on purpose: x and y mean nothing when the direction does not reach the mirror's
          // plane.
          ASSERT_TRUE(cams.SkyToPlane(m, d, x, y));
          EXPECT_NEAR(x, Kestrel::CameraGrid::PlaneX(col, row), 1e-9) << eye << " " << m << " " << col << " " << row;
          EXPECT_NEAR(y, Kestrel::CameraGrid::PlaneY(row), 1e-9);
          // The point is moved off the centre, since light seldom falls exactly there; the lookup
          // still has to name the same pixel.
          const eyet3::sim::GridPixel p = EyeCameras::NearestPixel(x + 0.3, y - 0.2);
          EXPECT_EQ(p.col, static_cast<int>(col));
          EXPECT_EQ(p.row, static_cast<int>(row));
        }
  }
}

TEST(EyeCamerasTest, NeighboursFollowTheStaggeredRows) {
  struct Case {
    int col, row;
    // Compared as a list, so the order of the neighbours counts: same row first, then the row
    // above in number, then the one below it, as Neighbours returns them.
    std::vector<std::pair<int, int>> expected;
  };
  const Case cases[] = {
      {5, 7, {{4, 7}, {6, 7}, {5, 6}, {6, 6}, {5, 8}, {6, 8}}},  // odd row: shifted to higher columns
      {5, 8, {{4, 8}, {6, 8}, {4, 7}, {5, 7}, {4, 9}, {5, 9}}},  // even row
      {1, 1, {{2, 1}, {1, 2}, {2, 2}}},                          // corner
      {20, 22, {{19, 22}, {19, 21}, {20, 21}}},                  // opposite corner: no wrap
  };
  for (const auto& c : cases) {
    std::array<eyet3::sim::GridPixel, 6> nb;
    const int n = EyeCameras::Neighbours(c.col, c.row, nb);
    std::vector<std::pair<int, int>> got;
    // Only the first n entries are valid; at the camera's edge the array has unused places.
    for (int k = 0; k < n; ++k) got.emplace_back(nb[k].col, nb[k].row);
    EXPECT_EQ(got, c.expected) << c.col << "," << c.row;
  }
}

// Trace with 100 ns samples, ten to a bin: the long pulse reaches 7 x 15 = 105 at sample 206, bin
// 20. It last exceeds 100 at sample 302, and a hold of 200 samples counted from there ends at 501,
// bin 50.
TEST(PixelTriggerTest, BoxcarAboveThresholdHoldsTheBitForTwentyMicroseconds) {
  struct Block {
    unsigned first, count;
    int amplitude;
  };
  struct Case {
    const char* what;
    unsigned resolution;
    std::vector<Block> blocks;
    int firstBin, lastBin;  // -1: no trigger
  };
  const Case cases[] = {
      {"sum equal to the threshold does not fire", 0, {{500, 10, 10}}, -1, -1},
      {"one count more fires at the window's last sample", 0, {{500, 10, 10}, {505, 1, 1}}, 50, 70},
      {"a firing at the last sample is held to the last bin only", 0, {{995, 5, 25}}, 99, 99},
      {"a long pulse holds 20 us past its last firing sample", 0, {{200, 100, 15}}, 20, 50},
      {"the boxcar starts once ten samples are in", 0, {{0, 5, 30}}, 0, 20},
      {"at 50 ns the boxcar spans twenty samples", 1, {{1000, 20, 5}, {1010, 1, 1}}, 50, 70},
      {"at 25 ns forty samples, just below", 2, {{2000, 40, 2}, {2010, 1, 19}}, -1, -1},
      {"at 25 ns forty samples, just above", 2, {{2000, 40, 2}, {2010, 1, 21}}, 50, 70},
  };
  for (const auto& c : cases) {
    const PixelModel model(1, 1, c.resolution);
    eyet3::sim::PixelNoise noise;
    noise.pedestal = 300;
    noise.threshold = 100;
    // The trace lies flat on the pedestal, so the boxcar sums consist of the blocks' amplitudes
    // alone and can be worked out by hand.
    std::vector<uint16_t> adc(model.Timing().nBins, 300);
    // Blocks add up where they overlap: 10 samples of 10 give exactly 100, and the single count at
    // sample 505 makes it 101, which is above the threshold.
    for (const auto& b : c.blocks)
      for (unsigned j = b.first; j < b.first + b.count; ++j) adc[j] = static_cast<uint16_t>(adc[j] + b.amplitude);
    eyet3::sim::TriggerBits bits;
    const bool fired = model.Trigger(noise, adc.data(), bits);
    EXPECT_EQ(fired, c.firstBin >= 0) << c.what;
    // With both limits at -1 the condition is false for all bins from 0 on, so the cases without a
    // trigger need no branch of their own.
    for (int k = 0; k < 100; ++k) EXPECT_EQ(bits.test(k), k >= c.firstBin && k <= c.lastBin) << c.what << ", bin " << k;
  }
}

TEST(PixelTriggerTest, NoiseAloneFiresPixelsAtAboutTheSetRate) {
  // Count the noise's upcrossings of the threshold over many pixels' traces, at each resolution.
  for (unsigned res = 0; res <= 2; ++res) {
    const PixelModel model(77, 1, res);
    const auto& timing = model.Timing();
    const unsigned length = PixelModel::kBoxcar100ns * timing.factor;
    std::vector<uint16_t> adc(timing.nBins);
    // A fixed seed for each resolution makes the counted rate the same on each run, so the limits
    // below cannot fail by chance from one run to the next.
    eyet3::sim::Random rng(123 + res);
    long firings = 0;
    double seconds = 0.0;
    for (int k = 0; k < 24000; ++k) {
      // Goes through the six mirrors first and then the 440 pixels, so thresholds of many pixels
      // enter the average. At k = 6 this is mirror 1, pixel 2; pixel 23 is column 2, row 1.
      const unsigned m = 1 + k % 6, i = 1 + (k / 6) % 440;
      const eyet3::sim::PixelNoise& noise = model.Noise(m, (i - 1) / 22 + 1, (i - 1) % 22 + 1);
      model.Synthesize(noise, nullptr, rng, adc.data());
      // A running sum, kept apart from PixelModel::Trigger: the new sample is added and the one
      // that left the window is taken off with the same pedestal.
      long sum = 0;
      bool above = false;
      for (unsigned j = 0; j < timing.nBins; ++j) {
        sum += adc[j] - noise.pedestal;
        if (j >= length) sum -= adc[j - length] - noise.pedestal;
        // No decision until the window is full: with a length of 10 the first comes at sample 9.
        if (j + 1 < length) continue;
        const bool a = sum > noise.threshold;
        // Counts upward crossings only. A stretch above the threshold is one firing however many
        // samples it lasts.
        firings += a && !above;
        above = a;
      }
      // The time counted is that of the decisions made, not of the whole trace: 1000 samples with
      // a length of 10 give 991 points, or 99.1 us at 100 ns. Using the full trace would make the
      // rate too low.
      seconds += static_cast<double>(timing.nBins - length + 1) * timing.binNs * 1e-9;
    }
    const double rate = static_cast<double>(firings) / seconds;
    EXPECT_GT(rate, 0.7 * PixelModel::kNoiseRateHz) << "resolution " << res;
    EXPECT_LT(rate, 1.3 * PixelModel::kNoiseRateHz) << "resolution " << res;
  }
}

TEST(PixelModelTest, NoiseHasThePixelsPedestalRmsAndNeighbourCorrelation) {
  const PixelModel model(5, 2, 0);
  const eyet3::sim::PixelNoise& noise = model.Noise(3, 7, 11);
  EXPECT_GE(noise.pedestal, 200);
  EXPECT_LE(noise.pedestal, 400);
  std::vector<uint16_t> adc(1000);
  eyet3::sim::Random rng(9);
  double s = 0, s2 = 0, s11 = 0;
  long n = 0, n11 = 0;
  for (int k = 0; k < 400; ++k) {
    model.Synthesize(noise, nullptr, rng, adc.data());
    for (unsigned j = 0; j < adc.size(); ++j) {
      const double v = adc[j] - noise.pedestal;
      s += v;
      s2 += v * v;
      ++n;
      // Pairs are formed within one trace; the last sample of a trace and the first of the next
      // belong to separate syntheses.
      if (j > 0) {
        s11 += v * (adc[j - 1] - noise.pedestal);
        ++n11;
      }
    }
  }
  const double mean = s / static_cast<double>(n), var = s2 / static_cast<double>(n) - mean * mean;
  EXPECT_NEAR(mean, 0.0, 0.1);
  // Rounding to whole counts adds a variance of 1/12 to that of the noise itself.
  EXPECT_NEAR(std::sqrt(var), std::sqrt(noise.sigmaTotal * noise.sigmaTotal + 1.0 / 12.0), 0.1);
  const double corr = (s11 / static_cast<double>(n11) - mean * mean) / var;
  // Only the sky part is correlated between samples, so its correlation is scaled by its share of
  // the total variance.
  const double expected = PixelModel::kSkyCorrelation100ns * noise.sigmaSky * noise.sigmaSky / var;
  EXPECT_NEAR(corr, expected, 0.03);
  EXPECT_GT(corr, 0.3);  // neighbouring samples are correlated
}

TEST(PixelModelTest, LightSaturatesAtTheTopOfTheTwelveBits) {
  const PixelModel model(5, 1, 0);
  const eyet3::sim::PixelNoise& noise = model.Noise(1, 1, 1);
  std::vector<float> signal(1000, 0.0f);
  // Far above the largest 12-bit value, 4095, so the pedestal and the noise cannot decide whether
  // the samples saturate.
  for (unsigned j = 400; j < 420; ++j) signal[j] = 10000.0f;
  std::vector<uint16_t> adc(1000);
  eyet3::sim::Random rng(1);
  model.Synthesize(noise, signal.data(), rng, adc.data());
  for (unsigned j = 400; j < 420; ++j) EXPECT_EQ(adc[j], 4095);
  // A sample well before the light has to stay at its usual level: saturation must not spread over
  // the trace.
  EXPECT_LT(adc[300], 600);
}

}  // namespace
