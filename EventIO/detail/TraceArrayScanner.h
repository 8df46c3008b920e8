#pragma once
/// @file TraceArrayScanner.h
/// @brief Reads a JSON array of trace words straight into 16-bit storage, counting all its elements.

#include <cstddef>
#include <cstdint>

#include "EventIO/detail/JsonScanner.h"

namespace eyet3::eventio::detail {

/// What an array of trace words held.
struct TraceScan {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t fCount = 0;    ///< elements, of any kind, however many
  std::size_t fBad = kNone;  ///< the first element that is not an integer 0..65535
  JsonValue fBadValue;       ///< that element's kind and value
};

/// Reads the array at the cursor (its '[' already seen by Peek()): the first `capacity` words go to
/// `words`. False on a fault of the JSON (the scanner's Error()); a word out of range is no fault of
/// the JSON and is told by TraceScan::fBad.
bool ScanTraceArray(JsonScanner& scan, uint16_t* words, std::size_t capacity, TraceScan& result);

}  // namespace eyet3::eventio::detail
