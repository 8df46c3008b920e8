#pragma once
/// @file JsonEventParser.h
/// @brief Turns one JSON Lines record into a TEyeEvent, checking every field.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "TEyeEvent.h"
#include "TMirrorPixelData.h"

namespace eyet3::eventio {

/// The name of a field for a message, spelt out only when a message needs it: "name", "name[i]",
/// "name[i].sub", "name[i].sub[j]" or "name[i].sub[j][k]".
struct FieldPath {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  FieldPath(std::string_view name, std::size_t i = kNone, std::string_view sub = {}) : fName(name), fI(i), fSub(sub) {}
  FieldPath(const char* name, std::size_t i = kNone, std::string_view sub = {}) : fName(name), fI(i), fSub(sub) {}
  /// The path of element j of this array field.
  FieldPath At(std::size_t j) const {
    FieldPath p = *this;
    (p.fJ == kNone ? p.fJ : p.fK) = j;
    return p;
  }
  std::string Text() const;

  std::string_view fName;
  std::size_t fI;
  std::string_view fSub;
  std::size_t fJ = kNone;
  std::size_t fK = kNone;
};

/// Parses and validates one event of a JSON Lines file. On failure Field() and Message() say what is
/// wrong and the event holds a partial, meaningless fill.
class JsonEventParser {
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
  /// An integer lo..hi; on failure a message naming `field`.
  bool GetInteger(Element value, int64_t lo, int64_t hi, const FieldPath& field, int64_t& out);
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

/// "name[i]" and "name[i].sub", the field names of messages.
std::string IndexedField(const char* name, std::size_t i);
std::string IndexedField(const char* name, std::size_t i, const char* sub);

}  // namespace eyet3::eventio
