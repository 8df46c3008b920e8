#pragma once
/// @file JsonParity.h
/// @brief The reader's scanning JSON parser against the walk of a parsed document, on any text: the same events and the
/// same words about refused records, and the truth's canonical text byte for byte.

#include <simdjson.h>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "oracle/JsonDomEventParser.h"
#include "EventIO/JsonEventParser.h"
#include "EventIO/TruthJson.h"
#include "EventIO/TruthSerialiser.h"
#include "EventIO/detail/JsonScanner.h"

namespace eyet3::fuzz {

struct ParseOutcome {
  bool fOk = false;
  std::string fEvent, fField, fMessage;
  bool fNotJson = false;
};

template <typename Parser>
ParseOutcome ParseWith(Parser& parser, const std::string& padded, std::size_t length) {
  TEyeEvent event;
  ParseOutcome o;
  o.fOk = parser.Parse(padded.data(), length, event);
  if (o.fOk) o.fEvent = Write(event, EventFormat::kJsonLines);
  o.fField = parser.Field();
  o.fMessage = parser.Message();
  o.fNotJson = parser.NotJson();
  return o;
}

/// One record, as the reader hands it over (the byte after it and padding readable).
inline void CheckRecord(std::string_view record, char after) {
  std::string padded(record);
  padded.push_back(after);
  padded.append(simdjson::SIMDJSON_PADDING, '\0');
  static eventio::JsonEventParser scanner;
  static eventio::JsonDomEventParser document;
  const ParseOutcome scan = ParseWith(scanner, padded, record.size());
  const ParseOutcome doc = ParseWith(document, padded, record.size());
  if (scan.fOk != doc.fOk || scan.fEvent != doc.fEvent || scan.fField != doc.fField || scan.fMessage != doc.fMessage ||
      scan.fNotJson != doc.fNotJson)
    Broken();
}

/// A text read as a truth: the scanner's canonical text, kind and error are the document's.
inline void CheckTruth(std::string_view text) {
  std::string compact, kind, error;
  eventio::detail::JsonScanner scan(text);
  const bool ok = eventio::SerialiseTruth(scan, compact, kind, error) && error.empty() && scan.AtEnd();
  const simdjson::error_code fault = eventio::detail::FirstError(text);
  static simdjson::dom::parser parser;
  std::string padded(text);
  padded.append(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::element root;
  const simdjson::error_code e = parser.parse(padded.data(), text.size(), false).get(root);
  if (fault != e) Broken();
  if (ok && e != simdjson::SUCCESS) Broken();
  if (e != simdjson::SUCCESS) return;
  std::string docCompact, docKind, docError;
  eventio::CanonicalTruth(root, docCompact, docKind, docError);
  if (!ok && (error.empty() || error != docError)) Broken();
  if (ok && (!docError.empty() || compact != docCompact || kind != docKind)) Broken();
}

/// Every line of a JSON Lines text, as record and as truth.
inline void CheckJsonParity(const std::string& bytes) {
  std::size_t from = 0;
  while (from <= bytes.size()) {
    std::size_t nl = bytes.find('\n', from);
    const bool last = nl == std::string::npos;
    if (last) nl = bytes.size();
    const std::string_view line(bytes.data() + from, nl - from);
    if (!line.empty()) {
      CheckRecord(line, last ? '\0' : '\n');
      CheckTruth(line);
    }
    from = nl + 1;
  }
}

}  // namespace eyet3::fuzz
