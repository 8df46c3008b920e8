#pragma once
/// @file SecondBins.h
/// @brief Counts of events in one-second bins of a clock, over a sliding span of seconds and since the start.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eyet3::tool {

/// Counts of several series (a class, a class on a mirror) in the bins of the last kSpan seconds of one clock, and
/// their totals. The clock is whatever the caller counts seconds by (GPS seconds of the events, seconds of the wall
/// clock since the run began); it only goes on: an event of a second older than the span counts in its total only.
class SecondBins {
 public:
  /// The seconds kept: the longest window asked for (ten minutes).
  static constexpr unsigned kSpan = 600;

  /// Counts one event of `series` (from 0; a new series starts empty) at `second`, moving the clock on to it.
  void Add(std::size_t series, int64_t second);
  /// Moves the clock on to `second`: the bins that fall out of the span are emptied. Earlier seconds change nothing.
  void AdvanceTo(int64_t second);
  /// Events of `series` in the last `seconds` seconds up to the clock's newest second (at most kSpan).
  uint64_t Last(std::size_t series, unsigned seconds) const;
  /// Events of `series` since the start.
  uint64_t Total(std::size_t series) const { return series < fSeries.size() ? fSeries[series].fTotal : 0; }
  /// Whether a second has been given yet; the first and newest of them.
  bool Started() const { return fStarted; }
  int64_t Newest() const { return fNewest; }

 private:
  struct Series {
    std::vector<uint32_t> fBins = std::vector<uint32_t>(kSpan, 0);  // by second modulo kSpan
    uint64_t fTotal = 0;
  };
  static std::size_t Bin(int64_t second) {
    const int64_t at = second % static_cast<int64_t>(kSpan);
    return static_cast<std::size_t>(at < 0 ? at + kSpan : at);
  }

  std::vector<Series> fSeries;
  bool fStarted = false;
  int64_t fNewest = 0;
};

}  // namespace eyet3::tool
