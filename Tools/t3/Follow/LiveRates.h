#pragma once
/// @file LiveRates.h
/// @brief The rates of a run per class and per mirror over sliding windows, by the events' GPS time stamps and by the
/// wall clock, with the reading's counts: what the status line, `--metrics` and `--live-report` show.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "EventRecord/TEyeEvent.h"
#include "Run/RunWatcher.h"
#include "t3/RunNames.h"
#include "t3/Follow/SecondBins.h"

namespace eyet3::tool {

/// The clocks the rates are counted by.
enum RateClock : std::size_t { kGpsClock, kWallClock, kRateClocks };
/// The windows: the last minute, the last ten minutes, the whole run.
enum RateWindow : std::size_t { kLastMinute, kLastTenMinutes, kWholeRun, kRateWindows };

/// A window's seconds (the whole run's: 0) and its name in the metrics ("1m", "10m", "run").
unsigned WindowSeconds(RateWindow window);
const char* WindowName(RateWindow window);
const char* ClockName(RateClock clock);

/// Events per second of every clock and window.
using Rates = std::array<std::array<double, kRateWindows>, kRateClocks>;

/// The events of one class, on every mirror (fMirror 0: each event once) or on one mirror (1 to 6: each event whose
/// mirror has a time stamp).
struct RateSeries {
  int fClass = 0;
  unsigned fMirror = 0;
  uint64_t fTotal = 0;
  Rates fRates{};
};

/// Events of each class in bins of the wall clock since the run began, for the plot of the rates' history.
struct RateHistory {
  double fBinSeconds = 10;
  std::map<int, std::vector<uint32_t>> fByClass;  ///< the bins of each class, from the run's start
};

/// Everything the rates show at one moment.
struct RateSnapshot {
  std::vector<RateSeries> fSeries;  ///< by class, then mirror
  uint64_t fClassified = 0;         ///< events counted
  Rates fAll{};                     ///< of every event, whatever its class
  ReadProgress fProgress;
  bool fHasStamp = false;  ///< whether an event had a GPS time stamp
  double fLastStamp = 0;   ///< the last such event's time stamp, GPS seconds
  double fRunSeconds = 0;  ///< wall time since the run began
  RateHistory fHistory;    ///< filled when asked for
};

/// The counters. Counted by the run's thread, read by any (the metrics server's): every call holds one lock.
///
/// Rates count whole seconds: a window's events over its seconds, or over the seconds the clock has run when that is
/// shorter (the wall clock from the run's start, the GPS clock from the first event's time stamp). An event's GPS time
/// is the earliest of its mirrors' time stamps; an event without one is counted at the newest GPS second seen.
class LiveRates {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LiveRates(Clock::time_point start = Clock::now()) : fStart(start) {}

  /// Counts one classified event of `eventClass` at `now`, by its mirrors' time stamps.
  void Count(const TEyeEvent& event, int eventClass, Clock::time_point now);
  /// Keeps the reading's counts.
  void SetProgress(const ReadProgress& progress);
  /// The rates at `now`; with the history when `history`.
  RateSnapshot Snapshot(Clock::time_point now, bool history = false);

 private:
  std::size_t SeriesOf(int eventClass, unsigned mirror);
  int64_t WallSecond(Clock::time_point now) const;
  void AddToHistory(int eventClass, int64_t wallSecond);

  mutable std::mutex fMutex;
  Clock::time_point fStart;
  std::map<std::pair<int, unsigned>, std::size_t> fKeys;  // (class, mirror) -> series
  std::array<SecondBins, kRateClocks> fBins;
  uint64_t fClassified = 0;
  ReadProgress fProgress;
  bool fHasStamp = false;
  int64_t fFirstGpsSecond = 0;
  double fLastStamp = 0;
  RateHistory fHistory;
};

}  // namespace eyet3::tool
