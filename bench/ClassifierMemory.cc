// Peak resident memory of the classifier over many events: a pool of events of the default mix (all three
// resolutions) classified round-robin; the peak after 10^4 events against the peak after 10^6 (or the counts
// given). Memory is flat when the second is within 10 % of the first.
//
// Usage: ClassifierMemory [EVENTS_FIRST [EVENTS_LAST [POOL]]]
// bench-libs: T3 EyeSim EventRecord Kestrel SltPattern
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "BenchEvents.h"
#include "Kestrel/ErrorLogger.h"
#include "T3/EyeEventClassifier.h"

namespace {

/// Peak resident set size of the process so far, in kB.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const long first = argc > 1 ? std::atol(argv[1]) : 10000;
  const long last = argc > 2 ? std::atol(argv[2]) : 1000000;
  const unsigned poolSize = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 300;

  std::ostringstream sink;  // the geometry print of the first event
  Kestrel::ErrorLogger::GetInstance().SetStream(Kestrel::ErrorLogger::eInfo, sink);
  eyet3::bench::EventPool pool;
  for (unsigned resolution = 0; resolution < 3; ++resolution) {
    eyet3::bench::EventPool part =
        eyet3::bench::SimulatedPool("", resolution, 0, resolution == 0 ? poolSize : poolSize / 10);
    for (auto& event : part) pool.push_back(std::move(event));
  }
  EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
  classifier.SetPrintLevel(0);
  const long prepared = PeakKilobytes();

  long peakFirst = 0;
  for (long i = 1; i <= last; ++i) {
    classifier.DoClassification(pool[static_cast<std::size_t>(i) % pool.size()].get());
    if (i == first) peakFirst = PeakKilobytes();
  }
  const long peakLast = PeakKilobytes();
  std::printf("pool of %zu events prepared: peak %ld kB\n", pool.size(), prepared);
  std::printf("after %ld events: peak %ld kB\n", first, peakFirst);
  std::printf("after %ld events: peak %ld kB (%+.2f %% against %ld events)\n", last, peakLast,
              100.0 * static_cast<double>(peakLast - peakFirst) / static_cast<double>(peakFirst), first);
  return peakLast <= peakFirst + peakFirst / 10 ? 0 : 1;
}
