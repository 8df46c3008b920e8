/*
 * Merges event counts per eye and words the warning about a finished tally. AddTally sums pieces
 * into one map; EyeWarning splits such a map into the configured eye's events and the rest, and
 * the sentence follows from how many events and eyes remain.
 */
#include "Run/EyeTally.h"

#include <utility>
#include <vector>

#include "Run/EventCount.h"

namespace eyet3::run {

void AddTally(EyeTally& tally, const EyeTally& more) {
  // An eye new to the tally starts from zero, as operator[] inserts it so.
  for (const auto& [eye, n] : more) tally[eye] += n;
}

std::string EyeWarning(const std::string& file, const EyeTally& tally, const ConfiguredEye& configured) {
  uint64_t total = 0;
  uint64_t other = 0;
  std::vector<std::pair<unsigned, uint64_t>> others;
  for (const auto& [eye, n] : tally) {
    total += n;
    // The total is summed before this skip: eye 1 configured with {1: 73, 5: 1} gives "1 of 74
    // events is".
    if (eye == configured.fEye || n == 0) continue;
    other += n;
    others.emplace_back(eye, n);
  }
  if (other == 0) return {};
  std::string text = "warning: " + file + ": ";
  if (other == total)
    text += total == 1 ? "its one event is" : "all " + std::to_string(total) + " events are";
  else
    text += std::to_string(other) + " of " + std::to_string(total) + " events " + (other == 1 ? "is" : "are");
  if (others.size() == 1) {
    text += " of eye " + std::to_string(others.front().first);
  } else {
    text += " of eyes";
    for (std::size_t i = 0; i < others.size(); ++i) {
      // Three eyes read "2 (...), 3 (...) and 5 (...)", in the map's ascending order.
      text += i == 0 ? " " : i + 1 == others.size() ? " and " : ", ";
      text += std::to_string(others[i].first) + " (" + EventCount(others[i].second) + ")";
    }
  }
  text += ", but the configured eye is " + std::to_string(configured.fEye);
  text += configured.fGiven ? " (--eye " + std::to_string(configured.fEye) + ")" : " (the default, no --eye given)";
  // Where one eye would serve the whole file, say which.
  if (other == total && others.size() == 1)
    text += "; use --eye " + std::to_string(others.front().first) + " for this file";
  return text;
}

}  // namespace eyet3::run
