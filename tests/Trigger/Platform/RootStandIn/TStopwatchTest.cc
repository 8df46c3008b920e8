// Counts of starts and the accumulate / keep / zero rules of the stopwatch. No test
// asserts how long anything takes: waits only make sure that some time has passed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <unistd.h>

#include "TStopwatch.h"

namespace {

// Busy-waits until at least `ms` milliseconds of wall-clock time have passed.
void SpinWall(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  volatile double sink = 0.0;
  while (std::chrono::steady_clock::now() < end) sink = sink + 1.0;
}

// Busy-waits until the process has used at least `ms` milliseconds of CPU time.
void SpinCpu(int ms) {
  const std::clock_t end = std::clock() + static_cast<std::clock_t>(ms) * CLOCKS_PER_SEC / 1000;
  volatile double sink = 0.0;
  while (std::clock() < end) sink = sink + 1.0;
}

TEST(TStopwatch, ConstructionStartsTheWatchWithOneStart) {
  TStopwatch w;
  EXPECT_EQ(w.Counter(), 1);
  SpinWall(3);
  EXPECT_GE(w.RealTime(), 0.002);  // it was running since construction
}

TEST(TStopwatch, ResetStopsAndZeroesButKeepsTheCount) {
  TStopwatch w;
  SpinWall(2);
  w.Reset();
  EXPECT_EQ(w.Counter(), 1);
  SpinWall(2);
  EXPECT_EQ(w.RealTime(), 0.0);
  EXPECT_EQ(w.CpuTime(), 0.0);
}

TEST(TStopwatch, StartWithoutResetKeepsTotalsAndARunningStart) {
  TStopwatch w;
  SpinWall(3);
  // Already running: the start times of the construction stay, only the count grows.
  w.Start(kFALSE);
  EXPECT_EQ(w.Counter(), 2);
  w.Stop();
  const double first = w.RealTime();
  EXPECT_GE(first, 0.002);

  // Stopped: a new interval is added to the total.
  w.Start(kFALSE);
  SpinWall(3);
  w.Stop();
  EXPECT_EQ(w.Counter(), 3);
  EXPECT_GE(w.RealTime(), first + 0.002);

  // Stopping a stopped watch adds nothing.
  const double total = w.RealTime();
  SpinWall(2);
  w.Stop();
  EXPECT_EQ(w.RealTime(), total);
}

TEST(TStopwatch, StartWithResetZeroesTotalsAndCount) {
  TStopwatch w;
  w.Start(kFALSE);
  w.Start(kFALSE);
  SpinWall(20);
  w.Stop();
  const double before = w.RealTime();
  w.Start(kTRUE);
  EXPECT_EQ(w.Counter(), 1);
  w.Stop();
  EXPECT_LT(w.RealTime(), before);
  EXPECT_GE(w.RealTime(), 0.0);
}

TEST(TStopwatch, ReadingStopsARunningWatch) {
  TStopwatch w;
  SpinWall(2);
  const double real = w.RealTime();
  SpinWall(2);
  EXPECT_EQ(w.RealTime(), real);
  EXPECT_EQ(w.Counter(), 1);
}

TEST(TStopwatch, CpuTimeCountsClockTicks) {
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  TStopwatch w;
  SpinCpu(60);
  const double cpu = w.CpuTime();
  EXPECT_GT(cpu, 0.0);
  const double ticks = cpu / tick;
  EXPECT_NEAR(ticks, std::round(ticks), 1e-6);
}

}  // namespace
