// Reading alone: every event of the files through the library's reader, into one event, nothing else
// done with it. Prints the seconds and CPU seconds taken and the events read, for a comparison with
// `cat` and with the classification of the same files.
//
//   ReadEvents FILE...
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "EventIO/EventReader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ReadEvents FILE...\n");
    return 2;
  }
  const auto begin = std::chrono::steady_clock::now();
  uint64_t events = 0, words = 0;
  TEyeEvent event;
  for (int i = 1; i < argc; ++i) {
    std::string error;
    std::unique_ptr<EventReader> reader = EventReader::Open(argv[i], error);
    if (!reader) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    while (reader->Next(event)) {
      ++events;
      if (const TEyeFADCData* fadc = event.GetFADCData()) words += fadc->GetNTraces();
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const auto secondsOf = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  std::printf("%.3f s %.3f user s %.3f system s %llu events %llu traces %ld minor faults\n", seconds,
              secondsOf(usage.ru_utime), secondsOf(usage.ru_stime), static_cast<unsigned long long>(events),
              static_cast<unsigned long long>(words), usage.ru_minflt);
  return 0;
}
