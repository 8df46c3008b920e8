// Reads an event file through the installed EventIO alone.
#include <cstdio>
#include <memory>
#include <string>

#include "EventIO/EventReader.h"

#if __has_include("TVector3.h") || __has_include("TStopwatch.h") || __has_include("Rtypes.h")
#error "the ROOT stand-ins are on the include path of a consumer that links only EyeT3::EventIO"
#endif

// Exits with 2 for a wrong number of arguments or a file that does not open, and with 0 once the
// events are counted.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string error;
  std::unique_ptr<EventReader> reader = EventReader::Open(argv[1], error);
  if (!reader) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  // One event serves for all records; each Next fills it anew.
  TEyeEvent event;
  unsigned events = 0;
  while (reader->Next(event)) ++events;
  std::printf("%u events\n", events);
  return 0;
}
