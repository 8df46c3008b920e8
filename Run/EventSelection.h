#pragma once
/// @file EventSelection.h
/// @brief `t3 classify --select`: a part of the inputs, by position, event number or class.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace eyet3::run {

/// The events a run passes to its outputs. Each criterion given must hold (they combine with "and"); an
/// empty selection takes every event.
///   index=A-B,C   positions in each file, from 0 (A- is from A to the end)
///   event=N,M-K   event numbers
///   class=NAME,C  classes, by any spelling of their name ("shower_candidate", "kShowerCandidate",
///                 "Shower Candidate", "Shower candidates"; explain::ParseClass) or code
/// Positions and event numbers are decided before an event is classified; a class after.
class EventSelection {
 public:
  /// Adds one criterion; false with `error` set when `spec` is not one.
  bool Add(const std::string& spec, std::string& error);
  /// Whether an event at `index` of its file with number `eventNo` is to be classified.
  bool TakesEvent(uint64_t index, int64_t eventNo) const;
  /// Whether an event of class `code` goes to the outputs.
  bool TakesClass(int code) const;
  /// Whether positions are among the criteria (only a reader of the whole file knows an event's position before
  /// it is classified).
  bool ByIndex() const { return fByIndex; }
  /// Whether no later position of a file can be taken (the rest of the file need not be read).
  bool PastLastIndex(uint64_t index) const;

 private:
  using Range = std::pair<int64_t, int64_t>;  // inclusive
  static bool In(const std::vector<Range>& ranges, int64_t value);

  std::vector<Range> fIndexes;
  std::vector<Range> fEvents;
  std::vector<int> fClasses;
  bool fByIndex = false, fByEvent = false, fByClass = false;
};

}  // namespace eyet3::run
