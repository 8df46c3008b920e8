// Classification time per event against the bandwidth floor of the same events: the time in which the input
// that the classification cannot avoid reading (every trigger word of the mirrors with data, and the pedestal
// and window words of every selected pixel's trace) comes from main memory at the streaming-read bandwidth
// of this process. Also the worst case and how the cost grows.
//
// One iteration is one repetition: the pool's events are pushed out of the caches, the whole pool is
// classified (the timed part, in CPU time of the thread), the pool is pushed out again and one byte of each
// line of that input is read, and a slice of a buffer larger than the caches is read to measure the
// bandwidth; the figures are medians over the iterations. Counters: ns_per_event (classification), lines
// (distinct 64-byte lines of the input per event), read_GBps (streaming read), floor_ns (lines x 64 B over
// that bandwidth), ratio (ns_per_event / floor_ns), lines_ns (the read of one byte of each line, the loads
// independent of one another: what the lines cost scattered as they are) and ratio_to_lines, pixels (mean
// selected pixels per event, before the fits), events (pool size), stopwatch_ns (what the classification's
// stopwatch, started and stopped once per event, costs by itself: two readings of the process CPU time, each
// a system call) and ratio_beside_stopwatch (the ratio without that cost).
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

#include "BandwidthFloor.h"
#include "BenchEvents.h"
#include "Kestrel/ErrorLogger.h"
#include "T3/EyeEventClassifier.h"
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
using eyet3::bench::ByteRange;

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

/// The buffer of the streaming reads, made once (256 MiB).
eyet3::bench::StreamRead& Stream() {
  static eyet3::bench::StreamRead stream;
  return stream;
}

/// Passes of a repetition; how many repetitions, and in what order, main decides.
constexpr int kPasses = 5;

/// Where an event's parts lie in memory: all of them, to evict, and the lines its classification reads.
void AddRanges(const TEyeEvent& event, std::vector<ByteRange>& storage, std::vector<ByteRange>& reads) {
  storage.push_back({&event, sizeof(TEyeEvent)});
  if (const TEyePixelData* trigger = event.GetPixelData())
    for (unsigned m = 1; m <= TEyePixelData::kMaxMirrors; ++m)
      if (const TMirrorPixelData* d = trigger->GetPixelData(m)) {
        const ByteRange words{d->GetPixelData(1, 0),
                              TMirrorPixelData::kNColumns * TMirrorPixelData::kNBins * sizeof(TPixelTriggerWord)};
        storage.push_back(words);
        reads.push_back(words);
      }
  if (const TEyePixelList* list = event.GetPixelList())
    if (list->GetNumPixels() > 0)
      storage.push_back({list->GetPixel(0), list->GetNumPixels() * sizeof(Kestrel::_FdPixelNumber)});
  if (const TEyeFADCData* fadc = event.GetFADCData()) {
    if (fadc->GetNTraces() > 0) storage.push_back({fadc->GetTrace(0), fadc->GetNTraces() * sizeof(TFADCData)});
    for (unsigned i = 0; i < fadc->GetNTraces(); ++i) {
      const TFADCData* trace = fadc->GetTrace(i);
      storage.push_back({trace->GetFADCTrace(), trace->GetNFADCBins() * sizeof(TFADCWord)});
    }
  }
}

/// A pool of events with what their classification reads, prepared before any timing.
struct PreparedPool {
  eyet3::bench::EventPool events;
  std::vector<ByteRange> storage;              // every part of every event, to evict before a timed pass
  std::vector<const unsigned char*> lineList;  // the distinct lines each classification reads, event after event
  double lines = 0.0;                          // mean distinct cache lines that a classification reads per event
  double selected = 0.0;                       // mean selected pixels per event

  explicit PreparedPool(eyet3::bench::EventPool pool) : events(std::move(pool)) {
    unsigned total = 0;
    std::size_t totalLines = 0;
    for (auto& event : events) {
      std::vector<ByteRange> reads;
      AddRanges(*event, storage, reads);
      unsigned selectedHere = 0;
      for (const auto& w : EyeEventClassifierTestAccess::TraceReads(Classifier(), *event, selectedHere))
        reads.push_back({w.first, w.count * sizeof(TFADCWord)});
      const std::vector<const unsigned char*> eventLines = eyet3::bench::DistinctLines(reads);
      lineList.insert(lineList.end(), eventLines.begin(), eventLines.end());
      totalLines += eventLines.size();
      total += selectedHere;
    }
    const double n = static_cast<double>(events.size());
    lines = events.empty() ? 0.0 : static_cast<double>(totalLines) / n;
    selected = events.empty() ? 0.0 : static_cast<double>(total) / n;
  }
};

/// Every pool stays prepared once made (the repetitions of the benchmarks come in random order).
const PreparedPool& Pool(const std::string& key, const std::function<eyet3::bench::EventPool()>& make) {
  static std::map<std::string, std::unique_ptr<PreparedPool>> pools;
  std::unique_ptr<PreparedPool>& pool = pools[key];
  if (!pool) pool = std::make_unique<PreparedPool>(make());
  return *pool;
}

/// Nanoseconds of one start and stop of a stopwatch that is not reset, as the classification does per event:
/// the best of five passes of at least 10 ms.
double StopwatchNanos() {
  static const double nanos = [] {
    TStopwatch watch;
    double best = 1e300;
    for (int pass = 0; pass < 5; ++pass) {
      uint64_t rounds = 0;
      const auto start = Clock::now();
      auto now = start;
      do {
        watch.Start(kFALSE);
        watch.Stop();
        ++rounds;
        now = Clock::now();
      } while (now - start < std::chrono::milliseconds(10));
      best =
          std::min(best, std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(rounds));
    }
    return best;
  }();
  return nanos;
}

