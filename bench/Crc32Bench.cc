// The CRC-32 of the event stream (zlib's polynomial) by each library that has it, at the lengths a reader
// checks: frame headers (16 bytes), small frames, typical frames (tens to hundreds of KiB) and the largest
// (tens of MiB, beyond the caches). `Crc32` is what the stream uses; the others are its candidates.
// bench-libs: EventIO isal deflate z
#include <benchmark/benchmark.h>

#include <isa-l/crc.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "EventIO/EventStreamLayout.h"

namespace {

/// Random bytes, one buffer for every length (the largest runs beyond the last-level cache).
const std::vector<unsigned char>& Bytes() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(std::size_t{64} << 20);
    std::mt19937 rng(11);
    for (unsigned char& c : b) c = static_cast<unsigned char>(rng());
    return b;
  }();
  return bytes;
}

template <typename F>
void Run(benchmark::State& state, F crc) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::vector<unsigned char>& bytes = Bytes();
  // Successive calls take successive slices, so that a large length is read from memory as a frame is.
  const std::size_t slices = bytes.size() / n;
  std::size_t next = 0;
  uint32_t value = 0;
  for (auto _ : state) {
    value ^= crc(bytes.data() + next * n, n);
    next = next + 1 < slices ? next + 1 : 0;
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_Crc32(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) { return eyet3::eventio::Crc32(p, n); });
}
void BM_Libdeflate(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) { return libdeflate_crc32(0, p, n); });
}
void BM_IsalGzipRefl(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) { return crc32_gzip_refl(0, p, n); });
}
void BM_Zlib(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) { return static_cast<uint32_t>(crc32_z(0, p, n)); });
}

void Lengths(benchmark::internal::Benchmark* b) {
  for (int64_t n : {16, 64, 256, 1024, 4096, 16384, 65536, 262144, 1048576, 4194304, 16777216, 67108864}) b->Arg(n);
}

}  // namespace

BENCHMARK(BM_Crc32)->Apply(Lengths);
BENCHMARK(BM_Libdeflate)->Apply(Lengths);
BENCHMARK(BM_IsalGzipRefl)->Apply(Lengths);
BENCHMARK(BM_Zlib)->Apply(Lengths);

BENCHMARK_MAIN();
