/// @file EventDisplayTest.cc
/// @brief The picture of a classified event: what it copies out of the event and the classifier, and how the
/// rendered SVG looks once a real renderer has drawn it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Display/ColourScale.h"
#include "support/EventBuilder.h"
#include "Display/EventDisplay.h"
#include "Display/EventPicture.h"
#include "Simulation/EventSimulator.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/FdGeometry.h"
#include "RenderTools.h"

namespace eyet3::display::test {

using eyet3::test::EventBuilder;
using Kestrel::CameraGrid;

namespace {

constexpr unsigned kMirror = 3;
constexpr int kNano = 500000000;

// Four pixels of the horizontal line pattern (class 53) in row 10 of mirror 3, starting to trigger in
// bins 20, 22, 25 and 30; one more pixel triggered on its own, and one only in the last bin.
// Mirror 3 has a pointing of its own.
EventBuilder LineEvent() {
  EventBuilder b(7, 1);
  const unsigned first[4] = {20, 22, 25, 30};
  for (unsigned k = 0; k < 4; ++k) b.TriggerRun(kMirror, 5 + k, 10, first[k], 40);
  b.Pattern(kMirror, 5, 35, 53);
  b.TriggerRun(kMirror, 15, 3, 50, 52);
  b.TriggerRun(kMirror, 18, 20, 99, 99);
  b.Time(kMirror, kNano);
  Kestrel::FdGeometry::_CameraPointingRec pointing;
  pointing.fHashValue = 7;
  pointing.fAzimuth = 12.5;
  pointing.fElevation = 20.0;
  b->GetGeometryData()->SetCameraPointing(kMirror, pointing);
  return b;
}

EyeEventClassifier& Classify(TEyeEvent& event) {
  eyet3::test::LogCapture quiet;
  EyeEventClassifier& c = EyeEventClassifier::GetInstance();
  c.SetPrintLevel(0);
  c.DoClassification(&event);
  return c;
}

double ColourDistance(int r, int g, int b, const Rgb& c) {
  return std::sqrt(double((r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b)));
}

TEST(EventPicture, CopiesCamerasTriggersSelectionAndTimes) {
  EventBuilder b = LineEvent();
  const EyeEventClassifier& c = Classify(b.Event());
  const EventPicture p = EventPicture::Make(b.Event(), c);

  EXPECT_EQ(p.eventNo, 7u);
  EXPECT_EQ(p.eventClass, static_cast<int>(c.GetEventClass()));
  ASSERT_EQ(p.mirrors.size(), 6u);  // every camera of eye 1, with data or not
  for (const PictureMirror& m : p.mirrors) EXPECT_EQ(m.hasData, m.mirror == static_cast<int>(kMirror)) << m.mirror;

  // Directions from the event's own pointing, not from the default station.
  const PictureMirror& m = *p.FindMirror(kMirror);
  const Kestrel::FdGeometry own(m.pointing);
  EXPECT_EQ(m.pointing.fAzimuth, 12.5);
  for (unsigned col : {1u, 11u, 20u})
    for (unsigned row : {1u, 12u, 22u}) {
      EXPECT_EQ(m.azimuth[CameraGrid::LinearIndex(col, row)], own.GetPixelAzimuth(col, row));
      EXPECT_EQ(m.elevation[CameraGrid::LinearIndex(col, row)], own.GetPixelElevation(col, row));
    }

  // Triggered: any bin 0..99, the last included (the classifier's own count leaves bin 99 out).
  EXPECT_EQ(m.NTriggered(), 6);
  EXPECT_TRUE(m.triggered.test(CameraGrid::LinearIndex(18, 20)));
  EXPECT_TRUE(m.triggered.test(CameraGrid::LinearIndex(15, 3)));
  EXPECT_EQ(p.nTriggered, 5);

  // The selected pixels as the classifier left them, times in nanoseconds.
  ASSERT_EQ(p.selected.size(), 4u);
  EXPECT_TRUE(p.timesConverted);
  const T3PixelList& list = *c.GetT3PixelList();
  for (int i = 0; i < 4; ++i) {
    const T3PixelSel& rec = *list.GetPixel(static_cast<unsigned>(i));
    EXPECT_EQ(p.selected[i].col, rec.GetCol());
    EXPECT_EQ(p.selected[i].row, 10);
    EXPECT_EQ(p.selected[i].timeNs, rec.GetT1());
    EXPECT_EQ(p.selected[i].azimuth, rec.GetAzimuth());
  }
  EXPECT_EQ(p.selected[0].timeNs, (20 - 100) * 1000 + kNano);
}

TEST(EventPicture, TimesInNanosecondsAlsoWhenTheClassifierStoppedEarly) {
  // The same four pixels all starting in bin 20: a muon, whose times the classifier leaves as bins.
  EventBuilder muon(8, 1);
  for (unsigned k = 0; k < 4; ++k) muon.TriggerRun(kMirror, 5 + k, 10, 20, 40);
  muon.Pattern(kMirror, 5, 35, 53).Time(kMirror, kNano);
  const EyeEventClassifier& c = Classify(muon.Event());
  ASSERT_EQ(c.GetEventClass(), TEyeEventHeader::kIsMuon);
  const EventPicture p = EventPicture::Make(muon.Event(), c);
  EXPECT_FALSE(p.timesConverted);
  ASSERT_EQ(p.selected.size(), 4u);
  for (const PicturePixel& px : p.selected) {
    EXPECT_EQ(px.t1, 20);
    EXPECT_EQ(px.timeNs, (20 - 100) * 1000 + kNano);
  }

  // A missing input: no list, no pixels, the cameras still there.
  EventBuilder missing(9, 1);
  missing.TriggerRun(kMirror, 5, 10, 20, 40).NoFADCData();
  const EventPicture q = EventPicture::Make(missing.Event(), Classify(missing.Event()));
  EXPECT_TRUE(q.missingInput);
  EXPECT_TRUE(q.selected.empty());
  EXPECT_EQ(q.mirrors.size(), 6u);
  EXPECT_FALSE(RenderEventSvg(q).empty());
}

// Draws an SVG picture with rsvg-convert and reads the PNG back.
void RenderWithRsvg(const std::string& rsvg, const std::string& svg, Image& image) {
  TempDir dir;
  ASSERT_TRUE(WriteText(dir.File("event.svg"), svg));
  ASSERT_EQ(Run(Quote(rsvg) + " -f png -o " + Quote(dir.File("event.png")) + " " + Quote(dir.File("event.svg"))), 0);
  std::string error;
  ASSERT_TRUE(ReadPng(dir.File("event.png"), image, error)) << error;
}

TEST(EventDisplay, RsvgDrawsSelectedPixelsFilledWithTheColourOfTheirTime) {
  const std::string rsvg = FindProgram("rsvg-convert");
  ASSERT_FALSE(rsvg.empty()) << "rsvg-convert (librsvg2-bin) is installed by scripts/install-deps.sh";
  EventBuilder b = LineEvent();
  const EventPicture p = EventPicture::Make(b.Event(), Classify(b.Event()));
  const std::string svg = RenderEventSvg(p);

  Image image;
  ASSERT_NO_FATAL_FAILURE(RenderWithRsvg(rsvg, svg, image));
  EXPECT_EQ(image.width, static_cast<unsigned>(EventDisplayLayout::kWidth));
  EXPECT_EQ(image.height, static_cast<unsigned>(EventDisplayLayout::kHeight));

  const SkyProjection sky(p);
  int r, g, bl;
  SvgPoint at;
  // Selected: filled with the colour of the time, earliest (bin 20) to latest (bin 30).
  const double fractions[4] = {0.0, 0.2, 0.5, 1.0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(sky.PixelCentre(p, p.selected[i].mirror, p.selected[i].col, p.selected[i].row, at));
    image.At(at.x, at.y, r, g, bl);
    EXPECT_LT(ColourDistance(r, g, bl, TimeScaleColour(fractions[i])), 12.0)
        << "selected pixel " << i << " at " << at.x << "," << at.y << ": " << r << " " << g << " " << bl;
  }
  // Not selected, triggered or not: the plain pixel colour inside (a triggered one is only outlined).
  const Rgb plain{0xe6, 0xe6, 0xe6};
  for (const auto& [col, row] : {std::pair<int, int>{15, 3}, {18, 20}, {2, 2}, {12, 17}}) {
    ASSERT_TRUE(sky.PixelCentre(p, kMirror, col, row, at));
    image.At(at.x, at.y, r, g, bl);
    EXPECT_LT(ColourDistance(r, g, bl, plain), 12.0)
        << "pixel " << col << "," << row << ": " << r << " " << g << " " << bl;
  }
  // A mirror without data has no pixels drawn: the panel's background shows at its centre.
  ASSERT_TRUE(sky.PixelCentre(p, 1, 10, 11, at));
  image.At(at.x, at.y, r, g, bl);
  EXPECT_GT(ColourDistance(r, g, bl, plain), 12.0);
}

TEST(EventDisplay, PixelsRemovedByTheFitsAreCrossedOut) {
  const std::string rsvg = FindProgram("rsvg-convert");
  ASSERT_FALSE(rsvg.empty());
  // The first simulated shower whose fits removed pixels.
  SimOptions options;
  options.seed = 1;
  EventSimulator simulator(options);
  TEyeEvent event;
  const EyeEventClassifier* c = nullptr;
  for (uint64_t i = 0; i < 400; ++i) {
    simulator.Generate(i, "shower", event);
    c = &Classify(event);
    if (!c->GetRejectedPixels().empty()) break;
  }
  ASSERT_FALSE(c->GetRejectedPixels().empty()) << "no simulated shower with removed pixels";
  const EventPicture p = EventPicture::Make(event, *c);
  ASSERT_EQ(p.removed.size(), c->GetRejectedPixels().size());
  for (std::size_t i = 0; i < p.removed.size(); ++i) {
    EXPECT_EQ(p.removed[i].col, c->GetRejectedPixels()[i].GetCol());
    EXPECT_EQ(p.removed[i].row, c->GetRejectedPixels()[i].GetRow());
    EXPECT_EQ(p.removed[i].t1, c->GetRejectedPixels()[i].GetT1());
  }

  Image image;
  ASSERT_NO_FATAL_FAILURE(RenderWithRsvg(rsvg, RenderEventSvg(p), image));
  const SkyProjection sky(p);
  const Rgb cross{0xc2, 0x18, 0x5b};
  for (const PicturePixel& px : p.removed) {
    SvgPoint at;
    ASSERT_TRUE(sky.PixelCentre(p, px.mirror, px.col, px.row, at));
    // The two strokes meet at the centre; sample the four picture pixels around it.
    double best = 1e9;
    for (double dx : {-0.5, 0.5})
      for (double dy : {-0.5, 0.5}) {
        int r, g, bl;
        image.At(at.x + dx, at.y + dy, r, g, bl);
        best = std::min(best, ColourDistance(r, g, bl, cross));
      }
    EXPECT_LT(best, 40.0) << "removed pixel " << px.col << "," << px.row;
  }
}

TEST(EventDisplay, DecisiveStepsAreWrappedToThePicturesWidthWithEveryWord) {
  EventBuilder b = LineEvent();
  EventPicture p = EventPicture::Make(b.Event(), Classify(b.Event()));
  // The long verdict of a noisy time fit, whose limit must not lose a digit at the edge, and a short step.
  const std::string why =
      "why noise: time fit: 4 points, elevation spread 1.33137 deg^2 (|det|) above 0.1 deg^2; time = 979185280 ns - "
      "3604.48 ns/deg x elevation; chi2 = 71027525 ns^2, chi2/(n-1) = 23675842 ns^2 above 500000 ns^2: noisy, noise";
  p.decisiveSteps = {why, "the shower fits did not run"};
  const std::vector<StepLine> lines = WrapSteps(p.decisiveSteps);
  ASSERT_EQ(lines.size(), 3u);
  std::string joined;
  for (const StepLine& line : lines) {
    EXPECT_LE(line.text.size(), EventDisplayLayout::kStepChars) << line.text;
    if (line.first) joined += (line.continued ? " " : "") + line.text;
  }
  EXPECT_EQ(joined, why);
  EXPECT_FALSE(lines[2].first);
  EXPECT_DOUBLE_EQ(EventDisplayLayout::Height(p), EventDisplayLayout::kHeight + 18.0 * 3.5);
  const std::string svg = RenderEventSvg(p);
  EXPECT_NE(svg.find("above 500000 ns^2: noisy, noise</text>"), std::string::npos) << svg.substr(svg.size() - 800);
  EXPECT_NE(svg.find("height=\"763\""), std::string::npos);

  // A word longer than a line is cut; blanks at the cut are not kept.
  const std::vector<StepLine> cut = WrapSteps({"abcdefghij klm"}, 4);
  std::vector<std::string> texts;
  for (const StepLine& line : cut) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"abcd", "efgh", "ij", "klm"}));
}

}  // namespace

}  // namespace eyet3::display::test
