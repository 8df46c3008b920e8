#pragma once
/// @file JsonEventFields.h
/// @brief The fields of a JSON Lines event and their limits, shared by the scanning walk and the
/// document walk, so that both accept and name the same things.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "EventIO/JsonFieldPath.h"
#include "EventRecord/TEyeEvent.h"
#include "EventRecord/TEyeEventHeader.h"
#include "EventIO/detail/JsonScanner.h"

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

/// The integer lo..hi that a number of an integer field holds: a number of kind `kind` (kInt64,
/// kUint64 or kDouble) with the value `value` (of a kInt64) and the spelling `text`. An integral number
/// written with a point or an exponent (1.0, 1e0, as other programs write integers back) is that
/// integer. False with the fault in `fault`: out of range, or a fraction, quoted as written.
inline bool IntegerInRange(JsonKind kind, int64_t value, std::string_view text, int64_t lo, int64_t hi, int64_t& out,
                           std::string& fault) {
  bool inRange = false;
  if (kind == JsonKind::kInt64) {
    inRange = value >= lo && value <= hi;
    if (!inRange) text = {};  // told by its value, as it always was
  } else if (kind == JsonKind::kDouble) {
    const Integral integral = IntegralValue(text, value);
    if (integral == Integral::kFraction) {
      fault = "must be an integer, not " + Printable(text);
      return false;
    }
    inRange = integral == Integral::kExact && value >= lo && value <= hi;
  }
  if (inRange) {
    out = value;
    return true;
  }
  fault = "out of range: " + (text.empty() ? std::to_string(value) : Printable(text)) + " " + RangeText(lo, hi);
  return false;
}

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

/// The fault of an entry whose mirror an entry before it named already.
inline std::string ListedTwice(unsigned mirror) { return "mirror " + std::to_string(mirror) + " is listed twice"; }

/// Puts a times entry (mirror, seconds, nanoseconds) into the header; false when its mirror has a stamp.
inline bool StoreTimeStamp(TEyeEventHeader& header, const int64_t (&v)[3]) {
  const auto mirror = static_cast<unsigned>(v[0]);
  if (header.GetRawMirrorTimeStamp(mirror)) return false;
  header.SetRawMirrorTimeStamp(mirror, TTimeStamp(static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2])));
  return true;
}

/// Puts a pointing entry into the geometry; false when its mirror has one.
inline bool StorePointing(TEyeGeometryData& geometry, unsigned mirror, Kestrel::FdGeometry::_CameraPointingRec pointing,
                          int64_t hash) {
  if (geometry.HasCameraPointing(mirror)) return false;
  pointing.fHashValue = static_cast<uint32_t>(hash);
  geometry.SetCameraPointing(mirror, pointing);
  return true;
}

/// The fault of fadc_data, for an event that says it has no FADC data while its pixels carry traces.
inline constexpr const char* kTracesWithoutFadc =
    "false, but pixels carry traces (an event without FADC data holds none)";

/// Puts the event's numbers into its header, and drops its FADC data when the line says it has none;
/// false when its pixels carry traces all the same (kTracesWithoutFadc).
inline bool StoreHeader(TEyeEvent& event, int64_t eventNo, int64_t run, int64_t eye, bool fadc) {
  TEyeEventHeader& header = *event.GetEventHeader();
  header.SetEventNo(static_cast<unsigned int>(static_cast<int32_t>(eventNo)));
  header.SetRunNo(static_cast<uint32_t>(run));
  event.SetEyeNo(static_cast<unsigned int>(eye));
  if (fadc) return true;
  if (event.GetFADCData()->GetNTraces() > 0) return false;
  event.RemoveFADCData();
  return true;
}

/// The upper limits of a pixel's mirror, column, row and resolution.
inline constexpr int64_t kPixelHi[] = {kMaxMirror, Kestrel::CameraGrid::kNColumns, Kestrel::CameraGrid::kNRows,
                                       TFADCData::kNResolutions - 1};

/// The fault of a trace whose length is not its resolution's.
inline std::string WrongTraceLength(std::size_t words, unsigned resolution, unsigned bins) {
  return std::to_string(words) + " words, but resolution " + std::to_string(resolution) + " needs " +
         std::to_string(bins);
}

/// The fault of a pixel listed with a trace twice.
inline std::string SecondTrace(unsigned mirror, unsigned col, unsigned row) {
  return "a second trace for the pixel of mirror " + std::to_string(mirror) + ", column " + std::to_string(col) +
         ", row " + std::to_string(row) + " (a pixel holds one trace)";
}

inline std::string NoTimeStampMessage(unsigned mirror) {
  return "mirror " + std::to_string(mirror) + " has trigger data but no time stamp in times";
}

}  // namespace eyet3::eventio::detail
