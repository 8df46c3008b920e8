/// @file RegressionEvents.cc
/// @brief Writes the regression corpus, and classifies the events that no file can hold into the two tables.
///
///   RegressionEvents corpus OUT [--full]   simulated and hand-made events, as an event stream
///   RegressionEvents memory EVENTS PIXELS  the in-memory events through the classifier, as the tool's tables
///   RegressionEvents explain FILE          every event of FILE and the in-memory events explained: the story
///                                          must end with the classifier's class
///
/// In the simulated events every trace word that the classifier cannot read is 0, so that the corpus packs
/// small. --full keeps every word, so that a regeneration can show that this changes no result.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Kestrel/ErrorLogger.h"
#include "Simulation/EventSimulator.h"
#include "EventIO/EventReader.h"
#include "EventIO/EventWriter.h"
#include "Explain/ExplanationRecorder.h"
#include "Explain/ExplanationText.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/Fd.h"
#include "HandMadeEvents.h"
#include "Run/ResultTables.h"

namespace {

struct SimulatedSet {
  unsigned eye;
  unsigned resolution;
  const char* kind;  // nullptr: the default mix
  unsigned count;
  uint64_t firstIndex;
};

/// The simulated part: the default mix, and every kind at every resolution for eye 1 and at the 100 ns
/// resolution for eye 5 (large events, the bulk of the bytes, at 100 ns only).
std::vector<SimulatedSet> SimulatedSets() {
  std::vector<SimulatedSet> sets{{1, 0, nullptr, 30, 0}};
  for (const std::string& kind : EventSimulator::Kinds()) {
    const bool large = kind == "large";
    for (unsigned resolution : {0u, 1u, 2u}) {
      if (large && resolution > 0) continue;
      sets.push_back({1, resolution, kind.c_str(), resolution == 0 && !large ? 3u : 1u, 100u * (resolution + 1)});
    }
    sets.push_back({5, 0, kind.c_str(), large ? 1u : 2u, 500});
  }
  return sets;
}

/// Sets to 0 every trace word that the classifier cannot read: the traces of pixels that never triggered,
/// and of the others every word outside the pedestal and outside the pulse windows of the trigger runs
/// (a selected pixel's window starts from the first bin of one of its runs). Zeros pack to nearly nothing.
void KeepReadableWords(TEyeEvent& event) {
  const TEyePixelData* trigger = event.GetPixelData();
  const TEyeFADCData* fadc = event.GetFADCData();
  if (!fadc) return;
  // Per FD pixel number: the first bins of its trigger runs (a run from bin 0 counts as starting at 1).
  std::vector<std::vector<int>> runStarts(Kestrel::Fd::kMaxPixelNo + 1);
  for (unsigned m = 1; trigger && m <= 6; ++m) {
    const TMirrorPixelData* data = trigger->GetPixelData(m);
    if (!data) continue;
    for (unsigned col = 1; col <= 20; ++col)
      for (unsigned row = 1; row <= 22; ++row) {
        const unsigned no = Kestrel::Fd::MakeFdPixelNumber(m, col, row).GetPixelNo();
        bool before = false;
        for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) {
          const bool on = data->GetPixelData(col, bin)->IsRowTriggered(row);
          if (on && !before) runStarts[no].push_back(bin == 0 ? 1 : static_cast<int>(bin));
          before = on;
        }
      }
  }
  for (unsigned i = 0; i < fadc->GetNTraces(); ++i) {
    TFADCData* trace = fadc->GetFADCData(fadc->GetTrace(i)->GetPixelNumber().GetPixelNo());
    if (!trace) continue;
    const int n = static_cast<int>(trace->GetNFADCBins());
    const int factor = 1 << trace->GetTraceResolution();
    std::vector<bool> keep(static_cast<std::size_t>(n), false);
    const std::vector<int>& starts = runStarts[trace->GetPixelNumber().GetPixelNo()];
    if (!starts.empty())
      for (int w = 0; w < std::min(n, 100 * factor); ++w) keep[static_cast<std::size_t>(w)] = true;
    for (int t1 : starts) {
      const int first = std::max(0, (10 * t1 - 20) * factor);
      for (int w = first; w <= first + 50 * factor && w < n; ++w) keep[static_cast<std::size_t>(w)] = true;
    }
    std::vector<uint16_t> words(static_cast<std::size_t>(n));
    for (int w = 0; w < n; ++w) words[w] = keep[w] ? trace->GetFADCTrace()[w].fWord : 0;
    trace->Set(trace->GetPixelNumber(), trace->GetTraceResolution(), words.data(), words.size());
  }
}

