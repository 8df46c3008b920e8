/// @file ShowerEventTest.cc
/// @brief A hand-made shower through DoClassification: class, plane, ground quantities, total signal, report.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/EventBuilder.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/Singleton.h"

using eyet3::test::EventBuilder;
using eyet3::test::LogCapture;
using H = TEyeEventHeader;

namespace {

constexpr uint32_t kNano = 500000000;  // both mirrors' time stamps
constexpr unsigned kRunBins = 5;       // bins each pixel stays triggered

struct TrackPixel {
  unsigned mirror, col, row;
  unsigned t1;         // first trigger bin
  uint16_t amplitude;  // pulse height over the pedestal of 30
};

/// A near-vertical track at azimuth -60 degrees of eye 1, coming down: mirror 2 column 1 rows 22 to 11,
/// then mirror 1 column 20 rows 12 to 1, one trigger bin (1 us) after the other, brighter as it goes.
std::vector<TrackPixel> DescendingTrack() {
  std::vector<TrackPixel> track;
  unsigned k = 0;
  for (unsigned row = 22; row >= 11; --row, ++k) track.push_back({2, 1, row, 20 + k, uint16_t(30 + 3 * k)});
  for (unsigned row = 12; row >= 1; --row, ++k) track.push_back({1, 20, row, 20 + k, uint16_t(30 + 3 * k)});
  return track;
}

void BuildShower(EventBuilder& b, const std::vector<TrackPixel>& track) {
  for (unsigned m : {1u, 2u}) b.Time(m, kNano);
  for (const TrackPixel& p : track) {
    b.TriggerRun(p.mirror, p.col, p.row, p.t1, p.t1 + kRunBins - 1);
    // The pulse sits 0.2 to 0.4 us after the start of the trigger, in a 100 ns trace.
    b.PixelWithTrace(p.mirror, p.col, p.row,
                     eyet3::test::PulseTrace(1000, 30, 10 * p.t1 + 2, 10 * p.t1 + 4, p.amplitude));
  }
  for (unsigned m : {1u, 2u}) b.MarkPatterns(m);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

}  // namespace

TEST(ShowerEvent, TwoMirrorTrackThroughTheClassifier) {
  EyeEventClassifier& c = Kestrel::Singleton<EyeEventClassifier>::GetInstance();
  LogCapture log;

  const std::vector<TrackPixel> track = DescendingTrack();
  EventBuilder shower(7);
  BuildShower(shower, track);
  c.DoClassification(&shower.Event());

  ASSERT_EQ(c.GetEventClass(), H::kShowerCandidate);
  EXPECT_EQ(c.GetNPixels(), 24);  // every pixel of the track, none rejected

  // The track stands at azimuth -60 degrees (about one pixel either way).
  const double kTrackAzimuth = -60.0 / 57.2958;
  EXPECT_NEAR(c.GetAzimuthAtGround(), kTrackAzimuth, 0.03);
  EXPECT_NEAR(c.GetAzimuthSlope(), 0.0, 0.1);
  // Its plane is vertical; the normal lies at azimuth +30 degrees and the plane meets the ground
  // along the track.
  EXPECT_NEAR(c.GetSDPTheta(), 1.5707964, 0.03);
  EXPECT_NEAR(c.GetSDPPhi(), kTrackAzimuth + 1.5707964, 0.03);
  EXPECT_NEAR(c.GetSDPPhiGround(), kTrackAzimuth, 0.03);

  // Coming down: later at lower elevation, about 24 us over 27 degrees, and at the horizon shortly
  // after the last pixel (bin 43, at 2.4 degrees).
  EXPECT_LT(c.GetTimeSlope(), -700.0f);
  EXPECT_GT(c.GetTimeSlope(), -1100.0f);
  const int lastT1 = static_cast<int>(kNano) + (43 - 100) * 1000;
  EXPECT_GT(c.GetTimeAtGround(), lastT1);
  EXPECT_LT(c.GetTimeAtGround(), lastT1 + 4000);

  // Each pulse of height A over three bins integrates to 3 A.
  float total = 0.0f;
  for (const TrackPixel& p : track) total += 3.0f * p.amplitude;
  EXPECT_EQ(c.GetTotalSignal(), total);

  const std::vector<std::string> info = Lines(log.Info());
  EXPECT_TRUE(Contains(info, "EyeEventClassifier - T3 results: event   7, sel pixels= 24 - class= Shower Candidate"))
      << log.Info();
  // The second line carries the fitted values: ground azimuth, ground time, plane and total signal.
  EXPECT_TRUE(Contains(info, "EyeEventClassifier - GAz -1.06 GTm 499945088 SDP-Az 0.51 SDP-Z 1.58 TotSig 4644"))
      << log.Info();
  // The level-1 report shows both fitted lines.
  std::ostringstream brief;
  c.Show(1, brief);
  EXPECT_EQ(Lines(brief.str()),
            (std::vector<std::string>{"EyeEventClassifier - Event     7 Shower Candidate 24 pixels selected",
                                      "EyeEventClassifier - TSl  -876.88 T0 499945088.00 ASl     0.01 A0   -60.68 "
                                      "GAz    -1.06 GTm  499945088",
                                      ""}));

  // The next event, a muon, does not reach the shower stage: nothing of the shower stays.
  log.ClearText();
  EventBuilder muon(8);
  muon.Time(1, kNano);
  muon.Trigger(1, 5, 30, 1u << 9).Trigger(1, 6, 30, 1u << 9).Trigger(1, 7, 30, 1u << 9).Trigger(1, 8, 30, 1u << 9);
  muon.MarkPatterns(1);
  c.DoClassification(&muon.Event());
  EXPECT_EQ(c.GetEventClass(), H::kIsMuon);
  EXPECT_EQ(c.GetSDPTheta(), 0.0f);
  EXPECT_EQ(c.GetSDPPhi(), 0.0f);
  EXPECT_EQ(c.GetSDPPhiGround(), 0.0f);
  EXPECT_EQ(c.GetAzimuthAtGround(), 0.0f);
  EXPECT_EQ(c.GetTimeAtGround(), 0);
  EXPECT_EQ(c.GetTotalSignal(), 0.0f);
  EXPECT_EQ(Lines(log.Info()),
            std::vector<std::string>{"EyeEventClassifier - T3 results: event   8, sel pixels= 4 - class= Muon"});
}
