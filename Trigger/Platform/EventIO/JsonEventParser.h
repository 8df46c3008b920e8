#pragma once
/// @file JsonEventParser.h
/// @brief Turns one JSON Lines record into a TEyeEvent, checking every field.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <simdjson.h>

#include "TEyeEvent.h"
#include "TMirrorPixelData.h"

namespace EventIO {

/// Parses and validates one event of a JSON Lines file. On failure Field() and Message() say what is
/// wrong and the event holds a partial, meaningless fill.
class JsonEventParser {
 public:
  /// Parses `len` bytes at `text`, which must stay readable for simdjson::SIMDJSON_PADDING bytes past the end.
  bool Parse(const char* text, std::size_t len, TEyeEvent& event);

  const std::string& Field() const { return fField; }
  const std::string& Message() const { return fMessage; }

 private:
  using Element = simdjson::dom::element;

  bool ParseTimes(Element value, TEyeEvent& event);
  bool ParsePointing(Element value, TEyeEvent& event);
  bool ParseTrigger(Element value, TEyeEvent& event);
  bool ParsePixels(Element value, TEyeEvent& event);
  bool ParseTrace(Element value, const std::string& field);
  bool CheckTriggerTimes(const TEyeEvent& event);

  /// An integer lo..hi; on failure a message naming `field`.
  bool GetInteger(Element value, int64_t lo, int64_t hi, const std::string& field, int64_t& out);
  bool GetNumber(Element value, const std::string& field, double& out);
  bool Fail(std::string field, std::string message);
  bool WrongType(Element value, std::string field, const char* wanted);

  simdjson::dom::parser fParser;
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

}  // namespace EventIO
