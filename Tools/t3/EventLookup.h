#pragma once
/// @file EventLookup.h
/// @brief Finds one event of a file, or of the built-in sample, by its number or its position.

#include <cstdint>
#include <string>

#include "EventRecord/TEyeEvent.h"

namespace eyet3::tool {

/// Which event: the first with event number `eventNo`, or the one at position `index` from 0.
struct EventChoice {
  bool byIndex = false;
  int64_t eventNo = 0;
  uint64_t index = 0;
};

/// Reads `input` (empty: the built-in sample of eye `eye`) up to the chosen event into `event`; `file` and
/// `index` tell where it was found. Returns the exit status: kExitOk, kExitSkipped when damaged events were
/// skipped on the way, kExitFailure (reported on standard error, naming the file) when there is no such
/// event or the file cannot be read.
int FindEvent(const std::string& input, unsigned eye, const EventChoice& choice, TEyeEvent& event, std::string& file,
              uint64_t& index);

}  // namespace eyet3::tool
