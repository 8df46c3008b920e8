#pragma once
/// @file TruthJson.h
/// @brief The free-form truth object of an event: checked, and kept in one compact canonical text.

#include <cstddef>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace eyet3::eventio {

/// The kinds a truth object may name.
bool IsTruthKind(std::string_view kind);

/// Writes a parsed truth object compactly; `kind` gets its truth.kind. Empty `error` when it is a
/// valid truth object (an object whose "kind", given once, is a known kind), else what is wrong.
void CanonicalTruth(simdjson::dom::element truth, std::string& compact, std::string& kind, std::string& error);

/// Frees the room of a parser (and of a text copy) grown by a huge document.
void ReleaseLargeParser(simdjson::dom::parser& parser, std::string& copy);

/// Checks and canonicalises a truth object held as text (from a binary stream, or an event in memory).
class TruthText {
 public:
  /// Refused truths up to this size get their message from a parsed document.
  static constexpr std::size_t kExactBytes = std::size_t{1} << 20;

  /// As CanonicalTruth, for the text of a JSON object.
  void Canonicalize(std::string_view text, std::string& compact, std::string& kind, std::string& error);
  /// As Canonicalize, without a copy of a text that is already canonical: then `canonical` is set and
  /// `compact` left empty.
  void Check(std::string_view text, bool& canonical, std::string& compact, std::string& kind, std::string& error);

 private:
  simdjson::dom::parser fParser;
  std::string fPadded;
};

}  // namespace eyet3::eventio
