/*
 * Turns input offsets into step positions by keeping a sorted list of the steps one reader takes
 * through a file. Damaged events enter the list through the error handler set in Open, intact ones
 * through WalkTo. PositionAt only searches what has been walked, so Open and then WalkTo for the
 * same offset must come first.
 */
#include "Run/EventPositions.h"

#include <algorithm>

namespace eyet3::run {

bool EventPositions::Open(const std::string& path, const EventSelection& selection, std::string& error) {
  fReader = EventReader::Open(path, error);
  if (!fReader) return false;
  fSelection = &selection;
  // The handler holds this object's address, so the object must stay in place while the reader
  // lives.
  fReader->SetErrorHandler([this](const ReadError& damaged) { Add(damaged.fOffset, damaged.fIndex); });
  fReader->SetWarningHandler([](const ReadError&) {});
  return true;
}

void EventPositions::Add(uint64_t offset, uint64_t position) {
  // The frames inside a damaged frame are reported once the walk is past them: their offsets come late.
  const std::pair<uint64_t, uint64_t> step(offset, position);
  fSteps.insert(std::upper_bound(fSteps.begin(), fSteps.end(), step), step);
  fEnd = std::max(fEnd, position + 1);
}

void EventPositions::WalkTo(uint64_t offset) {
  // With no step recorded yet, even offset 0 makes the walk read on.
  while (fReader && (fSteps.empty() || fWalked < offset)) {
    if (!fReader->Next(fEvent)) {
      fReader.reset();
      break;
    }
    fWalked = fReader->Offset();
    Add(fWalked, fReader->Index());
    if (fSelection->PastLastIndex(fReader->Index())) {
      fStop = fWalked;
      fReader.reset();
    }
  }
}

// The zero in the search key sorts a step at exactly this offset as a match. With steps (0,0),
// (50,1), (120,2), offset 60 gives 2, and offset 200 gives the end count 3.
uint64_t EventPositions::PositionAt(uint64_t offset) const {
  const auto at = std::lower_bound(fSteps.begin(), fSteps.end(), std::make_pair(offset, uint64_t{0}));
  return at == fSteps.end() ? fEnd : at->second;
}

}  // namespace eyet3::run
