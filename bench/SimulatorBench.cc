// bench-libs: EyeSim
// Events generated per second on one core: the default mix at each FADC resolution, and each kind.
#include <benchmark/benchmark.h>

#include <string>

#include "Simulation/EventSimulator.h"

namespace {

// Options, simulator and event are built before the loop, so the timing covers only the Generate
// calls, which all fill the same event object.
void DefaultMix(benchmark::State& state) {
  SimOptions options;
  options.resolution = static_cast<unsigned>(state.range(0));
  EventSimulator simulator(options);
  TEyeEvent event;
  uint64_t index = 0;
  for (auto _ : state) {
    simulator.Generate(index++, event);
    benchmark::DoNotOptimize(event.GetPixelList());
  }
  // The post-increment leaves index equal to the number of calls: after 500 iterations, which used
  // indices 0 to 499, it is 500, so the items rate is events per second.
  state.SetItemsProcessed(static_cast<int64_t>(index));
  state.SetLabel("events");
}
BENCHMARK(DefaultMix)->ArgName("resolution")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Runs with default SimOptions, so the resolution is not varied here as it is in DefaultMix.
void OneKind(benchmark::State& state, const std::string& kind) {
  EventSimulator simulator(SimOptions{});
  TEyeEvent event;
  uint64_t index = 0;
  for (auto _ : state) {
    simulator.Generate(index++, kind, event);
    benchmark::DoNotOptimize(event.GetPixelList());
  }
  state.SetItemsProcessed(static_cast<int64_t>(index));
  state.SetLabel("events");
}
// The second argument only names the benchmark (OneKind/shower); the string is what reaches
// Generate, so both must be changed together.
BENCHMARK_CAPTURE(OneKind, shower, std::string("shower"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneKind, close_shower, std::string("close_shower"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneKind, horizontal_shower, std::string("horizontal_shower"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneKind, muon, std::string("muon"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneKind, noise, std::string("noise"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneKind, large, std::string("large"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneKind, empty, std::string("empty"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
