#pragma once
/// @file JsonEventScanner.h
/// @brief Turns one JSON Lines record into a TEyeEvent in one pass over its text, without a parsed
/// document: trace words go straight into the event, the truth straight into its canonical text.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "EventIO/JsonFieldPath.h"
#include "EventRecord/TEyeEvent.h"
#include "EventRecord/TMirrorPixelData.h"
#include "EventIO/detail/JsonScanner.h"

namespace eyet3::eventio {

/// Parses and validates one event. A record it refuses for what the event holds gets its field and
/// message; one it refuses as JSON (JsonFault()) gets no message here: the caller tells the fault
/// (detail::FirstError), since a fault of the JSON anywhere in the text is told before any field's.
class JsonEventScanner {
 public:
  bool Parse(std::string_view text, TEyeEvent& event);

  const std::string& Field() const { return fField; }
  const std::string& Message() const { return fMessage; }
  /// Whether the record was refused as JSON (no message made), rather than for its fields.
  bool JsonFault() const { return fJsonFault; }
  /// The longest trace array of the record read through as valid JSON (a view of the text), for
  /// detail::FirstError to pass over.
  std::string_view Checked() const { return fChecked; }
  /// Frees room held after a huge record.
  void ReleaseLarge();

 private:
  using Kind = detail::JsonKind;
  using Value = detail::JsonValue;

  bool ParseTimes(TEyeEvent& event);
  bool ParsePointing(TEyeEvent& event, bool keyPlain);
  bool ParseTrigger(TEyeEvent& event);
  bool ParsePixels(TEyeEvent& event);
  bool ParseTrace(const FieldPath& field);
  bool ParseTriggerWord(const FieldPath& name, int64_t (&v)[3]);
  bool CheckTriggerTimes(const TEyeEvent& event);

  /// Goes through the fields of the object at the cursor, whose names are `names` (field k has bit k): an
  /// unknown field, one given twice or a `required` one missing fails, naming "array[i].name" (or "name"
  /// when `array` is null); onField(k, path, keyPlain) reads each value (keyPlain: the key is written
  /// without escapes). The fields seen are left in fSeen.
  template <std::size_t N, typename OnField>
  bool ForEachField(const char* const (&names)[N], const char* array, std::size_t i, unsigned required,
                    OnField&& onField);
  bool GetInteger(int64_t lo, int64_t hi, const FieldPath& field, int64_t& out);
  bool CheckInteger(const Value& value, int64_t lo, int64_t hi, const FieldPath& field, int64_t& out);
  bool GetNumber(const FieldPath& field, double& out, Value& value);
  bool Fail(const FieldPath& field, std::string message);
  bool WrongType(Kind kind, const FieldPath& field, const char* wanted);
  /// The value at the cursor is not of the kind wanted: read it through (a fault of the JSON in it
  /// comes first), then fail naming its kind.
  bool WrongTypeHere(const FieldPath& field, const char* wanted);
  bool JsonFail();

  detail::JsonScanner fScan{{}};
  bool fJsonFault = false;
  unsigned fSeen = 0;
  std::string fField;
  std::string fMessage;
  std::string fKey;
  std::vector<uint16_t> fTrace;
  std::size_t fTraceWords = 0;
  std::string_view fChecked;
  std::string fTruth;
  std::string fTruthKind;
  unsigned fTriggerEntry[TEyeEventHeader::kMaxMirrors + 1] = {};
  std::bitset<TMirrorPixelData::kNColumns * TMirrorPixelData::kNBins> fWordSeen;
};

}  // namespace eyet3::eventio
