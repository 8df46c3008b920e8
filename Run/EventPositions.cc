#include "Run/EventPositions.h"

#include <algorithm>
#include <memory>

#include "EventIO/EventReader.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::run {

bool EventPositions::Walk(const std::string& path, const EventSelection& selection, std::string& error) {
  std::unique_ptr<EventReader> reader = EventReader::Open(path, error);
  if (!reader) return false;
  reader->SetErrorHandler([this](const ReadError& damaged) { fSteps.emplace_back(damaged.fOffset, damaged.fIndex); });
  reader->SetWarningHandler([](const ReadError&) {});
  TEyeEvent event;
  while (reader->Next(event)) {
    fSteps.emplace_back(reader->Offset(), reader->Index());
    if (selection.PastLastIndex(reader->Index())) {
      fStop = reader->Offset();
      break;
    }
  }
  // The frames inside a damaged frame are reported once the walk is past them: their offsets come late.
  std::stable_sort(fSteps.begin(), fSteps.end());
  for (const auto& step : fSteps) fEnd = std::max(fEnd, step.second + 1);
  return true;
}

uint64_t EventPositions::PositionAt(uint64_t offset) const {
  const auto at = std::lower_bound(fSteps.begin(), fSteps.end(), std::make_pair(offset, uint64_t{0}));
  return at == fSteps.end() ? fEnd : at->second;
}

}  // namespace eyet3::run