int WriteCorpus(const std::string& path, bool full) {
  std::string error;
  std::unique_ptr<EventWriter> writer = EventWriter::Create(path, EventFormat::kEventStream, error);
  if (!writer) {
    std::fprintf(stderr, "RegressionEvents: %s\n", error.c_str());
    return 1;
  }
  bool ok = true;
  auto write = [&](TEyeEvent& event) {
    if (!writer->Write(event)) {
      std::fprintf(stderr, "RegressionEvents: event %u: %s\n", event.GetEventHeader()->GetEventNo(),
                   writer->Error().c_str());
      ok = false;
    }
  };
  TEyeEvent event;
  for (const SimulatedSet& set : SimulatedSets()) {
    SimOptions options;
    options.seed = 9;
    options.eye = set.eye;
    options.resolution = set.resolution;
    EventSimulator simulator(options);
    for (uint64_t i = set.firstIndex; i < set.firstIndex + set.count; ++i) {
      if (set.kind)
        simulator.Generate(i, set.kind, event);
      else
        simulator.Generate(i, event);
      if (!full) KeepReadableWords(event);
      write(event);
    }
  }
  eyet3::test::regression::MakeFileEvents([&](TEyeEvent& handMade) {
    if (!full) KeepReadableWords(handMade);
    write(handMade);
  });
  if (!writer->Close()) {
    std::fprintf(stderr, "RegressionEvents: %s\n", writer->Error().c_str());
    return 1;
  }
  return ok ? 0 : 1;
}

int ClassifyInMemory(const std::string& eventsPath, const std::string& pixelsPath) {
  std::string error;
  eyet3::run::EventTable events;
  eyet3::run::PixelTable pixels;
  if (!events.Open(eventsPath, eyet3::run::kEventTableHeader, error) ||
      !pixels.Open(pixelsPath, eyet3::run::kPixelTableHeader, error)) {
    std::fprintf(stderr, "RegressionEvents: %s\n", error.c_str());
    return 1;
  }
  EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
  classifier.SetPrintLevel(0);
  uint64_t index = 0;
  bool ok = true;
  eyet3::test::regression::MakeMemoryEvents([&](TEyeEvent& event) {
    classifier.DoClassification(&event);
    ok = events.OnEvent("<memory>", index, event, classifier) && ok;
    ok = pixels.OnEvent("<memory>", index, event, classifier) && ok;
    ++index;
  });
  eyet3::run::ClassifyTotals totals;
  ok = events.OnFinish(totals) && ok;
  ok = pixels.OnFinish(totals) && ok;
  if (!ok) std::fprintf(stderr, "RegressionEvents: %s%s\n", events.Error().c_str(), pixels.Error().c_str());
  return ok ? 0 : 1;
}

/// Explains one event; false (with a message) when the story's class is not the classifier's.
bool Explained(const char* where, uint64_t index, TEyeEvent& event, EyeEventClassifier& classifier,
               const eyet3::explain::ExplanationRecorder& recorder) {
  classifier.DoClassification(&event);
  const eyet3::explain::Explanation& story = recorder.Get();
  const std::string text = eyet3::explain::ExplanationText(story);
  const std::size_t steps = eyet3::explain::DecisiveSteps(story).size();
  const int eventClass = classifier.GetEventClass();
  if (story.DecidedClass() == eventClass && story.finalClass == eventClass && !text.empty() && steps > 0) return true;
  std::fprintf(stderr, "RegressionEvents: %s event %llu: class %d, the explanation says %d (final %d)\n%s", where,
               static_cast<unsigned long long>(index), eventClass, story.DecidedClass(), story.finalClass,
               text.c_str());
  return false;
}

int ExplainAll(const std::string& path) {
  std::string error;
  std::unique_ptr<EventReader> reader = EventReader::Open(path, error);
  if (!reader) {
    std::fprintf(stderr, "RegressionEvents: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
  classifier.SetPrintLevel(0);
  eyet3::explain::ExplanationRecorder recorder;
  classifier.SetClassificationObserver(&recorder);
  bool ok = true;
  uint64_t files = 0, memory = 0;
  TEyeEvent event;
  while (reader->Next(event)) ok = Explained(path.c_str(), files++, event, classifier, recorder) && ok;
  eyet3::test::regression::MakeMemoryEvents(
      [&](TEyeEvent& made) { ok = Explained("<memory>", memory++, made, classifier, recorder) && ok; });
  classifier.SetClassificationObserver(nullptr);
  std::printf("%llu events of %s and %llu in memory explained\n", static_cast<unsigned long long>(files), path.c_str(),
              static_cast<unsigned long long>(memory));
  return ok && files > 0 && memory > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "corpus") == 0)
    return WriteCorpus(argv[2], argc >= 4 && std::strcmp(argv[3], "--full") == 0);
  if (argc == 4 && std::strcmp(argv[1], "memory") == 0) return ClassifyInMemory(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "explain") == 0) return ExplainAll(argv[2]);
  std::fprintf(stderr, "usage: RegressionEvents corpus OUT [--full] | memory EVENTS.csv PIXELS.csv | explain FILE\n");
  return 2;
}
