#include "EventIO/TruthSerialiser.h"

#include "EventIO/TruthJson.h"

namespace eyet3::eventio {

using detail::JsonScanner;
using detail::TextSink;

bool SerialiseTruth(JsonScanner& scan, std::string& compact, std::string& kind, std::string& error) {
  compact.clear();
  // Room for as many bytes as the text has left: a huge truth then grows in place, without a copy of
  // half of it beside the whole (its canonical text is seldom longer; the room not written is not used).
  compact.reserve(static_cast<std::size_t>(scan.End() - scan.Position()));
  TextSink out(compact);
  return SerialiseTruth(scan, out, kind, error);
}

bool SerialiseTruth(JsonScanner& scan, TextSink& out, std::string& kind, std::string& error) {
  kind.clear();
  error.clear();
  if (scan.Peek() != '{') {
    error = "must be an object";
    return true;
  }
  out.Put('{');
  bool haveKind = false;
  std::string key;
  std::string value;
  if (scan.OpenObject()) {
    bool first = true;
    do {
      if (!first) out.Put(',');
      first = false;
      std::string_view raw;
      bool escaped = false;
      std::size_t length = 0;
      key.clear();
      if (!scan.String(raw, escaped, &key, 8, &length)) return false;
      JsonScanner::WriteCanonicalString(out, raw, escaped);
      out.Put(':');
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
        JsonScanner::WriteCanonicalString(out, raw, escaped);
      } else if (!scan.WriteValue(out)) {
        return false;
      }
    } while (scan.NextMember());
  }
  if (!scan.Ok()) return false;
  out.Put('}');
  return true;
}

}  // namespace eyet3::eventio
