/*
 * Counts classified events per class and mirror in bins of whole seconds, and turns the counts
 * into rates when asked. Count files an event by the wall clock, by the GPS clock once a time
 * stamp has been seen, and in a coarser history. Snapshot copies the results out under the same
 * mutex, so a reader on another thread does not see an event half counted. Series numbers index
 * the bins of both clocks.
 */
#include "t3/Follow/LiveRates.h"

#include <algorithm>

#include "EventRecord/TEyeEventHeader.h"

namespace eyet3::tool {

namespace {

/// The bins of the history, at most: a day at ten seconds; beyond, two bins become one.
constexpr std::size_t kHistoryBins = 8640;

}  // namespace

unsigned WindowSeconds(RateWindow window) {
  switch (window) {
    case kLastMinute: return 60;
    case kLastTenMinutes: return 600;
    default: return 0;
  }
}

const char* WindowName(RateWindow window) {
  switch (window) {
    case kLastMinute: return "1m";
    case kLastTenMinutes: return "10m";
    default: return "run";
  }
}

const char* ClockName(RateClock clock) { return clock == kGpsClock ? "gps" : "wall"; }

std::size_t LiveRates::SeriesOf(int eventClass, unsigned mirror) {
  // The size is read before the insertion, so a new key gets the next free number; for a known key
  // nothing is inserted and its old number comes back.
  const auto [at, added] = fKeys.emplace(std::make_pair(eventClass, mirror), fKeys.size());
  (void)added;
  return at->second;
}

int64_t LiveRates::WallSecond(Clock::time_point now) const {
  // A time before fStart counts as second 0, so no bin is negative.
  return std::chrono::duration_cast<std::chrono::seconds>(std::max(now, fStart) - fStart).count();
}

void LiveRates::Count(const TEyeEvent& event, int eventClass, Clock::time_point now) {
  const TEyeEventHeader* header = event.GetEventHeader();
  // The event's mirrors are those with a time stamp; its GPS time the earliest of them.
  std::vector<unsigned> mirrors;
  const TTimeStamp* earliest = nullptr;
  for (unsigned m = 1; header && m <= TEyeEventHeader::kMaxMirrors; ++m) {
    const TTimeStamp* stamp = header->GetRawMirrorTimeStamp(m);
    if (!stamp) continue;
    mirrors.push_back(m);
    if (!earliest || stamp->GetSec() < earliest->GetSec() ||
        (stamp->GetSec() == earliest->GetSec() && stamp->GetNanoSec() < earliest->GetNanoSec()))
      earliest = stamp;
  }
  const std::lock_guard<std::mutex> lock(fMutex);
  const int64_t wall = WallSecond(now);
  int64_t gps = fBins[kGpsClock].Newest();
  if (earliest) {
    gps = earliest->GetSec();
    if (!fHasStamp) fFirstGpsSecond = gps;
    fHasStamp = true;
    fLastStamp = static_cast<double>(earliest->GetSec()) + earliest->GetNanoSec() * 1e-9;
  }
  ++fClassified;
  // Mirror 0 stands for the event as a whole: with stamps on mirrors 2 and 5, the event goes to
  // series 0, 2 and 5 of its class.
  for (unsigned mirror = 0; mirror <= mirrors.size(); ++mirror) {
    const std::size_t series = SeriesOf(eventClass, mirror == 0 ? 0 : mirrors[mirror - 1]);
    fBins[kWallClock].Add(series, wall);
    // Events before the first time stamp have no GPS second and are left out of that clock.
    if (fHasStamp) fBins[kGpsClock].Add(series, gps);
  }
  AddToHistory(eventClass, wall);
}

void LiveRates::AddToHistory(int eventClass, int64_t wallSecond) {
  auto bin = static_cast<std::size_t>(static_cast<double>(wallSecond) / fHistory.fBinSeconds);
  while (bin >= kHistoryBins) {
    // A long run: the bins are made twice as wide, so that the history keeps its start.
    for (auto& [code, bins] : fHistory.fByClass) {
      (void)code;
      // Works in place because i / 2 never passes i; an even i starts a new sum. Bins 3, 1, 4
      // become 4, 4, the odd one out kept alone.
      for (std::size_t i = 0; i < bins.size(); ++i) bins[i / 2] = (i % 2 == 0 ? 0 : bins[i / 2]) + bins[i];
      bins.resize((bins.size() + 1) / 2);
    }
    fHistory.fBinSeconds *= 2;
    // Second 86400 in 10 s bins is bin 8640, one too many; with 20 s bins it is 4320.
    bin /= 2;
  }
  std::vector<uint32_t>& bins = fHistory.fByClass[eventClass];
  if (bins.size() <= bin) bins.resize(bin + 1, 0);
  ++bins[bin];
}

void LiveRates::SetProgress(const ReadProgress& progress) {
  const std::lock_guard<std::mutex> lock(fMutex);
  fProgress = progress;
}

RateSnapshot LiveRates::Snapshot(Clock::time_point now, bool history) {
  const std::lock_guard<std::mutex> lock(fMutex);
  RateSnapshot snapshot;
  const int64_t wall = WallSecond(now);
  // Only the wall clock is moved on here, so its window rates sink in a silence while the GPS
  // rates hold.
  fBins[kWallClock].AdvanceTo(wall);
  // The seconds each clock has run, counted whole as its bins are.
  std::array<int64_t, kRateClocks> ran{};
  // Seconds count from 0, so the one under way is included: at wall second 29 the clock has run
  // 30, and 60 events give 2/s for the last minute, not 1/s.
  ran[kWallClock] = wall + 1;
  ran[kGpsClock] = fHasStamp ? std::max<int64_t>(fBins[kGpsClock].Newest() - fFirstGpsSecond + 1, 1) : 0;
  for (const auto& [key, series] : fKeys) {
    RateSeries s;
    s.fClass = key.first;
    s.fMirror = key.second;
    s.fTotal = fBins[kWallClock].Total(series);
    for (std::size_t clock = 0; clock < kRateClocks; ++clock) {
      const SecondBins& bins = fBins[clock];
      for (std::size_t w = 0; w < kRateWindows; ++w) {
        const unsigned seconds = WindowSeconds(static_cast<RateWindow>(w));
        const int64_t over = seconds == 0 ? ran[clock] : std::min<int64_t>(seconds, ran[clock]);
        const uint64_t n = seconds == 0 ? bins.Total(series) : bins.Last(series, seconds);
        s.fRates[clock][w] = over > 0 ? static_cast<double>(n) / static_cast<double>(over) : 0.0;
        // Adding the per-mirror series too would count an event once more for each of its mirrors.
        if (s.fMirror == 0) snapshot.fAll[clock][w] += s.fRates[clock][w];
      }
    }
    snapshot.fSeries.push_back(s);
  }
  snapshot.fClassified = fClassified;
  snapshot.fProgress = fProgress;
  snapshot.fHasStamp = fHasStamp;
  snapshot.fLastStamp = fLastStamp;
  snapshot.fRunSeconds = std::chrono::duration<double>(std::max(now, fStart) - fStart).count();
  if (history) snapshot.fHistory = fHistory;
  return snapshot;
}

}  // namespace eyet3::tool
