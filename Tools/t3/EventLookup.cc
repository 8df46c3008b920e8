/*
 * Finds one event in an input file or in the generated sample. A file is read forward, event by
 * event, until one matches. The sample is not searched: the position follows from the number, so
 * just the chosen event is generated and then checked. A miss on either path is reported on
 * standard error and gives kExitFailure.
 */
#include "t3/EventLookup.h"

#include <cstdio>
#include <memory>

#include "Run/Classification.h"
#include "EventIO/EventReader.h"
#include "Simulation/EventSimulator.h"
#include "Run/ExitStatus.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

bool Matches(const EventChoice& choice, const TEyeEvent& event, uint64_t index) {
  if (choice.byIndex) return index == choice.index;
  // The header's number is compared as a signed 32-bit value, so 4294967295 there matches -1.
  return static_cast<int32_t>(event.GetEventHeader()->GetEventNo()) == choice.eventNo;
}

std::string What(const EventChoice& choice) {
  return choice.byIndex ? "no event at position " + std::to_string(choice.index)
                        : "no event with number " + std::to_string(choice.eventNo);
}

}  // namespace

int FindEvent(const std::string& input, unsigned eye, const EventChoice& choice, TEyeEvent& event, std::string& file,
              uint64_t& index) {
  if (input.empty()) {
    SimOptions options;
    options.seed = kSampleSeed;
    options.eye = eye;
    EventSimulator simulator(options);
    const uint64_t n = EventSimulator::kDefaultSampleSize;
    // Event i of the sample has event number i + 1.
    index = choice.byIndex ? choice.index : (choice.eventNo >= 1 ? static_cast<uint64_t>(choice.eventNo - 1) : n);
    file = kSampleName;
    // Number 5 gives position 4; a number below 1 was mapped to n and so goes straight to the
    // message.
    if (index < n) {
      simulator.Generate(index, event);
      if (Matches(choice, event, index)) return kExitOk;
    }
    std::fprintf(stderr, "t3: %s: %s (it has %llu events)\n", kSampleName, What(choice).c_str(),
                 static_cast<unsigned long long>(n));
    return kExitFailure;
  }
  std::string error;
  std::unique_ptr<EventReader> reader = EventReader::Open(input, error);
  if (!reader) {
    // The input's name is put in front just when the message lacks it, so it is not printed twice.
    std::fprintf(stderr, "t3: %s\n",
                 error.find(input) == std::string::npos ? (input + ": " + error).c_str() : error.c_str());
    return kExitFailure;
  }
  reader->SetErrorHandler(
      [](const ReadError& damaged) { std::fprintf(stderr, "t3: %s\n", damaged.ToString().c_str()); });
  file = input;
  while (reader->Next(event)) {
    if (Matches(choice, event, reader->Index())) {
      index = reader->Index();
      return reader->EventsSkipped() > 0 ? kExitSkipped : kExitOk;
    }
    // With position 7 chosen, an event at 8 ends the loop; a search by number reads on to the end.
    if (choice.byIndex && reader->Index() > choice.index) break;
  }
  std::fprintf(stderr, "t3: %s: %s\n", input.c_str(), What(choice).c_str());
  return kExitFailure;
}

}  // namespace eyet3::tool
