#pragma once
/// @file JsonEventParser.h
/// @brief Turns one JSON Lines record into a TEyeEvent, checking every field, in one scan of its text
/// (JsonEventScanner); a refused record is told in the same words whatever its size.

#include <cstddef>
#include <string>

#include "EventIO/JsonEventScanner.h"
#include "EventIO/JsonFieldPath.h"

namespace eyet3::eventio {

/// Parses and validates one event of a JSON Lines file. On failure Field() and Message() say what is
/// wrong and the event holds a partial, meaningless fill.
///
/// Memory: the scan holds no more than the event it fills. A fault of the JSON anywhere in the record
/// is told before any fault of a field (detail::FirstError reads a refused record once more for it).
class JsonEventParser {
 public:
  /// Parses `len` bytes at `text`, which must stay readable for simdjson::SIMDJSON_PADDING bytes past the end.
  bool Parse(const char* text, std::size_t len, TEyeEvent& event);
  /// Frees the parser's room after a huge record, so that it is not held for the rest of the file.
  void ReleaseLarge() { fScanner.ReleaseLarge(); }

  const std::string& Field() const { return fField; }
  const std::string& Message() const { return fMessage; }
  /// Whether the record last parsed was refused as not valid JSON (rather than as a bad event).
  bool NotJson() const { return fNotJson; }

 private:
  bool Take(bool ok, std::string field, std::string message, bool notJson);

  JsonEventScanner fScanner;
  bool fNotJson = false;
  std::string fField;
  std::string fMessage;
};

}  // namespace eyet3::eventio
