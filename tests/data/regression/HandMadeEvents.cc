#include "HandMadeEvents.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "EventBuilder.h"
#include "Fd.h"

using eyet3::test::EventBuilder;
using eyet3::test::FlatTrace;
using eyet3::test::PulseTrace;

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

/// Random events of every kind of trigger: noise, tracks, bursts, corrupted pattern classes, duplicate and
/// trace-less pixels. With `fileSafe` they stay within what the event files hold; without, they also have
/// mirrors without a time stamp, traces of a length their resolution does not have and invalid pixels.
class RandomEvents {
 public:
  RandomEvents(uint32_t seed, bool fileSafe) : fRng(seed), fFileSafe(fileSafe) {}

  void Make(EventBuilder& b) {
    for (unsigned m = 1; m <= 6; ++m) {
      if (!Chance(0.4)) continue;
      b.MirrorData(m);
      if (fFileSafe || Chance(0.8)) b.Time(m, Uniform(0, 999999999));
      switch (Uniform(0, 3)) {
        case 0: Noise(b, m); break;
        case 1: Track(b, m); break;
        case 2: Burst(b, m); break;
        default: break;  // trigger data without a trigger
      }
      if (Chance(0.6)) b.MarkPatterns(m);
      const unsigned corrupt = Uniform(0, 4);
      for (unsigned i = 0; i < corrupt; ++i) {
        // The draws in a fixed order (the last argument first, as the corpus was made), not left to the compiler.
        const unsigned pattern = Uniform(0, 127), bin = Uniform(0, 99), col = Uniform(1, 20);
        b.Pattern(m, col, bin, pattern);
      }
    }
    ReadOut(b);
    if (Chance(0.03)) {
      b.NoPixelList();
      if (fFileSafe) b->CreateFADCData();  // a file holds traces only with their pixels
    }
    if (Chance(0.03)) b.NoFADCData();
    if (Chance(0.03)) b.NoPixelData();
  }

 private:
  struct Hit {
    unsigned mirror, col, row, bin;
  };

  unsigned Uniform(unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(fRng); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(fRng); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(fRng); }

  void Fire(EventBuilder& b, unsigned m, unsigned col, unsigned row, unsigned first, unsigned last) {
    b.TriggerRun(m, col, row, first, last);
    fHits.push_back({m, col, row, first});
  }

  void Noise(EventBuilder& b, unsigned m) {
    const unsigned n = Uniform(1, 25);
    for (unsigned i = 0; i < n; ++i) {
      const unsigned first = Uniform(0, 99);
      const unsigned length = Uniform(0, 8), row = Uniform(1, 22), col = Uniform(1, 20);  // fixed order
      Fire(b, m, col, row, first, std::min(99u, first + length));
    }
  }

  void Track(EventBuilder& b, unsigned m) {
    const double angle = Real(0.0, 6.283185307179586);
    double x = Real(1.0, 20.5);
    double y = Real(0.9, 19.1);
    unsigned bin = Uniform(0, 90);
    const unsigned binsPerStep = Uniform(0, 2);
    const unsigned length = Uniform(0, 6);
    std::set<std::pair<int, int>> seen;
    for (int step = 0; step < 40; ++step, x += std::cos(angle), y += std::sin(angle)) {
      const int row = static_cast<int>(std::lround(y / (std::sqrt(3.0) / 2.0)));
      const int col = static_cast<int>(std::lround(x - (row % 2 != 0 ? 0.5 : 0.0)));
      if (col < 1 || col > 20 || row < 1 || row > 22) continue;
      if (!seen.insert({col, row}).second) continue;
      if (!Chance(0.9)) continue;
      Fire(b, m, static_cast<unsigned>(col), static_cast<unsigned>(row), bin, std::min(99u, bin + length));
      bin = std::min(99u, bin + binsPerStep);
    }
  }

  void Burst(EventBuilder& b, unsigned m) {
    const unsigned first = Uniform(0, 97);
    const unsigned last = std::min(99u, first + Uniform(0, 3));
    const unsigned c0 = Uniform(1, 20);
    const unsigned c1 = std::min(20u, c0 + Uniform(0, 2));
    for (unsigned col = c0; col <= c1; ++col)
      for (unsigned bin = first; bin <= last; ++bin) {
        b.Trigger(m, col, bin, 0x3FFFFFu);
        b.Pattern(m, col, bin, Chance(0.5) ? 127 : Uniform(0, 127));
      }
    for (unsigned col = c0; col <= c1; ++col)
      for (unsigned row = 1; row <= 22; row += 3) fHits.push_back({m, col, row, first});
  }

  std::vector<uint16_t> Trace(unsigned resolution, unsigned firstBin) {
    const unsigned factor = 1u << resolution;
    unsigned n = 1000 * factor;
    if (!fFileSafe) {
      const unsigned kind = Uniform(0, 5);
      if (kind == 0) n = Uniform(0, n - 1);  // too short
      if (kind == 1) n += Uniform(1, 300);   // longer than its resolution says
    }
    const double sigma = Real(0.0, 8.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<uint16_t> trace(n);
    for (uint16_t& w : trace) w = static_cast<uint16_t>(std::clamp(100.0 + sigma * gauss(fRng), 0.0, 4095.0));
    if (Chance(0.8)) {
      const unsigned centre = (10 * firstBin + Uniform(0, 30)) * factor;
      const double height = Real(0.0, 3000.0);
      for (unsigned i = 0; i < 10 * factor && centre + i < n; ++i)
        trace[centre + i] = static_cast<uint16_t>(std::min(4095.0, trace[centre + i] + height));
    }
    if (Chance(0.05))
      for (uint16_t& w : trace) w = static_cast<uint16_t>(w | (Uniform(0, 15) << 12));  // flag bits above the data
    return trace;
  }

  void ReadOut(EventBuilder& b) {
    for (const Hit& h : fHits) {
      if (!Chance(0.85)) continue;
      const unsigned copies = Chance(0.1) ? 2 : 1;
      for (unsigned k = 0; k < copies; ++k) {
        if (Chance(0.15)) {
          b.Pixel(h.mirror, h.col, h.row);  // no trace
        } else {
          const unsigned resolution = Chance(0.7) ? 0 : Uniform(1, 2);
          b.PixelWithTrace(h.mirror, h.col, h.row, Trace(resolution, h.bin), resolution);
        }
      }
    }
    if (!fFileSafe) {
      const unsigned strays = Uniform(0, 3);
      for (unsigned i = 0; i < strays; ++i) {
        const unsigned row = Uniform(0, 23), col = Uniform(0, 21), mirror = Uniform(0, 7);  // fixed order
        b.Pixel(mirror, col, row);
      }
    }
    fHits.clear();
  }

  std::mt19937 fRng;
  bool fFileSafe;
  std::vector<Hit> fHits;
};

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
  RandomEvents random(20240611u, true);
  for (unsigned i = 0; i < 80; ++i) {
    EventBuilder b(2000 + i, 1 + i % 5);
    random.Make(b);
    Emit(sink, b);
  }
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
  RandomEvents random(424242u, false);
  for (unsigned i = 0; i < 40; ++i) {
    EventBuilder b(4000 + i, 1 + i % 5);
    random.Make(b);
    Emit(sink, b);
  }
}

}  // namespace eyet3::test::regression
