// Classification time per event against the input-scan limit: the time to read once the input that the
// classification cannot avoid reading (every trigger word of the mirrors with data, and the pedestal and
// window words of every selected pixel's trace). Also the worst case and how the cost grows.
//
// One iteration classifies a whole pool of events prepared in memory. Counters: items_per_second (events per
// second), ns_per_event, limit_ns (input scan per event), ratio (classification / input scan, both measured in
// the same run), pixels (mean selected pixels per event, before the fits), events (pool size), stopwatch_ns
// (what the classification's stopwatch, started and stopped once per event, costs by itself: two readings
// of the process CPU time, each a system call) and ratio_beside_stopwatch (the ratio without that cost).
// bench-libs: T3 EyeSim EventRecord Kestrel SltPattern RootStandIn
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchEvents.h"
#include "ErrorLogger.h"
#include "EyeEventClassifier.h"
#include "TStopwatch.h"

/// Runs the selection part of the classifier's driver to find the trace words that the pulse finding reads.
class EyeEventClassifierTestAccess {
 public:
  struct Words {
    const TFADCWord* first;
    unsigned count;
  };

  /// The trace stretches that the classification of `event` reads; `selected` gets the number of selected pixels.
  static std::vector<Words> TraceReads(EyeEventClassifier& c, TEyeEvent& event, unsigned& selected) {
    std::vector<Words> reads;
    selected = 0;
    c.Clear();
    c.fHeader = event.GetEventHeader();
    c.fEyePixelList = event.GetPixelList();
    c.fEyeFadcData = event.GetFADCData();
    TEyePixelData* trigger = event.GetPixelData();
    if (!c.fEyePixelList || !c.fEyeFadcData || !trigger) return reads;
    c.fT3List = new T3PixelList();
    c.fNT1 = 0;
    for (unsigned m = 1; m <= 6; ++m) {
      c.ClearMirrorData();
      c.fPixelData = trigger->GetPixelData(m);
      if (!c.fPixelData) continue;
      c.fCurrentMirror = static_cast<int>(m);
      event.GetGeometryData()->GetCameraPointing(m, c.fCurrentAxis);
      c.PixelSelection();
    }
    selected = static_cast<unsigned>(c.fT3List->GetT3Pixels());
    if (selected <= 3) return reads;
    c.RejectMuons();
    if (c.fEventClass != TEyeEventHeader::kUnClassified) return reads;
    c.AssignPixel();
    for (int i = 0; i < c.fT3List->GetT3Pixels(); ++i) {
      const T3PixelSel* sel = c.fT3List->GetPixel(static_cast<unsigned>(i));
      const TFADCData* fadc = c.FindTrace(*sel);
      if (!fadc) continue;
      const int factor = 1 << fadc->GetTraceResolution();
      const int n = static_cast<int>(fadc->GetNFADCBins());
      if (n < 100 * factor) continue;
      reads.push_back({fadc->GetFADCTrace(), static_cast<unsigned>(100 * factor)});
      const int tstart = std::max(0, (10 * sel->GetT1() - 20) * factor);
      const int tend = std::min(n - 1, tstart + 50 * factor);
      if (tend >= tstart) reads.push_back({fadc->GetFADCTrace() + tstart, static_cast<unsigned>(tend - tstart + 1)});
    }
    return reads;
  }
};

namespace {

using Clock = std::chrono::steady_clock;

EyeEventClassifier& Classifier() {
  static EyeEventClassifier& c = []() -> EyeEventClassifier& {
    static std::ostringstream sink;  // the geometry print of the first event
    Kestrel::ErrorLogger::GetInstance().SetStream(Kestrel::ErrorLogger::eInfo, sink);
    EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
    classifier.SetPrintLevel(0);
    return classifier;
  }();
  return c;
}

/// Nanoseconds of one call of `body`: the best of five passes of at least `millis` ms each.
template <class Body>
double BestNanos(const Body& body, int millis) {
  double best = 1e300;
  for (int pass = 0; pass < 5; ++pass) {
    uint64_t rounds = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
      body();
      ++rounds;
      now = Clock::now();
    } while (now - start < std::chrono::milliseconds(millis));
    best = std::min(best, std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(rounds));
  }
  return best;
}

