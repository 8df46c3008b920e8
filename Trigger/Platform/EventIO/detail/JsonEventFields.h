#pragma once
/// @file JsonEventFields.h
/// @brief The fields of a JSON Lines event and their limits, shared by the scanning walk and the
/// document walk, so that both accept and name the same things.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TEyeEvent.h"
#include "TEyeEventHeader.h"

namespace eyet3::eventio::detail {

constexpr int64_t kMaxU32 = 4294967295LL;
constexpr unsigned kMaxMirror = TEyeEventHeader::kMaxMirrors;
constexpr unsigned kMaxTraceWords = 4000;

/// The event object's fields, in the order of their bits.
enum EventField : unsigned { kEvent, kRun, kEye, kTimes, kPointing, kTrigger, kPixels, kFadc, kTruth };
inline constexpr const char* kEventFields[] = {"event",   "run",    "eye",       "times", "pointing",
                                               "trigger", "pixels", "fadc_data", "truth"};
inline constexpr const char* kTimesFields[] = {"mirror", "sec", "nsec"};
inline constexpr const char* kPointingFields[] = {"mirror", "azimuth", "elevation", "hash"};
inline constexpr const char* kTriggerFields[] = {"mirror", "words"};
inline constexpr const char* kPixelFields[] = {"mirror", "col", "row", "resolution", "trace"};

/// Index of `key` in `names`, or N when it is none of them.
template <std::size_t N>
unsigned FieldIndex(std::string_view key, const char* const (&names)[N]) {
  for (unsigned i = 0; i < N; ++i)
    if (key == names[i]) return i;
  return N;
}

/// The first mirror with trigger data but no time stamp in times, or 0 when every one has its stamp.
inline unsigned MirrorWithoutTimeStamp(const TEyeEvent& event) {
  const TEyePixelData* data = event.GetPixelData();
  if (!data) return 0;
  for (unsigned m = 1; m <= kMaxMirror; ++m)
    if (data->GetPixelData(m) && !event.GetEventHeader()->GetRawMirrorTimeStamp(m)) return m;
  return 0;
}

inline std::string NoTimeStampMessage(unsigned mirror) {
  return "mirror " + std::to_string(mirror) + " has trigger data but no time stamp in times";
}

}  // namespace eyet3::eventio::detail