/// Per repetition: evicts the pool, classifies it (the iteration's time), evicts it again and reads one byte
/// of each line that the classification reads, and reads a slice of the stream buffer. Reports the medians
/// of the time per event, of the lines' read and of the bandwidth, and the ratios.
void ClassifyPool(benchmark::State& state, const PreparedPool& pool) {
  EyeEventClassifier& classifier = Classifier();
  if (pool.events.empty()) {
    state.SkipWithError("no events");
    return;
  }
  eyet3::bench::StreamRead& stream = Stream();
  for (const auto& event : pool.events) classifier.DoClassification(event.get());  // warm the classifier
  std::vector<double> perEvent, touch, bandwidth;
  uint64_t touched = 0;
  for (auto _ : state) {
    eyet3::bench::Evict(pool.storage, stream);
    const double start = eyet3::bench::ThreadNanos();
    for (const auto& event : pool.events) classifier.DoClassification(event.get());
    const double nanos = eyet3::bench::ThreadNanos() - start;
    state.SetIterationTime(nanos * 1e-9);
    perEvent.push_back(nanos / static_cast<double>(pool.events.size()));
    eyet3::bench::Evict(pool.storage, stream);
    const double touchStart = eyet3::bench::ThreadNanos();
    touched += eyet3::bench::TouchLines(pool.lineList);
    touch.push_back((eyet3::bench::ThreadNanos() - touchStart) / static_cast<double>(pool.events.size()));
    bandwidth.push_back(stream.NextSliceBytesPerNs());
  }
  benchmark::DoNotOptimize(stream.Sink());
  benchmark::DoNotOptimize(touched);
  const double ns = eyet3::bench::Median(perEvent);
  const double lineRead = eyet3::bench::Median(touch);
  const double bytesPerNs = eyet3::bench::Median(bandwidth);
  const double floor = pool.lines * static_cast<double>(eyet3::bench::kLineBytes) / bytesPerNs;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pool.events.size()));
  state.counters["ns_per_event"] = ns;
  state.counters["lines"] = pool.lines;
  state.counters["read_GBps"] = bytesPerNs;
  state.counters["floor_ns"] = floor;
  state.counters["ratio"] = floor > 0.0 ? ns / floor : 0.0;
  state.counters["lines_ns"] = lineRead;
  state.counters["ratio_to_lines"] = lineRead > 0.0 ? ns / lineRead : 0.0;
  const double stopwatch = StopwatchNanos();
  state.counters["stopwatch_ns"] = stopwatch;
  state.counters["ratio_beside_stopwatch"] = floor > 0.0 ? (ns - stopwatch) / floor : 0.0;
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
BENCHMARK(BM_Classify)->Apply(ClassifyArgs)->ArgNames({"kind", "mirrors", "res"})->UseManualTime()->Iterations(kPasses);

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
BENCHMARK(BM_ClassifyMixSample)->Arg(320)->Arg(1000)->ArgName("events")->UseManualTime()->Iterations(kPasses);

// The streaming-read bandwidth alone, in the state the machine is in: medians over the repetitions.
void BM_StreamRead(benchmark::State& state) {
  eyet3::bench::StreamRead& stream = Stream();
  std::vector<double> bandwidth;
  for (auto _ : state) {
    const double bytesPerNs = stream.NextSliceBytesPerNs();
    state.SetIterationTime(static_cast<double>(eyet3::bench::StreamRead::kSliceBytes) / bytesPerNs * 1e-9);
    bandwidth.push_back(bytesPerNs);
  }
  benchmark::DoNotOptimize(stream.Sink());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * eyet3::bench::StreamRead::kSliceBytes));
  state.counters["read_GBps"] = eyet3::bench::Median(bandwidth);  // of these slices alone
}
BENCHMARK(BM_StreamRead)->UseManualTime()->Iterations(kPasses);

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
BENCHMARK(BM_WorstCase)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("res")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kPasses);

// Cost growth against the number of selected pixels, one mirror, 1000 bins: 16 copies of the event, each in
// its own memory, so that a pass takes long enough to time well.
void BM_GrowthPixels(benchmark::State& state) {
  const unsigned pixels = static_cast<unsigned>(state.range(0));
  const PreparedPool& pool = Pool("pixels/" + std::to_string(pixels), [&] {
    eyet3::bench::EventPool p;
    for (int copy = 0; copy < 16; ++copy) p.push_back(eyet3::bench::SizedEvent(pixels, 0));
    return p;
  });
  ClassifyPool(state, pool);
}
BENCHMARK(BM_GrowthPixels)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->ArgName("pixels")
    ->UseManualTime()
    ->Iterations(kPasses);

// Cost growth against the number of mirrors with data: showers' busiest mirror on 1 to 6 mirrors, 1000 bins.
void BM_GrowthMirrors(benchmark::State& state) {
  const unsigned mirrors = static_cast<unsigned>(state.range(0));
  const PreparedPool& pool =
      Pool("mirrors/" + std::to_string(mirrors), [&] { return eyet3::bench::SimulatedPool("shower", 0, mirrors, 32); });
  ClassifyPool(state, pool);
}
BENCHMARK(BM_GrowthMirrors)->DenseRange(1, 6)->ArgName("mirrors")->UseManualTime()->Iterations(kPasses);

}  // namespace

// Each benchmark runs as 15 repetitions in random order among those of the others, so that a stretch of
// heavy load on the shared machine spreads over all of them; the figures to read are the medians. A flag
// given on the command line overrides these.
int main(int argc, char** argv) {
  std::vector<char*> args{argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
                            "--benchmark_display_aggregates_only=true"};
  for (std::string& flag : defaults) args.push_back(flag.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
