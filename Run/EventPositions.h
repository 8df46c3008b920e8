#pragma once
/// @file EventPositions.h
/// @brief Where the steps of one reader's walk over a whole file start, and their positions: what a worker
/// needs to know of the parts before its own to select events by their position in the file.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Run/EventSelection.h"

namespace eyet3::run {

/// The steps (events and damaged events) of a file as the one reader of the whole file takes them, up to the
/// event at which a run that selects by position stops reading.
class EventPositions {
 public:
  /// Walks `path` without classifying, as far as `selection` takes positions; false with `error` set when the
  /// file cannot be opened.
  bool Walk(const std::string& path, const EventSelection& selection, std::string& error);
  /// Position in the file of the first step that starts at or after input offset `offset`.
  uint64_t PositionAt(uint64_t offset) const;
  /// Input offset of the event at which the walk stops (no later position is taken), UINT64_MAX when it reads on
  /// to the file's end.
  uint64_t StopOffset() const { return fStop; }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> fSteps;  // (input offset, position), by offset
  uint64_t fEnd = 0;                                  // positions in all
  uint64_t fStop = UINT64_MAX;
};

}  // namespace eyet3::run
