/*
 * Copies one truth object from the scanner into compact JSON text in a single pass, picking out
 * and checking its kind on the way. Members keep their order, and values other than the kind go
 * through WriteValue unexamined.
 */
#include "TruthSerialiser.h"

#include "TruthJson.h"

namespace eyet3::eventio {

using detail::JsonScanner;

// False means the scan itself failed. True with `error` set means the object was refused, with
// `compact` perhaps partial and the scan stopped where the fault was found. An object without a
// kind is accepted and leaves `kind` empty.
bool SerialiseTruth(JsonScanner& scan, std::string& compact, std::string& kind, std::string& error) {
  compact.clear();
  kind.clear();
  error.clear();
  if (scan.Peek() != '{') {
    error = "must be an object";
    return true;
  }
  compact.push_back('{');
  bool haveKind = false;
  std::string key;
  std::string value;
  if (scan.OpenObject()) {
    do {
      std::string_view raw;
      bool escaped = false;
      std::size_t length = 0;
      key.clear();
      if (!scan.String(raw, escaped, &key, 8, &length)) return false;
      JsonScanner::WriteCanonicalString(compact, raw, escaped);
      compact.push_back(':');
      if (scan.Peek() != ':') return scan.Fail(simdjson::TAPE_ERROR);
      scan.Seek(scan.Position() + 1);
      scan.SkipSpace();
      if (length == 4 && key == "kind") {
        if (haveKind) {
          error = "kind is given twice";
          return true;
        }
        haveKind = true;
        if (scan.Peek() != '"') {
          error = "kind must be a string";
          return true;
        }
        value.clear();
        if (!scan.String(raw, escaped, &value, 64, &length)) return false;
        if (length != value.size() || !IsTruthKind(value)) {
          error = "unknown kind \"" + value.substr(0, 40) +
                  "\" (shower, close_shower, horizontal_shower, muon, noise, large or empty)";
          return true;
        }
        kind = value;
        // `raw` and `escaped` now describe the value, no longer the key.
        JsonScanner::WriteCanonicalString(compact, raw, escaped);
      } else if (!scan.WriteValue(compact)) {
        return false;
      }
      compact.push_back(',');
    } while (scan.NextMember());
    // NextMember ends the loop at a fault as well as at the closing brace.
    if (!scan.Ok()) return false;
    compact.pop_back();
  } else if (!scan.Ok()) {
    return false;
  }
  compact.push_back('}');
  return true;
}

}  // namespace eyet3::eventio
