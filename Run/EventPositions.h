#pragma once
/// @file EventPositions.h
/// @brief Where the steps of one reader's walk over a whole file start, and their positions: what a worker
/// needs to know of the parts before its own to select events by their position in the file.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EventIO/EventReader.h"
#include "EventRecord/TEyeEvent.h"
#include "Run/EventSelection.h"

namespace eyet3::run {

/// The steps (events and damaged events) of a file as the one reader of the whole file takes them, walked
/// without classifying as far as they are asked for, and never past the event at which a run that selects by
/// position stops reading.
class EventPositions {
 public:
  /// Opens `path` for the walk; false with `error` set when it cannot be opened. `selection` must outlive this.
  bool Open(const std::string& path, const EventSelection& selection, std::string& error);
  /// Walks on until an event at or after input offset `offset` is read, or the walk ends.
  void WalkTo(uint64_t offset);
  /// Position in the file of the first step that starts at or after `offset`, once walked to it.
  uint64_t PositionAt(uint64_t offset) const;
  /// Input offset of the event at which the walk stopped (no later position is taken); UINT64_MAX while it has
  /// not, or when it reads on to the file's end.
  uint64_t StopOffset() const { return fStop; }

 private:
  void Add(uint64_t offset, uint64_t position);

  std::unique_ptr<EventReader> fReader;  // null once the walk has ended
  const EventSelection* fSelection = nullptr;
  TEyeEvent fEvent;
  std::vector<std::pair<uint64_t, uint64_t>> fSteps;  // (input offset, position), by offset
  uint64_t fWalked = 0;                               // offset of the last event read
  uint64_t fEnd = 0;                                  // positions so far
  uint64_t fStop = UINT64_MAX;
};

}  // namespace eyet3::run
