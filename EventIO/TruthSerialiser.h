#pragma once
/// @file TruthSerialiser.h
/// @brief Checks a truth object as it is scanned and writes it in its compact canonical text on the
/// way, byte for byte as the DOM parser's minify writes it, without a parsed document.

#include <string>

#include "EventIO/detail/JsonScanner.h"
#include "EventIO/detail/TextSink.h"

namespace eyet3::eventio {

/// Reads the truth value at the cursor and writes its canonical text to `out`; `kind` gets its
/// truth.kind. False on a fault of the JSON (the scanner's Error()); else `error` is empty for a valid
/// truth object (an object whose "kind", given once, is a known kind), or says what is wrong (the same
/// words as CanonicalTruth).
bool SerialiseTruth(detail::JsonScanner& scan, detail::TextSink& out, std::string& kind, std::string& error);
/// The same into `compact`, which is cleared first.
bool SerialiseTruth(detail::JsonScanner& scan, std::string& compact, std::string& kind, std::string& error);

}  // namespace eyet3::eventio
