/*
 * Searches a record's text for the first number the parser would refuse and tells whether its size
 * was the cause. NumberOutOfRange steps over strings whole, so digits inside them do not count,
 * and gives each number token to ValidNumber, then to Representable.
 */
#include "EventIO/JsonText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace eyet3::eventio {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberChar(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

/// Index just past the string that starts (with its quote) at i.
std::size_t SkipString(std::string_view t, std::size_t i) {
  // A backslash takes the next character with it, so an escaped quote does not end the string.
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  return t.size();
}

/// Whether the number token is valid JSON: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool ValidNumber(std::string_view n) {
  std::size_t i = 0;
  if (i < n.size() && n[i] == '-') ++i;
  if (i >= n.size() || !IsDigit(n[i])) return false;
  // No digit may follow a leading 0: "012" stops at i = 1 and fails the length test at the end.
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
  const std::string text(n);
  // Overflow shows only in errno, which has to be cleared first: 18446744073709551616 sets ERANGE,
  // one less does not.
  errno = 0;
  if (integer) {
    if (text[0] == '-') {
      std::strtoll(text.c_str(), nullptr, 10);
    } else {
      std::strtoull(text.c_str(), nullptr, 10);
    }
    return errno != ERANGE;
  }
  // 1e400 turns into infinity and is refused; 1e-400 underflows to a finite value and passes.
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
      if (!ValidNumber(n)) return {};
      if (!Representable(n)) return n;
      i = j;
    } else {
      ++i;
    }
  }
  return {};
}

}  // namespace eyet3::eventio
