/*
 * Turns an Explanation into text, either in full with a line for each decision, or as a short list
 * of steps. The short list takes one pass over the decisions, sorting fits and pixel removals by
 * rule into a track story and a time story, then words each story. Decisions must be in the order
 * they were made, since position alone tells a first fit from a refit.
 */
#include "Explain/ExplanationText.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace eyet3::explain {

std::string ExplanationText(const Explanation& explanation) {
  std::string text = explanation.hasEventNo ? "event " + std::to_string(explanation.eventNo) + "\n" : "no event\n";
  for (const Decision& decision : explanation.decisions) text += decision.text + "\n";
  return text;
}

namespace {

// The verdicts of one line's fits: the first fit, how many pixels its loop removed, and the last refit.
struct LineStory {
  const Decision* first = nullptr;
  const Decision* last = nullptr;
  int removed = 0;
};

std::string Verdict(const Decision& fit) {
  std::string text = fit.outcome;
  for (const NamedValue& v : fit.values)
    if (v.name == "reduced_chi2") {
      // From 1e15 up the format falls back to %.4g, which bounds the length and keeps the text
      // within the buffer.
      char number[64];
      // Four digits, and all the whole ones of a large value (2.368e+07 reads badly).
      std::snprintf(
          number, sizeof number,
          std::fabs(v.value) >= 1e4 && std::fabs(v.value) < 1e15 ? ", chi2/(n-1) %.0f %s" : ", chi2/(n-1) %.4g %s",
          v.value, fit.rule == "time-fit" ? "ns^2" : "deg^2");
      text += number;
    }
  return text;
}

}  // namespace

std::vector<std::string> DecisiveSteps(const Explanation& explanation) {
  std::vector<std::string> steps;
  const Decision* deciding = explanation.DecidingDecision();
  if (deciding) steps.push_back("why " + ClassWords(deciding->eventClass) + ": " + deciding->text);
  LineStory track, time;
  for (const Decision& d : explanation.decisions) {
    LineStory* story = d.rule == "track-fit" ? &track : d.rule == "time-fit" ? &time : nullptr;
    // Each later fit overwrites last, so three fits keep the first and third; a single fit leaves
    // last null and no refit is told.
    if (story) {
      (story->first ? story->last : story->first) = &d;
      continue;
    }
    if (d.rule == "pixel-removed") {
      // The flag is looked for only as the final value; without it the removal counts for the
      // track.
      const bool timeLine = !d.values.empty() && d.values.back().name == "time_line" && d.values.back().value > 0.5;
      ++(timeLine ? time : track).removed;
    }
  }
  const auto tell = [&steps](const char* name, const LineStory& story) {
    if (!story.first) return;
    std::string line = std::string(name) + ": " + Verdict(*story.first);
    if (story.removed > 0)
      line += "; rejection removed " + std::to_string(story.removed) + (story.removed == 1 ? " pixel" : " pixels");
    if (story.last) line += "; last refit " + Verdict(*story.last);
    steps.push_back(line);
  };
  tell("track fit", track);
  tell("time fit", time);
  if (!track.first && explanation.finalClass >= 0 && !explanation.decisions.empty())
    steps.emplace_back("the shower fits did not run");
  return steps;
}

}  // namespace eyet3::explain
