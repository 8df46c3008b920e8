/*
 * Accumulates wall-clock and process CPU time over start and stop intervals. Start notes both
 * clocks, and Stop adds the differences to the totals. Reading either total stops a running watch
 * first, so RealTime followed by CpuTime reports the same interval.
 */
#include "TStopwatch.h"

#include <sys/time.h>
#include <sys/times.h>
#include <unistd.h>

TStopwatch::TStopwatch() { Start(kTRUE); }

void TStopwatch::Start(Bool_t reset) {
  if (reset) {
    fState = State::kUndefined;
    fTotalCpuTime = 0.0;
    fTotalRealTime = 0.0;
    fCounter = 0;
  }
  // Starting a running watch without reset keeps its start times and only raises the counter.
  if (fState != State::kRunning) {
    fStartRealTime = GetRealTime();
    fStartCpuTime = GetCPUTime();
  }
  fState = State::kRunning;
  ++fCounter;
}

void TStopwatch::Stop() {
  fStopRealTime = GetRealTime();
  fStopCpuTime = GetCPUTime();
  if (fState == State::kRunning) {
    fTotalCpuTime += fStopCpuTime - fStartCpuTime;
    fTotalRealTime += fStopRealTime - fStartRealTime;
  }
  fState = State::kStopped;
}

// Takes back the last interval, since the next Stop counts again from the old start. Started at 10
// and stopped at 15, then continued and stopped at 20, the total is 5 - 5 + 10 = 10, pause
// included.
void TStopwatch::Continue() {
  if (fState == State::kUndefined) return;
  if (fState == State::kStopped) {
    fTotalCpuTime -= fStopCpuTime - fStartCpuTime;
    fTotalRealTime -= fStopRealTime - fStartRealTime;
  }
  fState = State::kRunning;
}

void TStopwatch::Reset() {
  Stop();
  fTotalCpuTime = 0.0;
  fTotalRealTime = 0.0;
}

Double_t TStopwatch::RealTime() {
  if (fState == State::kRunning) Stop();
  return fTotalRealTime;
}

Double_t TStopwatch::CpuTime() {
  if (fState == State::kRunning) Stop();
  return fTotalCpuTime;
}

Double_t TStopwatch::GetRealTime() {
  struct timeval tp;
  gettimeofday(&tp, nullptr);
  return static_cast<Double_t>(tp.tv_sec) + static_cast<Double_t>(tp.tv_usec) * 1.0e-6;
}

Double_t TStopwatch::GetCPUTime() {
  // Clock ticks of user plus system time, as times() counts them.
  static const Double_t ticks = static_cast<Double_t>(sysconf(_SC_CLK_TCK));
  struct tms cpt;
  times(&cpt);
  return static_cast<Double_t>(cpt.tms_utime + cpt.tms_stime) / ticks;
}
