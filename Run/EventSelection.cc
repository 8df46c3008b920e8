/*
 * Parses selection criteria of the form key=values into inclusive ranges and class codes, then
 * answers whether an event matches them. Add splits the values at commas and stores each one;
 * values under one key, also over repeated calls, widen that criterion, while different keys
 * narrow the result. The queries consult a list only once its flag is set, so a key that was never
 * given refuses nothing.
 */
#include "Run/EventSelection.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "Explain/ClassNames.h"

namespace eyet3::run {

namespace {

// Empty parts are kept: "1,,2" gives three, and the number parser then refuses the empty one.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma = text.find(',');; comma = text.find(',', start)) {
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool ParseInteger(const std::string& text, int64_t min, int64_t& value) {
  // strtoll by itself would accept leading blanks and a plus sign; this check refuses them.
  if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
  // strtoll reports overflow through errno but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < min) return false;
  value = parsed;
  return true;
}

/// "A", "A-B" or "A-" (to the largest value); a leading minus belongs to the number.
bool ParseRange(const std::string& text, int64_t min, std::pair<int64_t, int64_t>& range) {
  // The search starts at the second character, so "-5--3" splits at its second minus into -5 and
  // -3, while "-5" has no separator and is a single value.
  const std::size_t dash = text.find('-', 1);
  if (dash == std::string::npos) {
    if (!ParseInteger(text, min, range.first)) return false;
    range.second = range.first;
    return true;
  }
  if (!ParseInteger(text.substr(0, dash), min, range.first)) return false;
  const std::string last = text.substr(dash + 1);
  range.second = std::numeric_limits<int64_t>::max();
  // A reversed range such as "7-3" is refused.
  return (last.empty() || ParseInteger(last, min, range.second)) && range.first <= range.second;
}

}  // namespace

bool EventSelection::Add(const std::string& spec, std::string& error) {
  const std::size_t equals = spec.find('=');
  const std::string what = spec.substr(0, equals);
  const std::string values = equals == std::string::npos ? std::string() : spec.substr(equals + 1);
  if (equals == std::string::npos || values.empty() || (what != "index" && what != "event" && what != "class")) {
    error = "--select " + spec + ": give index=A-B, event=N,M or class=NAME";
    return false;
  }
  for (const std::string& value : Split(values)) {
    bool ok = false;
    if (what == "class") {
      int code = 0;
      ok = explain::ParseClass(value, code);
      if (ok) fClasses.push_back(code);
    } else {
      Range range;
      // Event numbers may be negative, positions may not: "event=-5" is accepted and "index=-5" is
      // refused.
      const int64_t min = what == "index" ? 0 : std::numeric_limits<int32_t>::min();
      ok = ParseRange(value, min, range);
      if (ok) (what == "index" ? fIndexes : fEvents).push_back(range);
    }
    if (!ok) {
      error = "--select " + spec + ": " + value + " is not " +
              (what == "class" ? "a class name or code; the classifier's classes, each also in any case and "
                                 "with blanks, underscores or hyphens (docs/classes.md):\n" +
                                     explain::ClassSpellings()
               : what == "index" ? "a position or range of positions from 0"
                                 : "an event number or range of them");
      return false;
    }
  }
  (what == "index" ? fByIndex : what == "event" ? fByEvent : fByClass) = true;
  return true;
}

bool EventSelection::In(const std::vector<Range>& ranges, int64_t value) {
  for (const Range& range : ranges)
    if (value >= range.first && value <= range.second) return true;
  return false;
}

bool EventSelection::TakesEvent(uint64_t index, int64_t eventNo) const {
  // An index too large for int64_t is refused before the cast, which would otherwise turn it
  // negative.
  if (fByIndex && (index > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
                   !In(fIndexes, static_cast<int64_t>(index))))
    return false;
  return !fByEvent || In(fEvents, eventNo);
}

bool EventSelection::TakesClass(int code) const {
  if (!fByClass) return true;
  for (int c : fClasses)
    if (c == code) return true;
  return false;
}

// The ranges are unsorted, so each end is compared. For index=2-4,9 position 5 is not past the
// last, as 9 is still to come, but 10 is. An open range ends at the largest int64_t and so keeps
// reading going.
bool EventSelection::PastLastIndex(uint64_t index) const {
  if (!fByIndex) return false;
  for (const Range& range : fIndexes)
    if (static_cast<int64_t>(index) <= range.second) return false;
  return true;
}

}  // namespace eyet3::run
