#include "EventIO/TruthJson.h"

#include "EventIO/TruthSerialiser.h"
#include "EventIO/detail/JsonScanner.h"

namespace eyet3::eventio {

bool IsTruthKind(std::string_view kind) {
  static constexpr std::string_view kKinds[] = {"shower", "close_shower", "horizontal_shower", "muon", "noise",
                                                "large",  "empty"};
  for (std::string_view k : kKinds)
    if (k == kind) return true;
  return false;
}

void CanonicalTruth(simdjson::dom::element truth, std::string& compact, std::string& kind, std::string& error) {
  error.clear();
  kind.clear();
  simdjson::dom::object object;
  if (truth.get_object().get(object)) {
    error = "must be an object";
    return;
  }
  bool haveKind = false;
  for (simdjson::dom::key_value_pair field : object) {
    if (field.key != "kind") continue;
    if (haveKind) {
      error = "kind is given twice";
      return;
    }
    haveKind = true;
    std::string_view value;
    if (field.value.get_string().get(value)) {
      error = "kind must be a string";
      return;
    }
    if (!IsTruthKind(value)) {
      error = "unknown kind \"" + std::string(value.substr(0, 40)) +
              "\" (shower, close_shower, horizontal_shower, muon, noise, large or empty)";
      return;
    }
    kind.assign(value);
  }
  // A truth is free-form: one without a kind (a hand-made event's description, say) is truth of no kind.
  compact = simdjson::minify(truth);
}

void TruthText::Canonicalize(std::string_view text, std::string& compact, std::string& kind, std::string& error) {
  // The text is scanned and written out canonically in one pass; a refused truth of ordinary size is
  // parsed into a document for the exact words about it (the document sees NUL padding past the text).
  detail::JsonScanner scan(text);
  if (SerialiseTruth(scan, compact, kind, error) && error.empty() && scan.AtEnd()) return;
  if (text.size() > kExactBytes) {
    const simdjson::error_code e = detail::FirstError(text);
    if (e != simdjson::SUCCESS) error = std::string("is not valid JSON: ") + simdjson::error_message(e);
    if (error.empty()) error = "is not valid JSON";
    return;
  }
  fPadded.assign(text);
  fPadded.append(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::element root;
  if (auto e = fParser.parse(fPadded.data(), text.size(), false).get(root)) {
    error = std::string("is not valid JSON: ") + simdjson::error_message(e);
    return;
  }
  CanonicalTruth(root, compact, kind, error);
  ReleaseLargeParser(fParser, fPadded);
}

void TruthText::Check(std::string_view text, bool& canonical, std::string& compact, std::string& kind,
                      std::string& error) {
  compact.clear();
  detail::JsonScanner scan(text);
  detail::TextSink same(text);
  canonical = SerialiseTruth(scan, same, kind, error) && error.empty() && scan.AtEnd() && same.Matches();
  if (!canonical) Canonicalize(text, compact, kind, error);
}

void ReleaseLargeParser(simdjson::dom::parser& parser, std::string& copy) {
  // A parser keeps the room of the largest document it has parsed (about 13 bytes per byte of JSON):
  // after a huge one it is made anew, so that the room is not held for the rest of the file, nor added
  // to that of the next parser (a writer checking the same truth, say). Large events of a real run (up
  // to some tens of megabytes a line) stay below the mark: a parser made anew after each of them would
  // fault in its room again for every event that follows.
  constexpr std::size_t kKeep = std::size_t{32} << 20;
  if (parser.capacity() > kKeep) parser = simdjson::dom::parser();
  if (copy.capacity() > kKeep) std::string().swap(copy);
}

}  // namespace eyet3::eventio
