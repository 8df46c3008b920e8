/// @file main.cc
/// @brief Reads an event file and classifies each of its events through the T3 library.

#include <cstdio>
#include <memory>
#include <string>

#include "EventIO/EventReader.h"
#include "T3/EyeEventClassifier.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: classify-file FILE\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<EventReader> reader = EventReader::Open(argv[1], error);
  if (!reader) {
    std::fprintf(stderr, "classify-file: %s\n", error.c_str());
    return 2;
  }
  reader->SetErrorHandler([](const ReadError& damaged) { std::fprintf(stderr, "%s\n", damaged.ToString().c_str()); });

  // The classifier reports each event on standard output and prints its statistics when the program ends.
  EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
  TEyeEvent event;
  while (reader->Next(event)) {
    classifier.DoClassification(&event);
    std::printf("event %u: %s\n", event.GetEventHeader()->GetEventNo(),
                TEyeEventHeader::GetVerboseEventClass(classifier.GetEventClass()));
  }
  std::printf("%s\n", reader->Summary().c_str());
  return reader->EventsSkipped() > 0 ? 1 : 0;
}
