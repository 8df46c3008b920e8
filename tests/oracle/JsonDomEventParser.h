#pragma once
/// @file JsonDomEventParser.h
/// @brief Turns one JSON Lines record into a TEyeEvent through a parsed document, checking every field:
/// a second, independent walk of the record that the tests and the fuzz target hold the reader's scan
/// to (the same events, the same words about refused records). It is no part of the library.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "EventIO/JsonFieldPath.h"
#include "EventRecord/TEyeEvent.h"
#include "EventRecord/TMirrorPixelData.h"

namespace eyet3::eventio {

/// Parses and validates one event of a JSON Lines file through a parsed document. On failure Field() and Message() say
/// what is wrong and the event holds a partial, meaningless fill.
class JsonDomEventParser {
 public:
  /// Parses `len` bytes at `text`, which must stay readable for simdjson::SIMDJSON_PADDING bytes past the end.
  bool Parse(const char* text, std::size_t len, TEyeEvent& event);
  /// Frees the parser's room after a huge record, so that it is not held for the rest of the file.
  void ReleaseLarge();

  const std::string& Field() const { return fField; }
  const std::string& Message() const { return fMessage; }
  /// Whether the record last parsed was refused as not valid JSON (rather than as a bad event).
  bool NotJson() const { return fNotJson; }

 private:
  using Element = simdjson::dom::element;

  bool ParseTimes(Element value, TEyeEvent& event);
  bool ParsePointing(Element value, TEyeEvent& event);
  bool ParseTrigger(Element value, TEyeEvent& event);
  bool ParsePixels(Element value, TEyeEvent& event);
  bool ParseTrace(Element value, const FieldPath& field);
  bool CheckTriggerTimes(const TEyeEvent& event);

  /// Goes through the fields of an object whose names are `names` (field k has bit k): an unknown field,
  /// one given twice or a `required` one missing fails, naming "array[i].name" (or "name" when `array` is
  /// null); every field given is handed to onField(k, value, path), which fails by returning false. The
  /// fields seen are left in fSeen.
  template <std::size_t N, typename OnField>
  bool ForEachField(simdjson::dom::object fields, const char* const (&names)[N], const char* array, std::size_t i,
                    unsigned required, OnField&& onField);
  /// An integer lo..hi; on failure a message naming `field`. `spelling`: the number's text when known (else
  /// looked up in the record for a number with a point or an exponent).
  bool GetInteger(Element value, int64_t lo, int64_t hi, const FieldPath& field, int64_t& out,
                  std::string_view spelling = {});
  bool GetNumber(Element value, const FieldPath& field, double& out);
  /// A pointing angle: a number, an integer -0 keeping its sign.
  bool GetPointingAngle(Element value, const FieldPath& field, double& out);
  bool Fail(const FieldPath& field, std::string message);
  bool WrongType(Element value, const FieldPath& field, const char* wanted);

  simdjson::dom::parser fParser;
  std::string_view fText;  // the record being parsed
  bool fNotJson = false;
  unsigned fSeen = 0;
  std::string fField;
  std::string fMessage;
  std::vector<uint16_t> fTrace;
  std::string fTruth;
  std::string fTruthKind;
  unsigned fTriggerEntry[TEyeEventHeader::kMaxMirrors + 1] = {};
  std::bitset<TMirrorPixelData::kNColumns * TMirrorPixelData::kNBins> fWordSeen;
};

}  // namespace eyet3::eventio
