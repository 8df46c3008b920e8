#pragma once
/// @file BenchEvents.h
/// @brief Events of the classifier benchmarks: simulated kinds on one or six mirrors, crafted sizes, the worst case.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Simulation/EventSimulator.h"
#include "Kestrel/Fd.h"
#include "SltPattern/SltPatternFinder.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::bench {

using EventPool = std::vector<std::unique_ptr<TEyeEvent>>;

/// Number of triggered (mirror, column, bin, row) bits of a mirror.
inline unsigned TriggerBits(const TMirrorPixelData& data) {
  unsigned n = 0;
  for (unsigned col = 1; col <= 20; ++col)
    for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin)
      n += static_cast<unsigned>(__builtin_popcount(data.GetPixelData(col, bin)->GetPixel()));
  return n;
}

/// The mirror of an event with the most trigger bits, 0 when it has no trigger data.
inline unsigned BusiestMirror(const TEyeEvent& event) {
  const TEyePixelData* trigger = event.GetPixelData();
  unsigned best = 0, bestBits = 0;
  for (unsigned m = 1; trigger && m <= 6; ++m) {
    const TMirrorPixelData* data = trigger->GetPixelData(m);
    if (!data) continue;
    const unsigned bits = TriggerBits(*data);
    if (best == 0 || bits > bestBits) best = m, bestBits = bits;
  }
  return best;
}

/// A new event that carries mirror `from` of `source` (trigger words, time stamp, pointing, pixels and
/// traces) on each of mirrors 1..`copies`; the event number is 1 in every event, so that cycling through
/// a pool is no run change.
inline std::unique_ptr<TEyeEvent> Replicate(const TEyeEvent& source, unsigned from, unsigned copies) {
  auto event = std::make_unique<TEyeEvent>();
  event->SetEyeNo(1);
  event->GetEventHeader()->SetEventNo(1);
  TEyePixelData& trigger = event->CreatePixelData();
  TEyePixelList& list = event->CreatePixelList();
  TEyeFADCData& fadc = event->CreateFADCData();
  const TMirrorPixelData* words = source.GetPixelData() ? source.GetPixelData()->GetPixelData(from) : nullptr;
  const TTimeStamp* stamp = source.GetEventHeader()->GetRawMirrorTimeStamp(from);
  for (unsigned m = 1; m <= copies && words; ++m) {
    TMirrorPixelData* copy = trigger.AddMirror(m);
    for (unsigned col = 1; col <= 20; ++col)
      for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin)
        copy->SetPixelData(col, bin, words->GetPixelData(col, bin)->fWord);
    if (stamp) event->GetEventHeader()->SetRawMirrorTimeStamp(m, *stamp);
  }
  const TEyePixelList* pixels = source.GetPixelList();
  for (unsigned m = 1; m <= copies && pixels; ++m)
    for (unsigned i = 0; i < pixels->GetNumPixels(); ++i) {
      const Kestrel::_FdPixelNumber* p = pixels->GetPixel(i);
      if (Kestrel::Fd::GetEyeMirrorNo(p) != from) continue;
      const Kestrel::_PixelNumber* q = Kestrel::Fd::GetPixelNumber(p);
      const Kestrel::_FdPixelNumber moved =
          Kestrel::Fd::MakeFdPixelNumber(m, Kestrel::Fd::GetColumnNo(q), Kestrel::Fd::GetRowNo(q));
      list.AddPixel(moved);
      const TFADCData* trace = source.GetFADCData() ? source.GetFADCData()->GetFADCData(p) : nullptr;
      if (!trace) continue;
      if (TFADCData* out = fadc.AddFADCData(moved)) {
        TFADCWord* w = out->Resize(moved, trace->GetTraceResolution(), trace->GetNFADCBins());
        std::copy(trace->GetFADCTrace(), trace->GetFADCTrace() + trace->GetNFADCBins(), w);
      }
    }
  return event;
}

/// `count` simulated events of a kind (or of the default mix for an empty kind), each reduced to its busiest
/// mirror on `mirrors` mirrors; with mirrors 0 the events are kept as the simulator made them.
inline EventPool SimulatedPool(const std::string& kind, unsigned resolution, unsigned mirrors, unsigned count) {
  SimOptions options;
  options.seed = 2024;
  options.resolution = resolution;
  EventSimulator simulator(options);
  EventPool pool;
  TEyeEvent event;
  for (uint64_t i = 0; pool.size() < count && i < 50u * count; ++i) {
    if (kind.empty())
      simulator.Generate(i, event);
    else
      simulator.Generate(i, kind, event);
    if (mirrors == 0) {
      event.GetEventHeader()->SetEventNo(1);
      pool.push_back(std::make_unique<TEyeEvent>(std::move(event)));
      event = TEyeEvent();
      continue;
    }
    const unsigned from = BusiestMirror(event);
    if (from != 0) pool.push_back(Replicate(event, from, mirrors));
  }
  return pool;
}

