#pragma once
/// @file JsonScanner.h
/// @brief A validating cursor over the text of one JSON document, value by value, without building a
/// document: strings (escapes, UTF-8), numbers (the parsed values of the DOM parser), atoms, nesting.
///
/// It accepts exactly what the DOM parser accepts, and where it refuses it names the DOM parser's error
/// code for the first fault in the text's order. Faults the DOM parser finds before it looks at the
/// grammar (an unclosed string, unescaped control characters in strings, bad UTF-8 anywhere) are told by
/// FirstError(), which a caller runs once it has refused a document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "EventIO/detail/TextSink.h"

namespace eyet3::eventio::detail {

/// The kinds of values, as the parsed document tells them.
enum class JsonKind { kObject, kArray, kInt64, kUint64, kDouble, kString, kBool, kNull };

/// A scanned scalar (or the kind of a skipped container).
struct JsonValue {
  JsonKind fKind = JsonKind::kNull;
  int64_t fInt = 0;
  uint64_t fUint = 0;
  double fDouble = 0;
  bool fBool = false;
  std::string_view fText;  ///< a number's or string's spelling (a string's without its quotes)
  bool fEscaped = false;   ///< a string holding escapes
};

/// How the spelling of a number reads as an integer.
enum class Integral { kExact, kFraction, kBeyond };
/// Whether `number` (a valid JSON number) spells an integer, as 1.0, 1e0 and -2.0E+1 do (what other
/// programs write back for integers): kExact with its value in `out`, kFraction when it has a nonzero
/// fraction (whatever a double would round it to), kBeyond when it is an integer outside int64_t.
Integral IntegralValue(std::string_view number, int64_t& out);

/// The nesting limit of the DOM parser: a container with members may not open at this depth.
constexpr unsigned kMaxJsonDepth = 1024;

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : fBegin(text.data()), fP(text.data()), fEnd(text.data() + text.size()) {}

  simdjson::error_code Error() const { return fError; }
  bool Ok() const { return fError == simdjson::SUCCESS; }
  bool Fail(simdjson::error_code e) {
    if (fError == simdjson::SUCCESS) fError = e;
    return false;
  }

  void SkipSpace() {
    while (fP < fEnd && IsSpace(*fP)) ++fP;
  }
  /// The next byte after white space, or 0 at the end.
  char Peek() {
    SkipSpace();
    return fP < fEnd ? *fP : '\0';
  }
  bool AtEnd() {
    SkipSpace();
    return fP == fEnd;
  }
  const char* Position() const { return fP; }
  const char* End() const { return fEnd; }
  /// Moves the cursor within the text (to a byte it has already passed, or one a caller checked).
  void Seek(const char* p) { fP = p; }
  std::size_t Offset() const { return static_cast<std::size_t>(fP - fBegin); }

  /// Opens an object or array at the cursor (after white space): true when it has members, false when it
  /// is empty or on a fault (tell them by Ok()). The cursor then stands at the first key or value.
  bool OpenObject();
  bool OpenArray();
  /// After a member's value or an element: true when another follows (the cursor at it), false at the
  /// end of the container (consumed) or on a fault.
  bool NextMember();
  bool NextElement();
  /// Reads a key and its colon: `key` is the key unescaped when it has no escapes (a view of the text),
  /// else its first `keep` unescaped bytes copied into `scratch`; `keyLength` the whole unescaped length.
  bool Key(std::string_view& key, std::size_t& keyLength, std::string& scratch, std::size_t keep = 64);

  /// Reads any value (a container checked through and skipped) and tells its kind and, for scalars, its
  /// value; a string's text is checked, not unescaped.
  bool Value(JsonValue& value);

  /// Reads a string at the cursor: its raw text (without quotes) and whether it holds escapes. When `out`
  /// is given, the unescaped bytes are appended to it, at most `limit` of them; `length` is the whole
  /// unescaped length.
  bool String(std::string_view& raw, bool& escaped, std::string* out = nullptr, std::size_t limit = SIZE_MAX,
              std::size_t* length = nullptr);
  bool Number(JsonValue& value);

  /// A value of the text (a view into it) that a scan has already read through as valid JSON: a walk that
  /// comes to it takes it as read. Its checks depend only on its text and the depth it opens at, which
  /// every walk from the start of the text finds the same.
  void PassOver(std::string_view checked) {
    fSkipFrom = checked.empty() ? nullptr : checked.data();
    fSkipTo = checked.data() + checked.size();
  }

  /// Writes the value at the cursor in the compact canonical form of the DOM parser's minify.
  bool WriteValue(TextSink& out);
  /// Writes a string's unescaped bytes re-escaped as minify does.
  static void WriteEscaped(TextSink& out, std::string_view unescaped);
  /// Appends the canonical escape of raw string text (as in the JSON) already checked by String().
  static void WriteCanonicalString(TextSink& out, std::string_view raw, bool escaped);

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  /// Whether a number or atom may end before `c` (white space or a structural byte other than a quote).
  static bool Ends(char c) {
    return IsSpace(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}';
  }

  /// Depth of the containers open at the cursor, as the DOM parser counts it: an empty container
  /// does not count.
  unsigned fDepth = 0;

 private:
  bool Atom(JsonValue& value);
  // At the end of the text a number or atom ends (a container left open there is a fault of its own).
  bool EndsHere(const char* p) const { return p >= fEnd || Ends(*p); }
  static void Unescape(const char*& p, std::string* out, std::size_t limit, std::size_t& length);
  template <bool kWrite>
  bool Walk(TextSink* out);

  const char* fBegin;
  const char* fP;
  const char* fEnd;
  simdjson::error_code fError = simdjson::SUCCESS;
  const char* fSkipFrom = nullptr;
  const char* fSkipTo = nullptr;
};

/// Reads a run of array elements that are plain integers each followed by a comma, 16 bytes at a time:
/// digits only (no sign, no leading zero), at most `maxDigits` (below 16) of them. `p` is at the start of
/// an element; returns the start of the first element not read so (`p` when none is), and adds the
/// elements read to `count`. Every element it passes is valid JSON as the scanner reads it, so that a
/// caller may go on from where it stops as if it had read them one by one.
const char* IntegerRun(const char* p, const char* end, unsigned maxDigits, std::size_t& count);

/// The error the DOM parser gives for `text`, a document that a JsonScanner refused (or any document):
/// the faults it finds before the grammar first (an unclosed string, unescaped control characters, bad
/// UTF-8), then a first and last structural byte that do not match, then the first fault of the grammar.
/// SUCCESS when the text is a valid document. `checked`: a value inside the text already read through
/// as valid JSON (JsonScanner::PassOver), not read again.
simdjson::error_code FirstError(std::string_view text, std::string_view checked = {});

}  // namespace eyet3::eventio::detail
