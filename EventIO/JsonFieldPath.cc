/*
 * Builds the field names, ranges and key texts that messages use. FieldPath::Text and the number
 * message pass text taken from a record through Printable, so a hostile-length or binary key
 * cannot swell or garble a message.
 */
#include "EventIO/JsonFieldPath.h"

namespace eyet3::eventio {

std::string IndexedField(const char* name, std::size_t i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

std::string IndexedField(const char* name, std::size_t i, const char* sub) { return IndexedField(name, i) + "." + sub; }

std::string Printable(std::string_view key) {
  std::string out;
  for (char c : key.substr(0, 40)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  if (key.size() > 40) out += "...";
  return out;
}

std::string RangeText(int64_t lo, int64_t hi) { return "(" + std::to_string(lo) + ".." + std::to_string(hi) + ")"; }

std::string NumberOutOfRangeMessage(std::string_view number) {
  return "the number " + Printable(number) + " is out of range (valid JSON, but beyond a 64-bit integer or a double)";
}

std::string FieldPath::Text() const {
  std::string text = Printable(fName);
  if (fI != kNone) text += "[" + std::to_string(fI) + "]";
  if (!fSub.empty()) text += "." + Printable(fSub);
  if (fJ != kNone) text += "[" + std::to_string(fJ) + "]";
  if (fK != kNone) text += "[" + std::to_string(fK) + "]";
  return text;
}

}  // namespace eyet3::eventio
