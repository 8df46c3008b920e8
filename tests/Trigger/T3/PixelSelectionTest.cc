/// @file PixelSelectionTest.cc
/// @brief Selection of the trigger-pattern pixels: trigger runs, record order, camera edges, multiple patterns.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ClassifierTestAccess.h"
#include "support/EventBuilder.h"
#include "support/StderrCapture.h"

using Access = EyeEventClassifierTestAccess;
using eyet3::test::EventBuilder;

// The test program's nothrow allocation fails once when asked to, so that a record cannot be created.
namespace {
int gNothrowFailAfter = -1;  // allocations to let through before the failing one; -1: none fails
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gNothrowFailAfter == 0) {
    gNothrowFailAfter = -1;
    return nullptr;
  }
  if (gNothrowFailAfter > 0) --gNothrowFailAfter;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using Pixel = std::pair<int, int>;              // column, row
using Record = std::tuple<int, int, int, int>;  // mirror, column, row, T1

std::vector<Record> Records() {
  std::vector<Record> out;
  const T3PixelList& list = Access::List();
  for (int i = 0; i < list.GetT3Pixels(); ++i) {
    const T3PixelSel* p = list.GetPixel(static_cast<unsigned>(i));
    out.emplace_back(p->GetMirror(), p->GetCol(), p->GetRow(), p->GetT1());
  }
  return out;
}

std::vector<Pixel> Pixels() {
  std::vector<Pixel> out;
  for (const Record& r : Records()) out.emplace_back(std::get<1>(r), std::get<2>(r));
  return out;
}

void TriggerPixels(EventBuilder& b, unsigned mirror, unsigned bin, const std::vector<Pixel>& pixels) {
  for (const Pixel& p : pixels) b.Trigger(mirror, static_cast<unsigned>(p.first), bin, 1u << (p.second - 1));
}

// Runs the selection of every mirror of the event, one after the other, as the driver does.
void Select(EventBuilder& b) {
  Access::BeginEvent(b.Event());
  for (int m = 1; m <= 6; ++m)
    if (b->GetPixelData()->GetPixelData(static_cast<unsigned>(m))) Access::SelectMirror(b.Event(), m);
}

// ---------------------------------------------------------------------------------------------
// The first bin of a pixel's trigger run

struct BinRun {
  unsigned first, last;
};

struct TriggerRunCase {
  const char* name;
  unsigned patternBin;
  std::vector<std::vector<BinRun>> runs;  // per pixel of the line (4,5) (5,5) (6,5) (7,5)
  std::vector<int> t1;
};

TEST(PixelSelection, T1IsTheFirstBinOfTheTriggerRunAndNeverZero) {
  const std::vector<TriggerRunCase> cases = {
      {"pattern in bin 0", 0, {{{0, 0}}, {{0, 0}}, {{0, 0}}, {{0, 0}}}, {1, 1, 1, 1}},
      {"runs from bins 0, 1, 2 and 29", 30, {{{0, 30}}, {{1, 30}}, {{2, 30}}, {{29, 30}}}, {1, 1, 2, 29}},
      {"run from bin 40, a later run, an earlier gap, a run from 0",
       45,
       {{{40, 45}}, {{45, 60}}, {{10, 20}, {43, 45}}, {{0, 45}}},
       {40, 45, 43, 1}},
      {"pattern in the last bin", 99, {{{99, 99}}, {{98, 99}}, {{0, 99}}, {{50, 99}}}, {99, 98, 1, 50}},
  };
  for (const TriggerRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    EventBuilder b;
    for (unsigned i = 0; i < 4; ++i)
      for (const BinRun& run : c.runs[i]) b.TriggerRun(1, 4 + i, 5, run.first, run.last);
    b.Pattern(1, 4, c.patternBin, 53);  // four pixels in a row: (22, 44, 66)
    Select(b);
    EXPECT_EQ(Records(),
              (std::vector<Record>{{1, 4, 5, c.t1[0]}, {1, 5, 5, c.t1[1]}, {1, 6, 5, c.t1[2]}, {1, 7, 5, c.t1[3]}}));
  }
}

