/// @file LiveRatesTest.cc
/// @brief The rates a run shows as it goes: sliding one-second bins, rates per class, mirror, clock and window, and
/// the address the metrics are served on.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "EventRecord/TEyeEvent.h"
#include "t3/Follow/LiveRates.h"
#include "t3/Follow/MetricsServer.h"
#include "t3/Follow/MetricsText.h"
#include "t3/Follow/SecondBins.h"

namespace eyet3::tool {
namespace {

TEST(SecondBins, WindowsCountTheLastSecondsUpToTheNewestAndTotalsKeepEverything) {
  struct Case {
    const char* name;
    std::vector<int64_t> seconds;  // one event of series 0 at each
    unsigned window;
    uint64_t inWindow;
    uint64_t total;
  };
  const Case cases[] = {
      {"all in the window", {100, 100, 101, 130}, 60, 4, 4},
      {"the window's first second is in", {100, 159}, 60, 2, 2},
      {"a second before it is out", {100, 160}, 60, 1, 2},
      {"a late event inside the span counts", {100, 200, 150}, 60, 2, 3},
      {"an event older than the span counts in the total only", {1000, 300, 1000}, 600, 2, 3},
      {"a jump past the whole span empties every bin", {5, 6, 7, 2000}, 600, 1, 4},
      {"the bins are reused round the span", {0, 600, 1200}, 600, 1, 3},
      {"ten minutes", {0, 1, 599, 600}, 600, 3, 4},
      {"negative seconds", {-5, -1}, 60, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecondBins bins;
    for (int64_t s : c.seconds) bins.Add(0, s);
    EXPECT_EQ(bins.Last(0, c.window), c.inWindow);
    EXPECT_EQ(bins.Total(0), c.total);
    EXPECT_EQ(bins.Last(1, c.window), 0u);  // a series never counted
  }
}

TEST(SecondBins, TheClockMovingOnEmptiesOnlyWhatFallsOutOfTheWindow) {
  SecondBins bins;
  bins.Add(0, 10);
  bins.Add(1, 40);
  bins.AdvanceTo(69);
  EXPECT_EQ(bins.Last(0, 60), 1u);
  bins.AdvanceTo(70);
  EXPECT_EQ(bins.Last(0, 60), 0u);
  EXPECT_EQ(bins.Last(1, 60), 1u);
  bins.AdvanceTo(50);  // the clock does not go back
  EXPECT_EQ(bins.Newest(), 70);
  EXPECT_EQ(bins.Total(0), 1u);
}

/// An event with a time stamp on each of `mirrors`, the first at `second` and the others a little later.
TEyeEvent Stamped(uint32_t second, const std::vector<unsigned>& mirrors) {
  TEyeEvent event;
  uint32_t nanos = 500000000;
  for (unsigned m : mirrors) {
    event.GetEventHeader()->SetRawMirrorTimeStamp(m, TTimeStamp(second, nanos));
    nanos += 1000;
  }
  return event;
}

const RateSeries* Find(const RateSnapshot& snapshot, int eventClass, unsigned mirror) {
  for (const RateSeries& s : snapshot.fSeries)
    if (s.fClass == eventClass && s.fMirror == mirror) return &s;
  return nullptr;
}

TEST(LiveRates, RatesPerClassAndMirrorByTheTimeStampsAndByTheWallClock) {
  using namespace std::chrono_literals;
  const LiveRates::Clock::time_point start{};
  LiveRates rates(start);
  // 120 GPS seconds of events, one every second (a muon on mirrors 2 and 4), read in the run's first 30 s;
  // then a noise event without a time stamp.
  for (uint32_t i = 0; i < 120; ++i) rates.Count(Stamped(1000000000 + i, {2, 4}), 5, start + i * 250ms);
  TEyeEvent unstamped;
  rates.Count(unstamped, 8, start + 31s);
  const RateSnapshot s = rates.Snapshot(start + 39s);

  EXPECT_EQ(s.fClassified, 121u);
  ASSERT_TRUE(s.fHasStamp);
  EXPECT_DOUBLE_EQ(s.fLastStamp, 1000000119.5);
  const RateSeries* muon = Find(s, 5, 0);
  ASSERT_NE(muon, nullptr);
  EXPECT_EQ(muon->fTotal, 120u);
  // By the time stamps: one a second, in each window (the run has 120 GPS seconds).
  EXPECT_DOUBLE_EQ(muon->fRates[kGpsClock][kLastMinute], 1.0);
  EXPECT_DOUBLE_EQ(muon->fRates[kGpsClock][kLastTenMinutes], 1.0);
  EXPECT_DOUBLE_EQ(muon->fRates[kGpsClock][kWholeRun], 1.0);
  // By the wall clock: 120 events in the first 30 s of a run of 40 whole seconds.
  EXPECT_DOUBLE_EQ(muon->fRates[kWallClock][kLastMinute], 3.0);
  EXPECT_DOUBLE_EQ(muon->fRates[kWallClock][kWholeRun], 3.0);
  // Each mirror with a time stamp counts the event once; a mirror without one not at all.
  for (unsigned mirror : {2u, 4u}) {
    const RateSeries* on = Find(s, 5, mirror);
    ASSERT_NE(on, nullptr) << mirror;
    EXPECT_EQ(on->fTotal, 120u);
    EXPECT_DOUBLE_EQ(on->fRates[kGpsClock][kLastMinute], 1.0);
  }
  EXPECT_EQ(Find(s, 5, 1), nullptr);
  // The event without a time stamp: at the newest GPS second, on no mirror.
  const RateSeries* noise = Find(s, 8, 0);
  ASSERT_NE(noise, nullptr);
  EXPECT_DOUBLE_EQ(noise->fRates[kGpsClock][kLastMinute], 1.0 / 60);
  EXPECT_EQ(Find(s, 8, 1), nullptr);
  EXPECT_DOUBLE_EQ(s.fAll[kWallClock][kWholeRun], 121.0 / 40);

  // Ten minutes later by the wall clock nothing came: the last minute is empty, the run keeps its events.
  const RateSnapshot later = rates.Snapshot(start + 639s);
  EXPECT_DOUBLE_EQ(Find(later, 5, 0)->fRates[kWallClock][kLastMinute], 0.0);
  EXPECT_DOUBLE_EQ(Find(later, 5, 0)->fRates[kWallClock][kLastTenMinutes], 0.0);
  EXPECT_DOUBLE_EQ(Find(later, 5, 0)->fRates[kWallClock][kWholeRun], 120.0 / 640);
}

TEST(LiveRates, TheHistoryKeepsTheRunsStartWhenItGrowsLong) {
  using namespace std::chrono_literals;
  const LiveRates::Clock::time_point start{};
  LiveRates rates(start);
  TEyeEvent event;
  rates.Count(event, 4, start + 5s);
  rates.Count(event, 4, start + 15s);
  EXPECT_EQ(rates.Snapshot(start + 20s, true).fHistory.fByClass.at(4), (std::vector<uint32_t>{1, 1}));
  // Past a day at ten seconds a bin, the bins are made wider; no event is lost.
  rates.Count(event, 4, start + 90000s);
  const RateHistory history = rates.Snapshot(start + 90000s, true).fHistory;
  EXPECT_EQ(history.fBinSeconds, 20);
  const std::vector<uint32_t>& bins = history.fByClass.at(4);
  EXPECT_EQ(bins.front(), 2u);
  EXPECT_EQ(bins.back(), 1u);
  EXPECT_EQ(bins.size(), 90000u / 20 + 1);
}

TEST(MetricsText, NamesTheClassesAndLeavesOutWhatIsNotKnown) {
  LiveRates rates;
  TEyeEvent unstamped;
  rates.Count(unstamped, 11, LiveRates::Clock::now());
  const std::string text = MetricsText(rates.Snapshot(LiveRates::Clock::now()));
  EXPECT_NE(text.find("t3_events_classified_total{class=\"shower_candidate\",code=\"11\"} 1\n"), std::string::npos);
  EXPECT_NE(text.find("t3_event_rate{class=\"shower_candidate\",code=\"11\",clock=\"wall\",window=\"1m\"} 1\n"),
            std::string::npos);
  // No time stamp yet and no file read: no GPS rates, no last time stamp, no lag.
  for (const char* absent : {"clock=\"gps\"", "t3_last_event_gps_seconds", "t3_input_lag_bytes"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_EQ(ClassLabel(42), "class_42");
}

TEST(MetricsServer, ListenAddressesAreReadAsTheDocumentationSays) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"9100", true, "127.0.0.1", 9100},
      {":9100", true, "127.0.0.1", 9100},
      {"0.0.0.0:9100", true, "0.0.0.0", 9100},
      {"monitor.local:80", true, "monitor.local", 80},
      {"[::1]:9100", true, "::1", 9100},
      {":0", true, "127.0.0.1", 0},
      {"::1:9100", false, "", 0},
      {"[::1]", false, "", 0},
      {"[]:9100", false, "", 0},
      {"host:", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:12a", false, "", 0},
      {"", false, "", 0},
      {"host:-1", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string host, error;
    int port = -1;
    EXPECT_EQ(ParseListenAddress(c.text, host, port, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
}  // namespace eyet3::tool
