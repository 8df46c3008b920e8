#pragma once
/// @file WritableCheck.h
/// @brief Whether the event files can hold an event in memory without loss.

#include <bitset>
#include <string>
#include <string_view>

#include "Kestrel/Fd.h"
#include "EventRecord/TEyeEvent.h"
#include "EventIO/TruthJson.h"

namespace eyet3::eventio {

/// Checks an event before it is written, and gives its truth in canonical form.
class WritableCheck {
 public:
  /// Empty when both forms can hold `event` without loss, else what they cannot hold.
  std::string Check(const TEyeEvent& event);
  /// The compact truth of the event last accepted (empty when it has none), valid while that event is.
  std::string_view Truth() const { return fTruthView; }

 private:
  TruthText fTruthText;
  std::string fTruth;  // the canonical text, when the event's own is not
  std::string_view fTruthView;
  std::string fKind;
  std::bitset<Kestrel::Fd::kMaxPixelNo + 1> fListed;
};

/// Whether the pixel list entry names a pixel the files can hold (a pixel number without flag bits).
inline bool IsPlainPixel(const Kestrel::_FdPixelNumber& pixel) {
  return pixel.fWord >= 1 && pixel.fWord <= Kestrel::Fd::kMaxPixelNo;
}

}  // namespace eyet3::eventio
