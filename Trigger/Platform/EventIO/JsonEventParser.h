#pragma once
/// @file JsonEventParser.h
/// @brief Turns one JSON Lines record into a TEyeEvent, checking every field: in one scan of its text
/// (JsonEventScanner), with the parsed document (JsonDomEventParser) for the exact words about a
/// refused record of ordinary size.

#include <cstddef>
#include <string>

#include "JsonDomEventParser.h"
#include "JsonEventScanner.h"
#include "JsonFieldPath.h"

namespace eyet3::eventio {

/// Parses and validates one event of a JSON Lines file. On failure Field() and Message() say what is
/// wrong and the event holds a partial, meaningless fill.
///
/// Memory: the scan holds no more than the event it fills. A refused record up to kExactBytes is parsed
/// again into a document (about 13 bytes per byte) for its message; a larger one is told by the scan,
/// in the same words for every fault of a field and in the document's words for a fault of the JSON.
class JsonEventParser {
 public:
  /// Refused records up to this size get their message from the parsed document.
  static constexpr std::size_t kExactBytes = std::size_t{1} << 20;
  /// Which parser reads: both as above, or one only (for tests and measurements).
  enum class Path { kAuto, kScan, kDocument };

  /// Parses `len` bytes at `text`, which must stay readable for simdjson::SIMDJSON_PADDING bytes past the end.
  bool Parse(const char* text, std::size_t len, TEyeEvent& event);
  /// Frees the parsers' room after a huge record, so that it is not held for the rest of the file.
  void ReleaseLarge();
  void SetPath(Path path) { fPath = path; }

  const std::string& Field() const { return fField; }
  const std::string& Message() const { return fMessage; }
  /// Whether the record last parsed was refused as not valid JSON (rather than as a bad event).
  bool NotJson() const { return fNotJson; }

 private:
  bool Take(bool ok, std::string field, std::string message, bool notJson);

  Path fPath = Path::kAuto;
  JsonEventScanner fScanner;
  JsonDomEventParser fDocument;
  bool fNotJson = false;
  std::string fField;
  std::string fMessage;
};

}  // namespace eyet3::eventio
