/*
 * Simulates the sample in batches and hands out pointers into the current one: Next refills the
 * batch when it runs out, overwriting the events handed out before. Refill shares the batch's
 * slots among the simulators, one per thread, and returns once the whole batch is filled.
 */
#include "Run/SampleSource.h"

#include <algorithm>
#include <thread>

namespace eyet3::run {

namespace {
constexpr unsigned kMaxThreads = 8;
constexpr unsigned kEventsPerThread = 4;  // per batch: keeps the batch's memory small
}  // namespace

SampleSource::SampleSource(const SimOptions& options, uint64_t count, unsigned threads) : fCount(count) {
  if (threads == 0) threads = std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
  for (unsigned t = 0; t < threads; ++t) fSimulators.push_back(std::make_unique<EventSimulator>(options));
  fBatch.resize(static_cast<std::size_t>(threads) * kEventsPerThread);
}

SampleSource::~SampleSource() = default;

TEyeEvent* SampleSource::Next() {
  if (fNext >= fCount) return nullptr;
  if (fNext >= fBatchStart + fBatchSize) Refill();
  TEyeEvent* event = &fBatch[static_cast<std::size_t>(fNext - fBatchStart)];
  ++fNext;
  return event;
}

void SampleSource::Refill() {
  fBatchStart = fNext;
  fBatchSize = std::min<uint64_t>(fBatch.size(), fCount - fNext);
  const std::size_t nThreads = fSimulators.size();
  auto work = [this, nThreads](std::size_t t) {
    // Thread t takes the slots t, t + nThreads and so on: with 3 threads and 12 slots, thread 1
    // fills 1, 4, 7 and 10. Each slot and each simulator thus belongs to one thread.
    for (uint64_t i = t; i < fBatchSize; i += nThreads) fSimulators[t]->Generate(fBatchStart + i, fBatch[i]);
  };
  if (nThreads == 1 || fBatchSize == 1) {
    work(0);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(nThreads - 1);
  for (std::size_t t = 1; t < nThreads; ++t) threads.emplace_back(work, t);
  work(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace eyet3::run