/// A pool of events with what their classification reads, prepared before any timing.
struct PreparedPool {
  eyet3::bench::EventPool events;
  std::vector<std::vector<const TMirrorPixelData*>> mirrors;
  std::vector<std::vector<EyeEventClassifierTestAccess::Words>> traces;
  double selected = 0.0;  // mean selected pixels per event

  explicit PreparedPool(eyet3::bench::EventPool pool) : events(std::move(pool)) {
    unsigned total = 0;
    for (auto& event : events) {
      std::vector<const TMirrorPixelData*> m;
      for (unsigned i = 1; i <= 6 && event->GetPixelData(); ++i)
        if (const TMirrorPixelData* d = event->GetPixelData()->GetPixelData(i)) m.push_back(d);
      mirrors.push_back(std::move(m));
      unsigned selectedHere = 0;
      traces.push_back(EyeEventClassifierTestAccess::TraceReads(Classifier(), *event, selectedHere));
      total += selectedHere;
    }
    selected = events.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(events.size());
  }

  /// Reads every trigger word and every trace word that the classification reads, once per event.
  uint64_t ScanOnce() const {
    uint64_t sum = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
      for (const TMirrorPixelData* d : mirrors[e]) {
        const TPixelTriggerWord* w = d->GetPixelData(1, 0);  // 20 x 100 words, column after column
        for (unsigned i = 0; i < TMirrorPixelData::kNColumns * TMirrorPixelData::kNBins; ++i) sum += w[i].fWord;
      }
      for (const auto& r : traces[e])
        for (unsigned i = 0; i < r.count; ++i) sum += r.first[i].fWord;
    }
    return sum;
  }

  /// Nanoseconds of the input scan per event: the best of several passes of at least 20 ms.
  double ScanNanosPerEvent() const {
    return BestNanos([this] { benchmark::DoNotOptimize(ScanOnce()); }, 20) / static_cast<double>(events.size());
  }
};

/// One pool at a time stays prepared: the pools of the larger configurations take hundreds of megabytes.
const PreparedPool& Pool(const std::string& key, const std::function<eyet3::bench::EventPool()>& make) {
  static std::string currentKey;
  static std::unique_ptr<PreparedPool> current;
  if (!current || currentKey != key) {
    current.reset();
    current = std::make_unique<PreparedPool>(make());
    currentKey = key;
  }
  return *current;
}

/// Nanoseconds of one start and stop of a stopwatch that is not reset, as the classification does per event:
/// the best of several passes of at least 10 ms.
double StopwatchNanos() {
  static const double nanos = [] {
    TStopwatch watch;
    return BestNanos(
        [&watch] {
          watch.Start(kFALSE);
          watch.Stop();
        },
        10);
  }();
  return nanos;
}

/// Classifies the whole pool once per iteration and reports time per event, events per second and the ratio
/// to the input scan of the same events.
void ClassifyPool(benchmark::State& state, const PreparedPool& pool) {
  EyeEventClassifier& classifier = Classifier();
  if (pool.events.empty()) {
    state.SkipWithError("no events");
    return;
  }
  const double limit = pool.ScanNanosPerEvent();
  uint64_t passes = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (const auto& event : pool.events) classifier.DoClassification(event.get());
    ++passes;
  }
  const double events = static_cast<double>(passes * pool.events.size());
  const double perEvent = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / events;
  state.SetItemsProcessed(static_cast<int64_t>(events));
  state.counters["ns_per_event"] = perEvent;
  state.counters["limit_ns"] = limit;
  state.counters["ratio"] = limit > 0.0 ? perEvent / limit : 0.0;
  const double stopwatch = StopwatchNanos();
  state.counters["stopwatch_ns"] = stopwatch;
  state.counters["ratio_beside_stopwatch"] = limit > 0.0 ? (perEvent - stopwatch) / limit : 0.0;
  state.counters["pixels"] = pool.selected;
  state.counters["events"] = static_cast<double>(pool.events.size());
}

const std::vector<std::string>& Kinds() { return EventSimulator::Kinds(); }