/// A trace of `bins` words: a pedestal of 40 with a little noise, and a pulse 0.2 us after trigger bin t1.
inline void PulseTrace(TEyeFADCData& fadc, Kestrel::_FdPixelNumber pixel, unsigned resolution, unsigned t1,
                       uint32_t seed) {
  TFADCData* out = fadc.AddFADCData(pixel);
  if (!out) return;
  const unsigned factor = 1u << resolution;
  TFADCWord* w = out->Resize(pixel, resolution, 1000u * factor);
  for (unsigned i = 0; i < 1000u * factor; ++i) {
    seed = seed * 1664525u + 1013904223u;
    w[i].fWord = static_cast<uint16_t>(38 + (seed >> 29));
  }
  const unsigned start = (10 * t1 + 2) * factor;
  for (unsigned i = start; i < start + 3 * factor && i < 1000u * factor; ++i) w[i].fWord = 400;
}

/// Sets the pattern classes that the trigger would find in every bin of a mirror.
inline void MarkPatterns(TMirrorPixelData& data) {
  for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) {
    uint32_t bits[SltPatternFinder::kNColumn + 1] = {};
    uint8_t classes[SltPatternFinder::kNColumn + 1] = {};
    for (unsigned col = 1; col <= 20; ++col) bits[col] = data.GetPixelData(col, bin)->GetPixel();
    SltPatternFinder::Find(bits, classes);
    for (unsigned col = 1; col <= 20; ++col)
      if (classes[col] != 0) data.SetPixelData(col, bin, TPixelTriggerWord::Compose(bits[col], classes[col]));
  }
}

/// An event of mirror 1 whose selection takes exactly `pixels` pixels (10 to 440): rows of the camera lit
/// one after the other, 20 pixels a row and a last shorter row of at least four, each row in its own bins.
inline std::unique_ptr<TEyeEvent> SizedEvent(unsigned pixels, unsigned resolution) {
  auto event = std::make_unique<TEyeEvent>();
  event->SetEyeNo(1);
  event->GetEventHeader()->SetEventNo(1);
  event->GetEventHeader()->SetRawMirrorTimeStamp(1, TTimeStamp(1356000000u, 500000000u));
  TMirrorPixelData& data = *event->CreatePixelData().AddMirror(1);
  TEyePixelList& list = event->CreatePixelList();
  TEyeFADCData& fadc = event->CreateFADCData();
  for (unsigned k = 0; k < pixels; ++k) {
    const unsigned row = 1 + k / 20, col = 1 + k % 20;
    const unsigned t1 = 10 + 3 * row;
    for (unsigned bin = t1; bin < t1 + 4; ++bin)
      data.SetPixelData(col, bin, data.GetPixelData(col, bin)->fWord | (1u << (row - 1)));
    const Kestrel::_FdPixelNumber p = Kestrel::Fd::MakeFdPixelNumber(1, col, row);
    list.AddPixel(p);
    PulseTrace(fadc, p, resolution, t1 + (col % 3), 7u * k + 1u);
  }
  MarkPatterns(data);
  return event;
}

/// The worst case: six mirrors, every pixel triggered in every bin, class 127 in every column word, and
/// every pixel read out with a trace.
inline std::unique_ptr<TEyeEvent> WorstCaseEvent(unsigned resolution) {
  auto event = std::make_unique<TEyeEvent>();
  event->SetEyeNo(1);
  event->GetEventHeader()->SetEventNo(1);
  TEyePixelData& trigger = event->CreatePixelData();
  TEyePixelList& list = event->CreatePixelList();
  TEyeFADCData& fadc = event->CreateFADCData();
  for (unsigned m = 1; m <= 6; ++m) {
    event->GetEventHeader()->SetRawMirrorTimeStamp(m, TTimeStamp(1356000000u, 500000000u));
    TMirrorPixelData& data = *trigger.AddMirror(m);
    for (unsigned col = 1; col <= 20; ++col)
      for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin)
        data.SetPixelData(col, bin, TPixelTriggerWord::Compose(0x3FFFFFu, 127));
    for (unsigned col = 1; col <= 20; ++col)
      for (unsigned row = 1; row <= 22; ++row) {
        const Kestrel::_FdPixelNumber p = Kestrel::Fd::MakeFdPixelNumber(m, col, row);
        list.AddPixel(p);
        PulseTrace(fadc, p, resolution, 1, p.GetPixelNo());
      }
  }
  return event;
}

}  // namespace eyet3::bench
