/// @file PulseFindingTest.cc
/// @brief Matching selected pixels to their traces and finding their pulses.

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ClassifierTestAccess.h"
#include "support/EventBuilder.h"
#include "Kestrel/Fd.h"
#include "support/StderrCapture.h"

using Access = EyeEventClassifierTestAccess;
using eyet3::test::EventBuilder;
using eyet3::test::StderrCapture;

namespace {

// Appends a record to the classifier's list and returns the same pointer for later checks; the
// list keeps the record. The order of calls matters, since the record's position is what
// PulseFinding prints as its loop index.
T3PixelSel* AddSelected(int mirror, int col, int row, int t1) {
  auto* p = new T3PixelSel(1, mirror, col, row, t1);
  Access::List().AddT3Pixel(p);
  return p;
}

// Values that the pulse finding never writes; no pulse leaves peak and signal-to-noise ratio at them.
constexpr int kPresetTPulse = 77;
// Nonzero, so that a reset to the constructor's 0.0 would show up.
constexpr double kPresetPeak = 7.0;
// Unlike the peak, the integral is overwritten with 0 when a readable trace has no pulse.
constexpr float kPresetIntegral = 5.0f;
// Differs from the 0 that a pulse over a constant pedestal gets.
constexpr float kPresetSignOvSigm = 3.0f;

// Has to run before PulseFinding. The event pixel index is left alone, as AssignPixel sets that
// one.
void PresetPulseFields(T3PixelSel* p) {
  p->SetTPulse(kPresetTPulse);
  p->SetPeakValue(kPresetPeak);
  p->SetIntegral(kPresetIntegral);
  p->SetSignOvSigm(kPresetSignOvSigm);
}

// Tells a skipped pixel from one without a pulse: the latter would have pulse time -1 and integral
// 0. The presets are exact in binary, so plain equality is enough.
void ExpectPulseFieldsUnchanged(const T3PixelSel* p) {
  EXPECT_EQ(p->GetTPulse(), kPresetTPulse);
  EXPECT_EQ(p->GetPeakValue(), kPresetPeak);
  EXPECT_EQ(p->GetIntegral(), kPresetIntegral);
  EXPECT_EQ(p->GetSignOvSigm(), kPresetSignOvSigm);
}

unsigned PixelNo(unsigned mirror, unsigned col, unsigned row) {
  return Kestrel::Fd::MakeFdPixelNumber(mirror, col, row).GetPixelNo();
}

// ---------------------------------------------------------------------------------------------
// Matching a selected pixel to the event's pixel list

TEST(AssignPixel, KeepsTheLastMatchOfMirrorColumnAndRow) {
  EventBuilder b;
  // These get indices 0 to 4. Mirror 1, column 5, row 5 occurs at 0 and 2, so 2 must win; the last
  // two entries each differ from it in a single coordinate.
  b.Pixel(1, 5, 5).Pixel(2, 5, 5).Pixel(1, 5, 5).Pixel(1, 5, 6).Pixel(1, 6, 5);
  Access::BeginEvent(b.Event());
  T3PixelSel* twice = AddSelected(1, 5, 5, 30);
  T3PixelSel* otherMirror = AddSelected(2, 5, 5, 30);
  T3PixelSel* none = AddSelected(3, 5, 5, 30);
  // With no match the index is left as it was, not set back to -1.
  none->SetfPixel(17);
  Access::AssignPixel();
  EXPECT_EQ(twice->GetfPixel(), 2);
  EXPECT_EQ(otherMirror->GetfPixel(), 1);
  EXPECT_EQ(none->GetfPixel(), 17);
}

// ---------------------------------------------------------------------------------------------
// Pulse window, running mean, threshold

struct Spike {
  // Index into the whole trace, counted in words of the case's own resolution.
  unsigned word;
  uint16_t value;
};

struct PulseCase {
  const char* name;
  unsigned resolution;
  // At factor 1 the window runs from word 10 * T1 - 20 to 10 * T1 + 30, so T1 30 reads 280..330;
  // both ends scale with the factor.
  int t1;
  uint16_t pedLow, pedHigh;  // the pedestal region alternates between the two
  uint16_t baseline;         // every later word
  std::vector<Spike> spikes;
  int tpulse;  // -1: no pulse
  // The largest mean itself, with the pedestal still in it: (402 + 102 + 102) / 3 = 202.
  double peak;
  // Sum of mean minus pedestal over the whole window, including means below the cut. A baseline of
  // 102 adds 2 for each of 49 means; a spike of 300 above it adds 100 for every mean that contains
  // it, which is one at the window's edge and three inside.
  float integral;
  // Peak minus pedestal, divided by sigma: (202 - 100) / 1 = 102.
  float signOvSigm;
};

std::vector<uint16_t> MakeTrace(const PulseCase& c) {
  // Resolution 0, 1 or 2 gives 1, 2 or 4 times as many words, so the pedestal region and the trace
  // length grow alike.
  const unsigned factor = 1u << c.resolution;
  std::vector<uint16_t> trace(1000 * factor, c.baseline);
  // An even number of words holds both values equally often, so 99 and 101 give a mean of exactly
  // 100 and a sigma of exactly 1.
  for (unsigned i = 0; i < 100 * factor; ++i) trace[i] = (i % 2 == 0) ? c.pedLow : c.pedHigh;
  // Spikes go in last, since they replace baseline words already written.
  for (const Spike& s : c.spikes) trace[s.word] = s.value;
  return trace;
}

// The running mean of 105, 105 and 106, formed in single precision.
const double kMeanAboveCut = static_cast<float>(316 / 3.0);

TEST(PulseFinding, WindowMeansAndThreshold) {
  // Pedestal 99/101: ped 100, sig 1, cut 102.5; baseline 102 stays below the cut.
  // factor 1, T1 30: means centred on 281..329 (49), words 280..330 read.
  // factor 2, T1 30: means centred on 561..659 (99); factor 4: 1121..1319 (199).
  const std::vector<PulseCase> cases = {
      {"first word of the window", 0, 30, 99, 101, 102, {{280, 402}}, 281, 202.0, 49 * 2 + 100, 102.0f},
      {"flag bits above the 12 data bits play no part",
       0,
       30,
       0x4000 | 99,
       0x8000 | 101,
       0xF000 | 102,
       {{280, 0x2000 | 402}},
       281,
       202.0,
       49 * 2 + 100,
       102.0f},
      {"last word of the window", 0, 30, 99, 101, 102, {{330, 402}}, 329, 202.0, 49 * 2 + 100, 102.0f},
      {"word before the window", 0, 30, 99, 101, 102, {{279, 4000}}, -1, kPresetPeak, 0.0f, kPresetSignOvSigm},
      {"word after the window", 0, 30, 99, 101, 102, {{331, 4000}}, -1, kPresetPeak, 0.0f, kPresetSignOvSigm},
      {"equal largest means: the earlier", 0, 30, 99, 101, 102, {{300, 402}}, 299, 202.0, 49 * 2 + 300, 102.0f},
      {"factor 2, first word", 1, 30, 99, 101, 102, {{560, 402}}, 561, 202.0, 99 * 2 + 100, 102.0f},
      {"factor 2, last word", 1, 30, 99, 101, 102, {{660, 402}}, 659, 202.0, 99 * 2 + 100, 102.0f},
      {"factor 2, word after the window", 1, 30, 99, 101, 102, {{661, 4000}}, -1, kPresetPeak, 0.0f, kPresetSignOvSigm},
      {"factor 4, first and last word",
       2,
       30,
       99,
       101,
       102,
       {{1120, 402}, {1320, 702}},
       1319,
       302.0,
       199 * 2 + 100 + 200,
       202.0f},
      // The window end is clipped to the last word: means centred on 981..998.
      {"window clipped at the trace end", 0, 100, 99, 101, 102, {{999, 402}}, 998, 202.0, 18 * 2 + 100, 102.0f},
      {"factor 4, clipped at the trace end", 2, 100, 99, 101, 102, {{3999, 402}}, 3998, 202.0, 78 * 2 + 100, 102.0f},
      // The window starts after the trace's last word: no mean at all.
      {"trigger time past the trace", 0, 102, 99, 101, 102, {}, -1, kPresetPeak, 0.0f, kPresetSignOvSigm},
      {"flat trace", 0, 30, 100, 100, 100, {}, -1, kPresetPeak, 0.0f, kPresetSignOvSigm},
      // Pedestal 98/102: ped 100, sig 2, cut exactly 105.
      {"largest mean exactly at the cut",
       0,
       30,
       98,
       102,
       100,
       {{300, 105}, {301, 105}, {302, 105}},
       -1,
       kPresetPeak,
       0.0f,
       kPresetSignOvSigm},
      {"largest mean just above the cut",
       0,
       30,
       98,
       102,
       100,
       {{300, 105}, {301, 105}, {302, 106}},
       301,
       kMeanAboveCut,
       (5 + 10 + 16 + 11 + 6) / 3.0f,
       static_cast<float>((kMeanAboveCut - 100.0) / 2.0)},
      // Constant pedestal: sig 0, so no signal-to-noise ratio.
      {"pulse over a constant pedestal", 0, 30, 100, 100, 100, {{300, 130}}, 299, 110.0, 30.0f, 0.0f},
  };
  for (const PulseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EventBuilder b;
    b.PixelWithTrace(1, 7, 9, MakeTrace(c), c.resolution);
    Access::BeginEvent(b.Event());
    T3PixelSel* p = AddSelected(1, 7, 9, c.t1);
    PresetPulseFields(p);
    // Must come before PulseFinding, which finds the trace through the index stored here.
    Access::AssignPixel();
    Access::PulseFinding();
    EXPECT_EQ(p->GetTPulse(), c.tpulse);
    EXPECT_DOUBLE_EQ(p->GetPeakValue(), c.peak);
    // For the case just above the cut, the five means around words 300 to 302 exceed the pedestal
    // by 5/3, 10/3, 16/3, 11/3 and 6/3; the other means add nothing.
    EXPECT_NEAR(p->GetIntegral(), c.integral, 0.01);  // a single-precision sum of up to 199 means
    EXPECT_FLOAT_EQ(p->GetSignOvSigm(), c.signOvSigm);
  }
}

TEST(PulseFinding, EarlyTriggerStartsTheWindowAtTheFirstWord) {
  EventBuilder b;
  std::vector<uint16_t> trace(1000, 100);
  // The spike lifts the pedestal to 139 and sigma to about 388, which puts the cut near 1109; the
  // mean (4000 + 100 + 100) / 3 = 1400 is still above it.
  trace[0] = 4000;  // inside the pedestal region too; the mean centred on word 1 still stands out
  b.PixelWithTrace(1, 7, 9, trace);
  Access::BeginEvent(b.Event());
  // T1 1 would put the window's start at word -10, so it has to be clipped to 0. A start at word 1
  // would miss the spike.
  T3PixelSel* p = AddSelected(1, 7, 9, 1);
  Access::AssignPixel();
  Access::PulseFinding();
  EXPECT_EQ(p->GetTPulse(), 1);
}

// ---------------------------------------------------------------------------------------------
// Pixels that cannot be analysed are reported and keep their fields

TEST(PulseFinding, MissingEventPixelAndMissingTraceAreReportedAndSkipped) {
  EventBuilder b;
  b.Pixel(1, 3, 3);  // index 0, no trace
  b.PixelWithTrace(1, 7, 9, eyet3::test::PulseTrace(1000, 100, 300, 300, 500));
  Access::BeginEvent(b.Event());
  T3PixelSel* unmatched = AddSelected(1, 1, 1, 30);
  T3PixelSel* noTrace = AddSelected(1, 3, 3, 30);
  T3PixelSel* good = AddSelected(1, 7, 9, 30);
  PresetPulseFields(unmatched);
  PresetPulseFields(noTrace);
  Access::AssignPixel();
  // Capturing starts after AssignPixel, so the text compared below comes from PulseFinding alone.
  StderrCapture err;
  Access::PulseFinding();
  // The -1 is the index that the unmatched record still has from its constructor.
  EXPECT_EQ(err.Text(),
            "FdPixelNumber is NULL, returned by TEyePixelList(-1) 0\n"
            "TEyePixelList::GetNumPixels()= 2\n"
            "TEyeFADCData::GetFADCData(" +
                std::to_string(PixelNo(1, 3, 3)) +
                ") is NULL !\n"
                "\tloop index= 1\n");
  ExpectPulseFieldsUnchanged(unmatched);
  ExpectPulseFieldsUnchanged(noTrace);
  // The good pixel comes last in the list, so its pulse shows that the loop goes on after both
  // failures. The means centred on 299 to 301 are equal and the earliest is taken.
  EXPECT_EQ(good->GetTPulse(), 299);
}

TEST(PulseFinding, ShortTracesAreReportedAndSkippedWithoutReadingPastThem) {
  struct ShortTrace {
    unsigned resolution;
    unsigned words;
  };
  // A trace needs 1000 words times its factor. The cases are an empty trace, one word short of the
  // pedestal region, and one word short of the full length. With 999 words the window 280..330
  // would still fit, yet the pixel is skipped.
  const std::vector<ShortTrace> cases = {{0, 0}, {0, 99}, {0, 999}, {1, 199}, {1, 1999}, {2, 399}, {2, 3999}};
  for (const ShortTrace& c : cases) {
    SCOPED_TRACE(std::to_string(c.resolution) + "/" + std::to_string(c.words));
    EventBuilder b;
    b.PixelWithTrace(1, 7, 9, eyet3::test::PulseTrace(c.words, 100, 250, 260, 3000), c.resolution);
    b.PixelWithTrace(1, 8, 9, eyet3::test::PulseTrace(1000, 100, 300, 300, 500));
    Access::BeginEvent(b.Event());
    T3PixelSel* shortOne = AddSelected(1, 7, 9, 30);
    T3PixelSel* good = AddSelected(1, 8, 9, 30);
    PresetPulseFields(shortOne);
    Access::AssignPixel();
    StderrCapture err;
    Access::PulseFinding();
    const std::string text = err.Text();
    // Only the pixel number and the loop index are looked for, not the full text.
    EXPECT_NE(text.find("TEyeFADCData::GetFADCData(" + std::to_string(PixelNo(1, 7, 9)) + ")"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\tloop index= 0\n"), std::string::npos) << text;
    ExpectPulseFieldsUnchanged(shortOne);
    EXPECT_EQ(good->GetTPulse(), 299);
  }
}

}  // namespace