// Args: kind index (-1: the default mix as simulated), mirrors (0: as simulated), resolution code.
void BM_Classify(benchmark::State& state) {
  const int kindIndex = static_cast<int>(state.range(0));
  const unsigned mirrors = static_cast<unsigned>(state.range(1));
  const unsigned resolution = static_cast<unsigned>(state.range(2));
  const std::string kind = kindIndex < 0 ? std::string() : Kinds()[static_cast<std::size_t>(kindIndex)];
  const unsigned count = resolution == 0 ? 32 : 8;
  const std::string key = "classify/" + kind + "/" + std::to_string(mirrors) + "/" + std::to_string(resolution);
  const PreparedPool& pool = Pool(key, [&] { return eyet3::bench::SimulatedPool(kind, resolution, mirrors, count); });
  state.SetLabel((kind.empty() ? std::string("default mix") : kind) + ", " +
                 (mirrors == 0 ? std::string("mirrors as simulated") : std::to_string(mirrors) + " mirror(s)") + ", " +
                 std::to_string(1000u << resolution) + " bins");
  ClassifyPool(state, pool);
}

void ClassifyArgs(benchmark::internal::Benchmark* b) {
  for (int resolution : {0, 2}) {
    b->Args({-1, 0, resolution});
    for (int kind = 0; kind < static_cast<int>(Kinds().size()); ++kind)
      for (int mirrors : {1, 6}) b->Args({kind, mirrors, resolution});
  }
}
BENCHMARK(BM_Classify)->Apply(ClassifyArgs)->ArgNames({"kind", "mirrors", "res"});

// The default mix over a larger sample: its cost is dominated by its rare largest events (about 3 % of
// them lose more than a thousand pixels in the rejection loops), which 32 events sample poorly.
// Arg: number of events.
void BM_ClassifyMixSample(benchmark::State& state) {
  const unsigned count = static_cast<unsigned>(state.range(0));
  const PreparedPool& pool =
      Pool("mix/" + std::to_string(count), [&] { return eyet3::bench::SimulatedPool("", 0, 0, count); });
  state.SetLabel("default mix, mirrors as simulated, 1000 bins, " + std::to_string(count) + " events");
  ClassifyPool(state, pool);
}
BENCHMARK(BM_ClassifyMixSample)->Arg(320)->Arg(1000)->ArgName("events");

// The input scan alone, for the default mix at 1000 bins.
void BM_InputScanDefaultMix(benchmark::State& state) {
  const PreparedPool& pool = Pool("classify//0/0", [] { return eyet3::bench::SimulatedPool("", 0, 0, 32); });
  for (auto _ : state) benchmark::DoNotOptimize(pool.ScanOnce());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pool.events.size()));
}
BENCHMARK(BM_InputScanDefaultMix);

// The worst case: six full mirrors, class 127 everywhere. Arg: resolution code.
void BM_WorstCase(benchmark::State& state) {
  const unsigned resolution = static_cast<unsigned>(state.range(0));
  const PreparedPool& pool = Pool("worst/" + std::to_string(resolution), [&] {
    eyet3::bench::EventPool p;
    p.push_back(eyet3::bench::WorstCaseEvent(resolution));
    return p;
  });
  ClassifyPool(state, pool);
}
BENCHMARK(BM_WorstCase)->Arg(0)->Arg(2)->ArgName("res")->Unit(benchmark::kMillisecond);

// Cost growth against the number of selected pixels, one mirror, 1000 bins.
void BM_GrowthPixels(benchmark::State& state) {
  const unsigned pixels = static_cast<unsigned>(state.range(0));
  const PreparedPool& pool = Pool("pixels/" + std::to_string(pixels), [&] {
    eyet3::bench::EventPool p;
    p.push_back(eyet3::bench::SizedEvent(pixels, 0));
    return p;
  });
  ClassifyPool(state, pool);
}
BENCHMARK(BM_GrowthPixels)->Arg(10)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->ArgName("pixels");

// Cost growth against the number of mirrors with data: showers' busiest mirror on 1 to 6 mirrors, 1000 bins.
void BM_GrowthMirrors(benchmark::State& state) {
  const unsigned mirrors = static_cast<unsigned>(state.range(0));
  const PreparedPool& pool =
      Pool("mirrors/" + std::to_string(mirrors), [&] { return eyet3::bench::SimulatedPool("shower", 0, mirrors, 32); });
  ClassifyPool(state, pool);
}
BENCHMARK(BM_GrowthMirrors)->DenseRange(1, 6)->ArgName("mirrors");

}  // namespace

BENCHMARK_MAIN();
