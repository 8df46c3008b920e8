/*
 * Scans the raw text of a JSON record by index, without building a document. NumberOutOfRange
 * steps over strings and judges the numbers in order; MemberText goes from the top-level object to
 * an array, then to one element and to a member of it. Both return views into the caller's text,
 * which must outlive them.
 */
#include "JsonText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace eyet3::eventio {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberChar(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

/// Index just past the string that starts (with its quote) at i.
std::size_t SkipString(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  return t.size();
}

std::size_t SkipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && IsSpace(t[i])) ++i;
  return i;
}

/// Index just past the value that starts at i (valid JSON assumed).
std::size_t SkipValue(std::string_view t, std::size_t i) {
  if (i >= t.size()) return i;
  if (t[i] == '"') return SkipString(t, i);
  if (t[i] != '{' && t[i] != '[') {
    while (i < t.size() && !IsSpace(t[i]) && t[i] != ',' && t[i] != ']' && t[i] != '}') ++i;
    return i;
  }
  // Braces and brackets share one counter, which is enough when they nest properly: [1,{"a":2}]
  // counts 1, 2, 1, 0. Strings are skipped whole so that a bracket inside one is not counted.
  std::size_t depth = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      i = SkipString(t, i);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return i;
}

/// Whether the number token is valid JSON: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool ValidNumber(std::string_view n) {
  std::size_t i = 0;
  if (i < n.size() && n[i] == '-') ++i;
  if (i >= n.size() || !IsDigit(n[i])) return false;
  // A leading zero stands alone: for "012" the index stops at 1 and the last test refuses the
  // token.
  if (n[i] == '0')
    ++i;
  else
    while (i < n.size() && IsDigit(n[i])) ++i;
  if (i < n.size() && n[i] == '.') {
    if (++i >= n.size() || !IsDigit(n[i])) return false;
    while (i < n.size() && IsDigit(n[i])) ++i;
  }
  if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
    ++i;
    if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
    if (i >= n.size() || !IsDigit(n[i])) return false;
    while (i < n.size() && IsDigit(n[i])) ++i;
  }
  return i == n.size();
}

/// Whether a valid number token fits the parser's numbers: an integer in -2^63..2^64-1, a finite double.
bool Representable(std::string_view n) {
  const bool integer = n.find_first_of(".eE") == std::string_view::npos;
  // The strto functions need a terminating null, which a view into a longer text does not have.
  const std::string text(n);
  // These functions set errno on failure but do not clear it on success.
  errno = 0;
  if (integer) {
    // The signs are split because strtoull accepts a minus and wraps the value round. Without one,
    // 18446744073709551615 passes and 18446744073709551616 gives ERANGE.
    if (text[0] == '-') {
      std::strtoll(text.c_str(), nullptr, 10);
    } else {
      std::strtoull(text.c_str(), nullptr, 10);
    }
    return errno != ERANGE;
  }
  // Overflow yields infinity, while an underflow such as 1e-400 stays finite and passes; testing
  // errno could refuse it.
  return std::isfinite(std::strtod(text.c_str(), nullptr));
}

}  // namespace

std::string_view NumberOutOfRange(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      i = SkipString(t, i);
    } else if (c == '-' || IsDigit(c)) {
      std::size_t j = i;
      while (j < t.size() && IsNumberChar(t[j])) ++j;
      const std::string_view n = t.substr(i, j - i);
      // A malformed number ends the search, because a later one cannot be what stopped the parser.
      if (!ValidNumber(n)) return {};
      if (!Representable(n)) return n;
      i = j;
    } else {
      ++i;
    }
  }
  return {};
}

std::string_view MemberText(std::string_view t, std::string_view array, std::size_t index, std::string_view key) {
  // Walks the members of an object starting at i, calling found(start of value) on the member named `name`.
  const auto member = [&t](std::size_t i, std::string_view name) -> std::size_t {
    i = SkipSpace(t, i);
    if (i >= t.size() || t[i] != '{') return std::string_view::npos;
    i = SkipSpace(t, i + 1);
    while (i < t.size() && t[i] == '"') {
      const std::size_t end = SkipString(t, i);
      // Drops both quotes: for "run" with its quote at 4, end is 9 and the key is the 3 characters
      // from 5.
      const std::string_view k = t.substr(i + 1, end - i - 2);
      i = SkipSpace(t, end);
      if (i >= t.size() || t[i] != ':') break;
      i = SkipSpace(t, i + 1);
      // Compares the raw spelling, and the first of several members with the same name wins.
      if (k == name) return i;
      i = SkipSpace(t, SkipValue(t, i));
      if (i < t.size() && t[i] == ',') i = SkipSpace(t, i + 1);
    }
    return std::string_view::npos;
  };
  std::size_t i = member(0, array);
  if (i == std::string_view::npos || t[i] != '[') return {};
  i = SkipSpace(t, i + 1);
  // Index 2 steps over two values and their commas; an array that ends sooner fails the comma
  // test.
  for (std::size_t n = 0; n < index && i < t.size(); ++n) {
    i = SkipSpace(t, SkipValue(t, i));
    if (i >= t.size() || t[i] != ',') return {};
    i = SkipSpace(t, i + 1);
  }
  i = member(i, key);
  if (i == std::string_view::npos) return {};
  return t.substr(i, SkipValue(t, i) - i);
}

}  // namespace eyet3::eventio