// ---------------------------------------------------------------------------------------------
// Order of the records, and one record per pixel and mirror

TEST(PixelSelection, RecordsFollowBinColumnRowAndTableOrderWithOneRecordPerPixel) {
  EventBuilder b;
  // Bin 30: a row of four from column 2, and in column 4 two starts of class 5 (even rows: -1, +1, +2),
  // the first of which shares (4,5) with the row.
  TriggerPixels(b, 1, 30, {{3, 5}, {4, 5}, {5, 5}, {4, 3}, {4, 4}, {4, 6}, {4, 9}, {4, 10}, {4, 11}, {4, 12}});
  b.TriggerRun(1, 2, 5, 28, 30);
  b.Pattern(1, 2, 30, 53);
  b.Pattern(1, 4, 30, 5);
  // Bin 50: a row of four from column 1; only (1,5) is new, (2,5) keeps its record and T1 from bin 30.
  b.TriggerRun(1, 2, 5, 48, 50);
  TriggerPixels(b, 1, 50, {{1, 5}, {3, 5}, {4, 5}});
  b.Pattern(1, 1, 50, 53);
  // The same pixels in mirror 2 get records of their own.
  TriggerPixels(b, 2, 30, {{2, 5}, {3, 5}, {4, 5}, {5, 5}});
  b.Pattern(2, 2, 30, 53);

  Select(b);
  EXPECT_EQ(Records(), (std::vector<Record>{{1, 2, 5, 28},
                                            {1, 3, 5, 30},
                                            {1, 4, 5, 30},
                                            {1, 5, 5, 30},
                                            {1, 4, 4, 30},
                                            {1, 4, 3, 30},
                                            {1, 4, 6, 30},
                                            {1, 4, 10, 30},
                                            {1, 4, 9, 30},
                                            {1, 4, 11, 30},
                                            {1, 4, 12, 30},
                                            {1, 1, 5, 50},
                                            {2, 2, 5, 30},
                                            {2, 3, 5, 30},
                                            {2, 4, 5, 30},
                                            {2, 5, 5, 30}}));
  EXPECT_EQ(Access::NT1(), 12 + 4);
}

// ---------------------------------------------------------------------------------------------
// The camera's edges: the pattern test works on the linear index alone

struct EdgeCase {
  const char* name;
  int patternClass;
  Pixel start;
  std::vector<Pixel> others;    // triggered with the starting pixel
  std::vector<Pixel> selected;  // expected, in record order
};

