// bench-libs: EventDisplay EyeSim
// What the event display costs: a picture and its SVG per event kind, and the run report's work per event
// (classifier excluded), so that `t3 classify --report` can be judged against the classification itself.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "Kestrel/ErrorLogger.h"
#include "Display/EventDisplay.h"
#include "Simulation/EventSimulator.h"
#include "T3/EyeEventClassifier.h"
#include "Display/RunReport.h"

namespace {

using eyet3::display::EventPicture;
using eyet3::display::RenderEventSvg;
using eyet3::display::RunReport;
using eyet3::display::RunReportOptions;

// One event of a kind, classified.
EyeEventClassifier& Classified(const std::string& kind, TEyeEvent& event) {
  static std::ostringstream sink;
  Kestrel::ErrorLogger::GetInstance().SetStream(Kestrel::ErrorLogger::eInfo, sink);
  EyeEventClassifier& c = EyeEventClassifier::GetInstance();
  c.SetPrintLevel(0);
  EventSimulator simulator(SimOptions{});
  simulator.Generate(0, kind, event);
  c.DoClassification(&event);
  sink.str("");
  return c;
}

void PictureAndSvg(benchmark::State& state, const std::string& kind) {
  TEyeEvent event;
  const EyeEventClassifier& c = Classified(kind, event);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string svg = RenderEventSvg(EventPicture::Make(event, c));
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["svg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(PictureAndSvg, shower, std::string("shower"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureAndSvg, muon, std::string("muon"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureAndSvg, large, std::string("large"))->Unit(benchmark::kMillisecond);

// An event whose class already has its displays: only its numbers are kept.
void ReportPerEvent(benchmark::State& state) {
  TEyeEvent event;
  const EyeEventClassifier& c = Classified("shower", event);
  RunReportOptions options;
  options.picturesPerClass = 0;
  RunReport report(options);
  for (auto _ : state) report.AddEvent(event, c, {"bench", 0}, -1.0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReportPerEvent);

}  // namespace

BENCHMARK_MAIN();
