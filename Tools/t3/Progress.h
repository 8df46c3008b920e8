#pragma once
/// @file Progress.h
/// @brief The progress line of a long run, on standard error when that is a terminal.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class EventReader;

namespace eyet3::tool {

/// Shows events done, rate and, for a file, how much of it is read; silent unless standard error is a terminal.
class Progress {
 public:
  Progress();
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /// Notes one more event; redraws the line a few times a second. `reader` is null for the built-in sample.
  void Update(uint64_t events, const EventReader* reader);
  /// Notes one more event of a run that makes `total` of them.
  void Update(uint64_t events, uint64_t total);
  /// Shows the text `line` makes instead of the counts, about once a second (a run watched as it goes); it is
  /// cut to the terminal's width.
  void Show(const std::function<std::string()>& line);
  /// Erases the line, so that a message can be written on standard error.
  void Clear();

 private:
  /// Whether it is time to redraw; then the line has been started with the count and the rate.
  bool Start(uint64_t events);

  bool fEnabled;
  bool fShown = false;
  std::chrono::steady_clock::time_point fStart;
  std::chrono::steady_clock::time_point fLast;
};

}  // namespace eyet3::tool
