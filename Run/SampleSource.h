#pragma once
/// @file SampleSource.h
/// @brief The built-in sample: simulated events handed out in order, generated ahead on several threads.

#include <cstdint>
#include <memory>
#include <vector>

#include "Simulation/EventSimulator.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::run {

/// Hands out events 0..count-1 of a simulated sample in order. Event i depends only on the
/// options and i, so batches are generated in parallel (one simulator per thread) and the
/// events are the same bytes as those of a single-threaded run.
class SampleSource {
 public:
  /// `threads` 0 chooses from the machine's cores.
  SampleSource(const SimOptions& options, uint64_t count, unsigned threads = 0);
  ~SampleSource();
  SampleSource(const SampleSource&) = delete;
  SampleSource& operator=(const SampleSource&) = delete;

  /// The next event, or null after the last one; valid until the next call.
  TEyeEvent* Next();
  /// Position of the event last handed out, from 0.
  uint64_t Index() const { return fNext - 1; }

 private:
  void Refill();

  std::vector<std::unique_ptr<EventSimulator>> fSimulators;  // one per thread
  std::vector<TEyeEvent> fBatch;                             // reused storage
  uint64_t fCount;
  uint64_t fBatchStart = 0;
  uint64_t fBatchSize = 0;
  uint64_t fNext = 0;
};

}  // namespace eyet3::run