TEST(PixelSelection, PatternsAtTheCameraEdges) {
  const std::vector<EdgeCase> cases = {
      {"a pixel above index 440", 53, {18, 5}, {{19, 5}, {20, 5}}, {}},
      {"a pixel below index 1", 12, {1, 2}, {{1, 1}, {1, 20}}, {}},  // even row: -3, -1, +18
      {"a step past row 22 lands in the next column",
       1,
       {3, 22},
       {{4, 1}, {4, 2}, {4, 4}},  // even: 1, 2, 4
       {{3, 22}, {4, 1}, {4, 2}, {4, 4}}},
      {"a step below row 1 lands in the previous column",
       12,
       {5, 2},
       {{4, 21}, {5, 1}, {5, 20}},
       {{5, 2}, {4, 21}, {5, 1}, {5, 20}}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EventBuilder b;
    TriggerPixels(b, 1, 7, {c.start});
    TriggerPixels(b, 1, 7, c.others);
    b.Pattern(1, static_cast<unsigned>(c.start.first), 7, static_cast<unsigned>(c.patternClass));
    Select(b);
    EXPECT_EQ(Pixels(), c.selected);
  }
}

// ---------------------------------------------------------------------------------------------
// Counting the triggered pixels

TEST(PixelSelection, CountsDistinctPixelsOfBins0To98OverAllMirrors) {
  EventBuilder b;
  b.TriggerRun(1, 10, 10, 0, 98);                                       // one pixel, many bins
  TriggerPixels(b, 1, 99, {{11, 11}, {2, 3}, {3, 3}, {4, 3}, {5, 3}});  // bin 99 only
  b.Pattern(1, 2, 99, 53);
  TriggerPixels(b, 2, 98, {{1, 1}});
  TriggerPixels(b, 2, 0, {{20, 22}});

  Access::BeginEvent(b.Event());
  Access::SelectMirror(b.Event(), 1);
  EXPECT_EQ(Access::NT1(), 1);
  EXPECT_EQ(Records(), (std::vector<Record>{{1, 2, 3, 99}, {1, 3, 3, 99}, {1, 4, 3, 99}, {1, 5, 3, 99}}));
  Access::SelectMirror(b.Event(), 2);
  EXPECT_EQ(Access::NT1(), 3);
}

// ---------------------------------------------------------------------------------------------
// Pattern classes without a table row, and the multiple pattern

TEST(PixelSelection, ClassesBeyondTheTablesSelectNothing) {
  for (unsigned patternClass = 0; patternClass <= 127; ++patternClass) {
    SCOPED_TRACE(patternClass);
    EventBuilder b;
    for (unsigned col = 1; col <= 20; ++col) b.Trigger(1, col, 5, 0x3FFFFFu);  // the whole camera
    b.Pattern(1, 5, 5, patternClass);
    Select(b);
    const std::vector<Pixel> px = Pixels();
    const std::set<Pixel> distinct(px.begin(), px.end());
    EXPECT_EQ(distinct.size(), px.size());
    const bool hasOffsets = (patternClass >= 1 && patternClass <= 108) || patternClass == 127;
    EXPECT_EQ(px.empty(), !hasOffsets);
  }
}

// Class 12 from (18,2) reaches out of the multiple-pattern window: (17,21) and (18,20) lie
// outside it, (18,1) inside. The window of (18,2) holds columns 18 to 20 and rows 1 to 6.
const std::vector<Pixel> kWrappingPattern = {{18, 2}, {17, 21}, {18, 1}, {18, 20}};

std::vector<Pixel> Join(std::vector<Pixel> a, const std::vector<Pixel>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct MultiCase {
  const char* name;
  Pixel start;
  std::vector<Pixel> triggered;
  std::vector<Pixel> selected;
};

TEST(PixelSelection, MultiplePatternTestsEveryClassWhenFourPixelsAreInItsWindow) {
  const std::vector<MultiCase> cases = {
      {"three in the window, the rest just outside it",
       {18, 2},
       Join(kWrappingPattern, {{20, 6}, {17, 2}, {18, 7}, {19, 7}}),
       {}},
      {"four in the window", {18, 2}, Join(kWrappingPattern, {{20, 6}, {20, 1}}), kWrappingPattern},
      // Class 1 (odd row: 2, 4, 23) and class 53 (22, 44, 66) from the same start, in class order.
      {"two classes from one start",
       {5, 5},
       {{8, 5}, {7, 5}, {6, 5}, {6, 6}, {5, 9}, {5, 7}, {5, 5}},
       {{5, 5}, {5, 7}, {5, 9}, {6, 6}, {6, 5}, {7, 5}, {8, 5}}},
  };
  for (const MultiCase& c : cases) {
    SCOPED_TRACE(c.name);
    EventBuilder b;
    TriggerPixels(b, 1, 12, c.triggered);
    b.Pattern(1, static_cast<unsigned>(c.start.first), 12, 127);
    Select(b);
    EXPECT_EQ(Pixels(), c.selected);
  }
}

TEST(PixelSelection, MultiplePatternNeedsANewPixelInItsWindow) {
  EventBuilder b;
  TriggerPixels(b, 1, 12, kWrappingPattern);
  TriggerPixels(b, 1, 12, {{20, 6}, {20, 1}});
  Select(b);  // no pattern class anywhere: selects nothing, leaves the mirror prepared
  ASSERT_TRUE(Pixels().empty());
  for (const Pixel& p : std::vector<Pixel>{{18, 2}, {18, 1}, {20, 6}, {20, 1}})
    Access::PixelSelected()[p.first][p.second] = true;

  Access::TestMultiPattern(18, 2, 12);
  EXPECT_TRUE(Pixels().empty());

  Access::PixelSelected()[20][6] = false;
  Access::TestMultiPattern(18, 2, 12);
  EXPECT_EQ(Pixels(), (std::vector<Pixel>{{17, 21}, {18, 20}}));
}

// ---------------------------------------------------------------------------------------------
// A record that cannot be created

TEST(PixelSelection, FailedRecordIsLoggedAndItsPixelStaysSelected) {
  eyet3::test::LogCapture log;
  EventBuilder b;
  TriggerPixels(b, 1, 20, {{4, 5}, {5, 5}, {6, 5}, {7, 5}});
  b.Pattern(1, 4, 20, 53);
  TriggerPixels(b, 1, 21, {{5, 5}, {6, 5}, {7, 5}, {8, 5}});  // shares (5,5) one bin later
  b.Pattern(1, 5, 21, 53);

  Access::BeginEvent(b.Event());
  T3BlockCache::Release();  // records of earlier tests would be recycled without asking the heap
  gNothrowFailAfter = 1;    // the record of (5,5)
  Access::SelectMirror(b.Event(), 1);
  gNothrowFailAfter = -1;

  EXPECT_EQ(Pixels(), (std::vector<Pixel>{{4, 5}, {6, 5}, {7, 5}, {8, 5}}));
  EXPECT_EQ(log.Error(), "EyeEventClassifier::TestPattern() - new T3PixelSel() returned NULL-ptr!\n");
}

// ---------------------------------------------------------------------------------------------
// The empty event, decided on the whole event's list

struct EmptyRuleCase {
  const char* name;
  void (*build)(EventBuilder&);
  int records;
  TEyeEventHeader::EEventClass eventClass;
};

void FourInOneBin(EventBuilder& b, unsigned mirror) {
  TriggerPixels(b, mirror, 40, {{4, 5}, {5, 5}, {6, 5}, {7, 5}});
  b.Pattern(mirror, 4, 40, 53);
}

TEST(EmptyEvent, IsDecidedOnTheListOfAllMirrors) {
  const std::vector<EmptyRuleCase> cases = {
      {"one mirror with data and no pattern", [](EventBuilder& b) { b.MirrorData(1); }, 0, TEyeEventHeader::kEmpty},
      // No traces: every pulse time becomes the same time, a spread of 0.
      {"a mirror with data but no pattern, then one with 60 records",
       [](EventBuilder& b) {
         b.MirrorData(1);
         for (unsigned col = 1; col <= 20; ++col) b.Trigger(2, col, 20, 0x54u);  // rows 3, 5 and 7
         for (unsigned col = 1; col <= 17; ++col) b.Pattern(2, col, 20, 53);
       },
       60, TEyeEventHeader::kLongMuon},
      {"a mirror with data but no pattern, then four in one bin",
       [](EventBuilder& b) {
         b.MirrorData(3);
         FourInOneBin(b, 5);
       },
       4, TEyeEventHeader::kIsMuon},
      {"four in one bin in the first mirror, nothing in the second",
       [](EventBuilder& b) {
         FourInOneBin(b, 1);
         b.MirrorData(2);
       },
       4, TEyeEventHeader::kIsMuon},
      // The empty list's class: no triggered pixel, no time.
      {"trigger data without any mirror", [](EventBuilder&) {}, 0, TEyeEventHeader::kNoise},
  };
  EyeEventClassifier& classifier = Access::Classifier();
  for (const EmptyRuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    eyet3::test::LogCapture log;
    EventBuilder b;
    for (unsigned m = 1; m <= 6; ++m) b.Time(m, 500000000u);
    c.build(b);
    {
      eyet3::test::StderrCapture err;
      classifier.DoClassification(&b.Event());
    }
    ASSERT_NE(classifier.GetT3PixelList(), nullptr);
    EXPECT_EQ(classifier.GetNPixels(), c.records);
    EXPECT_EQ(classifier.GetEventClass(), c.eventClass);
  }
}

}  // namespace
