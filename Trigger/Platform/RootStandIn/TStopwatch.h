#pragma once
/// @file TStopwatch.h
/// @brief A stopwatch that accumulates real and CPU time over start/stop cycles.

#include "Rtypes.h"

/// Accumulating stopwatch with a count of starts; the constructor starts it.
class TStopwatch {
 public:
  /// Constructs and starts the watch: running, count of starts 1.
  TStopwatch();

  /// Starts the watch; with reset, zeroes both totals and the count first.
  /// New start times are taken only when the watch is not running; the count always grows by 1.
  void Start(Bool_t reset = kTRUE);
  /// Adds the interval since the last start to both totals when running, then stops.
  void Stop();
  /// Resumes a stopped watch without counting a start.
  void Continue();
  /// Stops the watch and zeroes both totals; the count of starts is kept.
  void Reset();

  /// Accumulated real (wall-clock) time in seconds; stops a running watch first.
  Double_t RealTime();
  /// Accumulated CPU (user plus system) time in seconds; stops a running watch first.
  Double_t CpuTime();
  /// Number of starts since the last reset by Start(kTRUE).
  Int_t Counter() const { return fCounter; }

 private:
  enum class State { kUndefined, kStopped, kRunning };
  static Double_t GetRealTime();
  static Double_t GetCPUTime();

  Double_t fStartRealTime = 0.0;
  Double_t fStopRealTime = 0.0;
  Double_t fStartCpuTime = 0.0;
  Double_t fStopCpuTime = 0.0;
  Double_t fTotalCpuTime = 0.0;
  Double_t fTotalRealTime = 0.0;
  State fState = State::kUndefined;
  Int_t fCounter = 0;
};
