/// @file TracePictureTest.cc
/// @brief The trace view: the bins it marks against what the classifier's pulse finding used, and how the
/// rendered SVG looks once a real renderer has drawn it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Display/ColourScale.h"
#include "support/EventBuilder.h"
#include "Simulation/EventSimulator.h"
#include "T3/EyeEventClassifier.h"
#include "RenderTools.h"
#include "Display/TracePicture.h"

namespace eyet3::display::test {

using eyet3::test::EventBuilder;

namespace {

constexpr unsigned kMirror = 3;

EyeEventClassifier& Classify(TEyeEvent& event) {
  eyet3::test::LogCapture quiet;
  EyeEventClassifier& c = EyeEventClassifier::GetInstance();
  c.SetPrintLevel(0);
  c.DoClassification(&event);
  return c;
}

// A pedestal of 90 and 110 in turn (mean 100, deviation 10) over n bins; where `centre` is not negative a
// pulse of +100 over centre - 4 .. centre + 4 with +300 on its middle three bins, so that the largest
// three-bin mean is centred on `centre` alone.
std::vector<uint16_t> NoisyTrace(unsigned n, int centre) {
  std::vector<uint16_t> t(n);
  for (unsigned i = 0; i < n; ++i) t[i] = i % 2 ? 110 : 90;
  if (centre >= 0)
    for (int k = -4; k <= 4; ++k) {
      uint16_t& word = t[static_cast<std::size_t>(centre + k)];
      word = static_cast<uint16_t>(word + (std::abs(k) <= 1 ? 300 : 100));
    }
  return t;
}

// Four pixels of the horizontal line pattern in row 10 of mirror 3, starting to trigger in bins 20, 22, 25
// and 30, with traces of one resolution: pulses centred on the given bins (-1: none), a stamp when nano >= 0.
struct LineCase {
  unsigned resolution;
  int nano;
  std::vector<int> centres;  // per pixel, in trace bins
};

EventBuilder LineEventWithTraces(const LineCase& c) {
  EventBuilder b(7, 1);
  const unsigned first[4] = {20, 22, 25, 30};
  const unsigned bins = TFADCData::GetNFADCBins(c.resolution);
  for (unsigned k = 0; k < 4; ++k) {
    b.TriggerRun(kMirror, 5 + k, 10, first[k], 40);
    b.PixelWithTrace(kMirror, 5 + k, 10, NoisyTrace(bins, c.centres[k]), c.resolution);
  }
  b.Pattern(kMirror, 5, 35, 53);
  if (c.nano >= 0) b.Time(kMirror, static_cast<uint32_t>(c.nano));
  return b;
}

TEST(TracePicture, MarksTheBinsThePulseFindingUsedAtEveryResolution) {
  // Window starts, (10 x trigger bin - 20) x bins per 100 ns, for trigger bins 20, 22, 25, 30.
  const std::vector<LineCase> cases = {
      {0, 500000000, {205, 228, -1, 300}},
      {1, -1, {400, 470, 500, -1}},  // no time stamp: the classifier's times start from -1 ns
      {2, 123456789, {800, 999, 1000, 1190}},
  };
  for (const LineCase& lc : cases) {
    SCOPED_TRACE("resolution " + std::to_string(lc.resolution));
    EventBuilder b = LineEventWithTraces(lc);
    const EyeEventClassifier& c = Classify(b.Event());
    const TracePicture p = TracePicture::Make(b.Event(), c, 16);
    ASSERT_TRUE(p.pulsesFound);
    ASSERT_EQ(p.pixels.size(), 4u);
    EXPECT_EQ(p.nPixels, 4);
    const int factor = 1 << lc.resolution;
    const int first[4] = {20, 22, 25, 30};
    for (const TracePixel& px : p.pixels) {
      const int k = px.col - 5;
      SCOPED_TRACE("column " + std::to_string(px.col));
      ASSERT_TRUE(px.analysed);
      EXPECT_EQ(px.factor, factor);
      EXPECT_EQ(px.samples.size(), 1000u * static_cast<unsigned>(factor));
      EXPECT_EQ(px.pedestalBins, 100 * factor);
      EXPECT_DOUBLE_EQ(px.pedestal, 100.0);
      EXPECT_DOUBLE_EQ(px.pedestalSigma, 10.0);
      EXPECT_EQ(px.triggerBin, first[k]);
      EXPECT_EQ(px.windowStart, (10 * first[k] - 20) * factor);
      EXPECT_EQ(px.windowEnd, px.windowStart + 50 * factor);
      EXPECT_EQ(px.hasPulse, lc.centres[k] >= 0);
      if (!px.hasPulse) continue;
      EXPECT_EQ(px.pulseBin, lc.centres[k]);
      const auto at = [&](int i) { return static_cast<unsigned>(px.samples[static_cast<std::size_t>(i)]); };
      EXPECT_EQ(px.peak, static_cast<double>(
                             static_cast<float>((at(px.pulseBin - 1) + at(px.pulseBin) + at(px.pulseBin + 1)) / 3.0)));
      EXPECT_GT(px.integral, 0.0f);
      EXPECT_GT(px.signOvSigm, 20.0f);
    }
  }
}

TEST(TracePicture, PixelsWithoutTraceAndEventsThatSkipThePulseFinding) {
  // The first pixel's trace is missing: it is drawn without marks, the others as usual.
  EventBuilder b(7, 1);
  const unsigned first[4] = {20, 22, 25, 30};
  for (unsigned k = 0; k < 4; ++k) {
    b.TriggerRun(kMirror, 5 + k, 10, first[k], 40);
    if (k == 0)
      b.Pixel(kMirror, 5, 10);
    else
      b.PixelWithTrace(kMirror, 5 + k, 10, NoisyTrace(1000, static_cast<int>(10 * first[k])));
  }
  b.Pattern(kMirror, 5, 35, 53).Time(kMirror, 1000);
  TracePicture p = TracePicture::Make(b.Event(), Classify(b.Event()), 2);
  ASSERT_EQ(p.pixels.size(), 2u);  // at most the two asked
  EXPECT_EQ(p.nPixels, 4);
  EXPECT_TRUE(p.pixels[0].samples.empty());
  EXPECT_FALSE(p.pixels[0].analysed);
  EXPECT_TRUE(p.pixels[1].analysed);
  EXPECT_EQ(p.pixels[1].pulseBin, 220);
  EXPECT_NE(RenderTracesSvg(p).find("no trace"), std::string::npos);

  // All four starting in bin 20: a muon, whose pulses the classifier never looks for.
  EventBuilder muon(8, 1);
  for (unsigned k = 0; k < 4; ++k) {
    muon.TriggerRun(kMirror, 5 + k, 10, 20, 40);
    muon.PixelWithTrace(kMirror, 5 + k, 10, NoisyTrace(1000, 200));
  }
  muon.Pattern(kMirror, 5, 35, 53);
  const EyeEventClassifier& c = Classify(muon.Event());
  ASSERT_EQ(c.GetEventClass(), TEyeEventHeader::kIsMuon);
  p = TracePicture::Make(muon.Event(), c, 16);
  EXPECT_FALSE(p.pulsesFound);
  ASSERT_EQ(p.pixels.size(), 4u);
  for (const TracePixel& px : p.pixels) {
    EXPECT_EQ(px.samples.size(), 1000u);
    EXPECT_FALSE(px.analysed);
  }
  EXPECT_NE(RenderTracesSvg(p).find("no pulse finding"), std::string::npos);
}

// Over simulated events of every kind and resolution, the bins the view marks give back exactly what the
// classifier stored: the peak is the three-bin mean at the pulse bin, the integral that of the window.
TEST(TracePicture, AgreesWithTheClassifierOnSimulatedEvents) {
  for (unsigned resolution = 0; resolution < 3; ++resolution) {
    SimOptions options;
    options.seed = 11;
    options.resolution = resolution;
    EventSimulator simulator(options);
    TEyeEvent event;
    int pulses = 0;
    for (uint64_t i = 0; i < 60; ++i) {
      simulator.Generate(i, event);
      const TracePicture p = TracePicture::Make(event, Classify(event), 1000);
      for (const TracePixel& px : p.pixels) {
        if (!px.analysed) continue;
        SCOPED_TRACE("resolution " + std::to_string(resolution) + " event " + std::to_string(i));
        if (!px.hasPulse) {
          EXPECT_EQ(px.integral, 0.0f);
          continue;
        }
        ++pulses;
        ASSERT_GT(px.pulseBin, px.windowStart);
        ASSERT_LT(px.pulseBin, px.windowEnd);
        const auto at = [&](int t) { return static_cast<unsigned>(px.samples[static_cast<std::size_t>(t)]); };
        const auto mean = [&](int t) { return static_cast<float>((at(t - 1) + at(t) + at(t + 1)) / 3.0); };
        float sum = 0.0f, largest = 0.0f;
        for (int t = px.windowStart + 1; t < px.windowEnd; ++t) {
          sum += mean(t);
          largest = std::max(largest, mean(t));
        }
        EXPECT_EQ(px.peak, static_cast<double>(mean(px.pulseBin)));
        EXPECT_EQ(mean(px.pulseBin), largest);
        const float count = static_cast<float>(px.windowEnd - px.windowStart - 1);
        EXPECT_EQ(px.integral, static_cast<float>(static_cast<double>(sum) - static_cast<double>(count) * px.pedestal));
        EXPECT_GT(px.peak, px.threshold);
      }
    }
    EXPECT_GT(pulses, 50) << "resolution " << resolution;
  }
}

double ColourDistance(int r, int g, int b, const std::string& hex) {
  const Rgb c{std::stoi(hex.substr(1, 2), nullptr, 16), std::stoi(hex.substr(3, 2), nullptr, 16),
              std::stoi(hex.substr(5, 2), nullptr, 16)};
  return std::sqrt(double((r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b)));
}

// The closest colour to `hex` among the picture pixels within one pixel of (x, y).
double NearestDistance(const Image& image, SvgPoint at, const std::string& hex) {
  double best = 1e9;
  for (double dx : {-1.0, 0.0, 1.0})
    for (double dy : {-1.0, 0.0, 1.0}) {
      int r, g, b;
      image.At(at.x + dx, at.y + dy, r, g, b);
      best = std::min(best, ColourDistance(r, g, b, hex));
    }
  return best;
}

TEST(TraceView, RsvgDrawsThePedestalTheWindowTheIntegralAndThePulse) {
  const std::string rsvg = FindProgram("rsvg-convert");
  ASSERT_FALSE(rsvg.empty()) << "rsvg-convert (librsvg2-bin) is installed by scripts/install-deps.sh";
  EventBuilder b = LineEventWithTraces({0, 500000000, {205, 228, 250, 300}});
  const TracePicture p = TracePicture::Make(b.Event(), Classify(b.Event()), 16);
  ASSERT_EQ(p.pixels.size(), 4u);

  TempDir dir;
  ASSERT_TRUE(WriteText(dir.File("traces.svg"), RenderTracesSvg(p)));
  ASSERT_EQ(display::test::Run(Quote(rsvg) + " -f png -o " + Quote(dir.File("traces.png")) + " " +
                               Quote(dir.File("traces.svg"))),
            0);
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(dir.File("traces.png"), image, error)) << error;
  EXPECT_EQ(image.width, static_cast<unsigned>(TraceLayout::kWidth));
  EXPECT_EQ(image.height, static_cast<unsigned>(TraceLayout::Height(p)));

  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const TracePixel& px = p.pixels[i];
    SCOPED_TRACE("pixel " + std::to_string(i));
    const TraceScale whole(p, i, false), zoom(p, i, true);
    const double high = whole.High() - 0.04 * (whole.High() - whole.Low());  // above every sample
    // The pedestal bins on the whole trace, the window on both plots, shaded where no line passes.
    EXPECT_LT(NearestDistance(image, whole.At(50, high), TraceColours::kPedestalWindow), 6.0);
    EXPECT_LT(NearestDistance(image, whole.At(px.windowStart + 3, high), TraceColours::kPulseWindow), 6.0);
    EXPECT_LT(NearestDistance(image, zoom.At(px.windowStart + 3, high), TraceColours::kPulseWindow), 6.0);
    // Outside both the window and the pedestal bins: plain background.
    EXPECT_LT(NearestDistance(image, whole.At(600, high), "#ffffff"), 6.0);
    EXPECT_LT(NearestDistance(image, zoom.At(px.windowStart - 5, high), "#ffffff"), 6.0);
    // The pedestal level, on the margin of the magnified window where the trace crosses it between bins.
    EXPECT_LT(NearestDistance(image, zoom.At(px.windowStart - 5.5, px.pedestal), TraceColours::kPedestalLine), 30.0);
    // The integral's area between the pedestal and the means on the pulse's flank, and the peak's dot.
    EXPECT_LT(NearestDistance(image, zoom.At(px.pulseBin + 3.5, px.pedestal + 40), TraceColours::kIntegral), 6.0);
    EXPECT_LT(NearestDistance(image, zoom.At(px.pulseBin + 0.5, px.peak), TraceColours::kPulse), 6.0);
  }
}

TEST(TraceView, StacksUnderAnotherPictureAsOneDocument) {
  const std::string stacked = StackSvg("<svg a=\"1\">A</svg>\n", 700, "<svg b=\"2\">B</svg>\n", 184, 1200);
  EXPECT_EQ(stacked.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_NE(stacked.find("width=\"1200\" height=\"884\" viewBox=\"0 0 1200 884\""), std::string::npos);
  EXPECT_NE(stacked.find("<svg x=\"0\" y=\"0\" a=\"1\">A</svg>"), std::string::npos);
  EXPECT_NE(stacked.find("<svg x=\"0\" y=\"700\" b=\"2\">B</svg>"), std::string::npos);
}

}  // namespace

}  // namespace eyet3::display::test
