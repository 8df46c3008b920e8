#include "HandMadeEvents.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/EventBuilder.h"
#include "Kestrel/Fd.h"
#include "support/RandomEvents.h"

using eyet3::test::EventBuilder;
using eyet3::test::FlatTrace;
using eyet3::test::PulseTrace;
using eyet3::test::RandomEventMaker;
using eyet3::test::RandomEventProfile;

namespace eyet3::test::regression {

namespace {

constexpr uint32_t kNano = 500000000;

/// A pixel that triggers in bins first..last and shows a pulse 0.2 us after its first bin.
void Lit(EventBuilder& b, unsigned mirror, unsigned col, unsigned row, unsigned first, unsigned last,
         uint16_t amplitude = 200, unsigned resolution = 0) {
  b.TriggerRun(mirror, col, row, first, last);
  const unsigned factor = 1u << resolution;
  const unsigned start = (10 * first + 2) * factor;
  b.PixelWithTrace(mirror, col, row, PulseTrace(1000 * factor, 30, start, start + 2 * factor, amplitude), resolution);
}

/// A straight run of pixels along one row (horizontal) or one column (vertical), one bin apart.
void Line(EventBuilder& b, unsigned mirror, bool alongRow, unsigned fixed, unsigned from, unsigned to,
          unsigned firstBin, unsigned binsPerStep, unsigned resolution = 0) {
  unsigned bin = firstBin;
  for (unsigned k = from; k <= to; ++k, bin += binsPerStep) {
    const unsigned col = alongRow ? k : fixed;
    const unsigned row = alongRow ? fixed : k;
    // Long enough that four or five neighbours along the line are lit in every bin: a pattern.
    const unsigned last = std::min(99u, bin + 4 * std::max(1u, binsPerStep) + 1);
    Lit(b, mirror, col, row, bin, last, static_cast<uint16_t>(80 + 10 * (k - from)), resolution);
  }
}

/// n pixels along a row from `col`, lit in bins first..last (a straight pattern when n is 4 or 5).
void Segment(EventBuilder& b, unsigned mirror, unsigned col, unsigned row, unsigned n, unsigned first, unsigned last) {
  for (unsigned k = 0; k < n; ++k) Lit(b, mirror, col + k, row, first, last);
}

void Emit(const EventSink& sink, EventBuilder& b) { sink(b.Event()); }

/// `count` random events numbered from `firstNo`, their eyes 1 to 5 in turn.
void EmitRandom(const EventSink& sink, RandomEventMaker&& random, unsigned count, unsigned firstNo) {
  for (unsigned i = 0; i < count; ++i) {
    EventBuilder b(firstNo + i, 1 + i % 5);
    random.Make(b);
    Emit(sink, b);
  }
}

// A shower-like track down one column of mirror `mirror`, with its patterns.
void ColumnShower(EventBuilder& b, unsigned mirror, unsigned col, unsigned resolution = 0) {
  b.Time(mirror, kNano);
  Line(b, mirror, false, col, 3, 18, 20, 2, resolution);
  b.MarkPatterns(mirror);
}

}  // namespace

void MakeFileEvents(const EventSink& sink) {
  unsigned no = 1000;
  {  // The three missing inputs, one at a time and all at once.
    EventBuilder b(++no);
    ColumnShower(b, 1, 8);
    b.NoPixelList();
    b->CreateFADCData();  // a file holds traces only with their pixels
    Emit(sink, b);
  }
  {
    EventBuilder b(++no);
    ColumnShower(b, 1, 8);
    b.NoFADCData();
    Emit(sink, b);
  }
  {
    EventBuilder b(++no);
    ColumnShower(b, 1, 8);
    b.NoPixelData();
    Emit(sink, b);
  }
  {
    EventBuilder b(++no);
    b.NoPixelList().NoFADCData().NoPixelData();
    Emit(sink, b);
  }
  {  // Pattern classes beyond the tables, each on a straight line of four triggered pixels.
    EventBuilder b(++no);
    b.Time(3, kNano);
    for (unsigned k = 0; k < 18; ++k) {
      const unsigned col = 1 + k % 17, bin = 10 + k;
      b.Trigger(3, col, bin, 1u << 4).Trigger(3, col + 1, bin, 1u << 4).Trigger(3, col + 2, bin, 1u << 4);
      b.Trigger(3, col + 3, bin, 1u << 4).Pattern(3, col, bin, 109 + k);
    }
    ColumnShower(b, 4, 12);
    Emit(sink, b);
  }
  {  // The multiple pattern: enough pixels in its window, too few, windows cut by the camera's edges, and a
     // window whose pixels are all selected already.
    EventBuilder b(++no);
    b.Time(2, kNano);
    Segment(b, 2, 5, 10, 5, 20, 22);
    b.Pattern(2, 5, 20, 127).Pattern(2, 5, 22, 127);
    Segment(b, 2, 10, 5, 3, 30, 31);
    b.Pattern(2, 10, 30, 127);
    Segment(b, 2, 17, 1, 4, 40, 42);
    Segment(b, 2, 17, 2, 4, 40, 42);
    b.Pattern(2, 18, 40, 127);
    for (unsigned row = 19; row <= 22; ++row) Lit(b, 2, 20, row, 50, 50);
    b.Pattern(2, 20, 50, 127);
    Emit(sink, b);
  }
  {  // Trigger runs at the window's ends: confirmed in bin 0, running from bin 0, starting at 40 after a gap,
     // only in bin 99.
    EventBuilder b(++no);
    b.Time(1, kNano);
    Segment(b, 1, 2, 3, 4, 0, 0);
    Segment(b, 1, 6, 8, 4, 0, 30);
    Segment(b, 1, 10, 14, 4, 40, 45);
    b.TriggerRun(1, 10, 14, 38, 38);
    Segment(b, 1, 15, 19, 4, 99, 99);
    b.MarkPatterns(1);
    Emit(sink, b);
  }
  {  // Every class at both side columns of a fully triggered camera: offsets that leave the camera.
    EventBuilder b(++no);
    b.Time(2, kNano);
    for (unsigned bin = 0; bin < 100; ++bin) {
      b.Trigger(2, 1, bin, 0x3FFFFFu).Pattern(2, 1, bin, 1 + bin % 108);
      b.Trigger(2, 20, bin, 0x3FFFFFu).Pattern(2, 20, bin, 108 - bin % 108);
    }
    b.PixelWithTrace(2, 1, 1, FlatTrace(1000, 40)).PixelWithTrace(2, 20, 22, PulseTrace(1000, 40, 500, 510, 900));
    Emit(sink, b);
  }
  {  // Duplicates in the pixel list (the trace in the first or the later entry), pixels without a trace,
     // and selected pixels that the pixel list does not hold.
    EventBuilder b(++no);
    ColumnShower(b, 5, 9);
    b.Pixel(5, 9, 5).Pixel(5, 9, 7).Pixel(5, 9, 3);
    b.Time(6, kNano + 1000);
    b.TriggerRun(6, 3, 3, 30, 33).TriggerRun(6, 3, 4, 30, 33).TriggerRun(6, 4, 3, 30, 33).TriggerRun(6, 4, 4, 30, 33);
    b.MarkPatterns(6);
    b.Pixel(6, 3, 3).Pixel(6, 4, 4);
    Emit(sink, b);
  }
  {  // One triggered pixel; one pattern class on a word of one pixel; a class on a word without row bits.
    EventBuilder b(++no);
    Lit(b.Time(1, kNano), 1, 7, 7, 30, 35);
    Emit(sink, b);
  }
  {
    EventBuilder b(++no);
    Lit(b.Time(1, kNano), 1, 7, 7, 30, 35);
    b.Pattern(1, 7, 33, 5).Pattern(1, 9, 33, 12).Pattern(1, 12, 40, 127);
    Emit(sink, b);
  }
  {  // A muon: four pixels of one bin.
    EventBuilder b(++no);
    b.Time(4, kNano);
    Segment(b, 4, 9, 11, 4, 55, 55);
    b.MarkPatterns(4);
    Emit(sink, b);
  }
  {  // A close shower: one trigger bin for the whole line, pulses spread over 0.9 us.
    EventBuilder b(++no);
    b.Time(2, kNano);
    for (unsigned row = 3; row <= 18; ++row) {
      b.TriggerRun(2, 14, row, 30, 36);
      const unsigned start = 302 + (row - 3) * 9 / 15;
      b.PixelWithTrace(2, 14, row, PulseTrace(1000, 30, start, start + 2, static_cast<uint16_t>(100 + 5 * row)));
    }
    b.MarkPatterns(2);
    Emit(sink, b);
  }
  {  // Horizontal tracks: along one row, fast and slow, in one mirror and across two.
    EventBuilder b(++no);
    b.Time(3, kNano);
    Line(b, 3, true, 11, 2, 19, 10, 1);
    b.MarkPatterns(3);
    Emit(sink, b);
  }
  {
    EventBuilder b(++no);
    b.Time(3, kNano).Time(4, kNano + 700);
    Line(b, 3, true, 6, 10, 20, 20, 3);
    Line(b, 4, true, 6, 1, 8, 53, 3);
    b.MarkPatterns(3);
    b.MarkPatterns(4);
    Emit(sink, b);
  }
  {  // Vertical showers at every resolution, and one whose pixels mix the resolutions.
    for (unsigned resolution : {0u, 1u, 2u}) {
      EventBuilder b(++no);
      ColumnShower(b, 2, 11, resolution);
      Emit(sink, b);
    }
    EventBuilder b(++no);
    b.Time(2, kNano);
    for (unsigned row = 3; row <= 16; ++row) Lit(b, 2, 4, row, 10 + 3 * row, 24 + 3 * row, 150, row % 3);
    b.MarkPatterns(2);
    Emit(sink, b);
  }
  {  // Windows at the end of the trace, flat traces and trace words with flag bits above the data.
    EventBuilder b(++no);
    b.Time(1, kNano);
    for (unsigned col = 14; col <= 17; ++col) b.TriggerRun(1, col, 5, 97, 99);
    b.PixelWithTrace(1, 14, 5, PulseTrace(1000, 30, 990, 999, 500)).PixelWithTrace(1, 15, 5, FlatTrace(1000, 30));
    std::vector<uint16_t> flagged = PulseTrace(4000, 30, 3900, 3990, 700);
    for (uint16_t& w : flagged) w = static_cast<uint16_t>(w | 0xF000u);
    b.PixelWithTrace(1, 16, 5, flagged, 2).PixelWithTrace(1, 17, 5, FlatTrace(2000, 0), 1);
    b.MarkPatterns(1);
    Emit(sink, b);
  }
  {  // Trigger data of all six mirrors, one without any word, and a pointing of its own for one mirror.
    EventBuilder b(++no);
    for (unsigned m = 1; m <= 5; ++m) {
      b.Time(m, kNano + 100 * m);
      Line(b, m, false, 2 + 3 * m, 4, 15, 10 + 5 * m, 1);
      b.MarkPatterns(m);
    }
    b.MirrorData(6).Time(6, kNano);
    Kestrel::FdGeometry::_CameraPointingRec pointing;
    pointing.fHashValue = 77;
    pointing.fAzimuth = 12.5;
    pointing.fElevation = 20.25;
    b->GetGeometryData()->SetCameraPointing(3, pointing);
    Emit(sink, b);
  }
  {  // Eye 5 and its three mirrors; an event number below the previous one and a negative one.
    EventBuilder b(7, 5);
    for (unsigned m = 1; m <= 3; ++m) {
      b.Time(m, kNano);
      Line(b, m, false, 5 + m, 2, 20, 15, 2);
      b.MarkPatterns(m);
    }
    Emit(sink, b);
    EventBuilder c(static_cast<unsigned>(-5), 5);
    ColumnShower(c, 2, 3);
    Emit(sink, c);
  }
  EmitRandom(sink, RandomEventMaker(20240611u, RandomEventProfile::CorpusFileEvents()), 80, 2000);
}

void MakeMemoryEvents(const EventSink& sink) {
  unsigned no = 3000;
  {  // A shower one of whose mirrors has no time stamp.
    EventBuilder b(++no);
    ColumnShower(b, 1, 6);
    b.TriggerRun(2, 10, 10, 40, 44).TriggerRun(2, 10, 11, 40, 44).TriggerRun(2, 11, 10, 40, 44);
    b.TriggerRun(2, 11, 11, 40, 44);
    b.MarkPatterns(2);
    b.PixelWithTrace(2, 10, 10, PulseTrace(1000, 30, 402, 405, 300));
    Emit(sink, b);
  }
  {  // Traces too short for the pedestal, too short for their resolution, and too long.
    EventBuilder b(++no);
    b.Time(2, kNano);
    Line(b, 2, false, 7, 3, 10, 20, 2);
    b.PixelWithTrace(2, 7, 11, PulseTrace(99, 30, 50, 60, 400));
    b.TriggerRun(2, 7, 11, 36, 39);
    b.PixelWithTrace(2, 7, 12, PulseTrace(1500, 30, 380, 390, 400), 1);
    b.TriggerRun(2, 7, 12, 38, 41);
    b.PixelWithTrace(2, 7, 13, PulseTrace(1200, 30, 400, 410, 400));
    b.TriggerRun(2, 7, 13, 40, 43);
    b.MarkPatterns(2);
    Emit(sink, b);
  }
  {  // Pixel numbers that name no pixel in the list.
    EventBuilder b(++no);
    ColumnShower(b, 3, 15);
    b.Pixel(0, 15, 5).Pixel(7, 15, 5).Pixel(3, 0, 5).Pixel(3, 21, 23);
    Emit(sink, b);
  }
  EmitRandom(sink, RandomEventMaker(424242u, RandomEventProfile::CorpusMemoryEvents()), 40, 4000);
}

}  // namespace eyet3::test::regression
