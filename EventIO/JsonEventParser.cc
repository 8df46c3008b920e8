/*
 * Runs the scanner over one record and, when that refuses it, reads the text again, so that broken
 * JSON or an out-of-range number is told before the field fault the scan stopped at.
 */
#include "EventIO/JsonEventParser.h"

#include "EventIO/JsonText.h"
#include "EventIO/detail/JsonScanner.h"

namespace eyet3::eventio {

bool JsonEventParser::Take(bool ok, std::string field, std::string message, bool notJson) {
  fField = std::move(field);
  fMessage = std::move(message);
  fNotJson = notJson;
  return ok;
}

bool JsonEventParser::Parse(const char* text, std::size_t len, TEyeEvent& event) {
  const std::string_view record(text, len);
  if (fScanner.Parse(record, event)) return Take(true, std::string(), std::string(), false);
  // A fault of the JSON anywhere in the record comes before any fault of a field.
  const simdjson::error_code e = detail::FirstError(record, fScanner.Checked());
  if (e == simdjson::SUCCESS && !fScanner.JsonFault()) return Take(false, fScanner.Field(), fScanner.Message(), false);
  // A number out of range is quoted in the message and leaves NotJson() false; when none is found,
  // the general message below is used.
  if (e == simdjson::NUMBER_ERROR) {
    const std::string_view number = NumberOutOfRange(record);
    if (!number.empty()) return Take(false, std::string(), NumberOutOfRangeMessage(number), false);
  }
  // If only the scanner met the fault, e is SUCCESS, whose text would deny any error.
  const simdjson::error_code shown = e == simdjson::SUCCESS ? simdjson::TAPE_ERROR : e;
  return Take(false, std::string(), std::string("not valid JSON: ") + simdjson::error_message(shown), true);
}

}  // namespace eyet3::eventio
