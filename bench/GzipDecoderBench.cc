// The gzip decoders a reader of compressed event files could use, on the same gzip file of simulated
// events: zlib's inflate, ISA-L's igzip (both streaming) and libdeflate (whole buffers only). Each decodes
// into a 256 KiB window as a reader would (libdeflate into one buffer of the whole output, its only way).
// The file is the binary event stream of 500 simulated events of the default mix (or the file named by
// T3_BENCH_EVENT_FILE), compressed as gzip -6 and gzip -1 would.
// bench-libs: EventIO EyeSim z deflate isal
#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Simulation/EventSimulator.h"
#include "EventIO/EventWriter.h"

namespace {

// Times three gzip decoders on one shared sample, which is built in memory on first use and kept
// until the process ends. Each benchmark picks a compressed copy by its range argument before its
// timing loop starts, so making the events and compressing them is not timed. Every iteration
// decodes that copy from its start and adds up the decoded bytes; the closing step compares the
// sum with the raw size and derives the throughput.
constexpr std::size_t kWindow = std::size_t{256} << 10;

// A file named by the environment is taken byte for byte, with no check that it holds events;
// otherwise a fixed seed drives the simulation.
std::string EventBytes() {
  if (const char* path = std::getenv("T3_BENCH_EVENT_FILE")) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  SimOptions options;
  options.seed = 7;
  EventSimulator simulator(options);
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "bench", EventFormat::kEventStream);
  TEyeEvent event;
  for (uint64_t i = 0; i < 500; ++i) {
    simulator.Generate(i, event);
    writer->Write(event);
  }
  writer->Close();
  return out.str();
}

std::string Gzip(const std::string& raw, int level) {
  z_stream z{};
  // Window bits 15 is deflate's largest window; adding 16 asks zlib for a gzip header and trailer
  // instead of its own.
  deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets the single deflate call with Z_FINISH complete; the string is
  // then cut to the bytes written.
  std::string out(deflateBound(&z, raw.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Sample {
  // Must stay the first member: initializers run in declaration order, and both compressed copies
  // read it.
  std::string raw = EventBytes();
  std::string level6 = Gzip(raw, 6);
  std::string level1 = Gzip(raw, 1);
};

const Sample& TheSample() {
  static Sample sample;
  return sample;
}

// Any level other than 1 yields the level 6 copy.
const std::string& Compressed(int level) { return level == 1 ? TheSample().level1 : TheSample().level6; }

// The rate counts decoded bytes, not compressed ones: 3 iterations over 10 MB of raw data must
// give 30 MB, else the run is marked as failed.
void Finish(benchmark::State& state, uint64_t out) {
  if (out != TheSample().raw.size() * state.iterations()) state.SkipWithError("wrong decoded size");
  state.SetBytesProcessed(static_cast<int64_t>(out));
  state.counters["ratio"] =
      static_cast<double>(TheSample().raw.size()) / static_cast<double>(Compressed(int(state.range(0))).size());
}

void BM_Zlib(benchmark::State& state) {
  const std::string& gz = Compressed(static_cast<int>(state.range(0)));
  std::vector<unsigned char> window(kWindow);
  uint64_t out = 0;
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    int rc = Z_OK;
    // Z_OK means more output is due; the stream's end or an error leaves the loop, and an early
    // stop shows as a short total in Finish.
    while (rc == Z_OK) {
      z.next_out = window.data();
      z.avail_out = static_cast<uInt>(window.size());
      rc = inflate(&z, Z_NO_FLUSH);
      benchmark::DoNotOptimize(window.data());
    }
    // total_out runs on across the window resets, so one addition per iteration suffices.
    out += z.total_out;
    inflateEnd(&z);
  }
  Finish(state, out);
}

void BM_Igzip(benchmark::State& state) {
  const std::string& gz = Compressed(static_cast<int>(state.range(0)));
  std::vector<unsigned char> window(kWindow);
  auto* s = new inflate_state;
  uint64_t out = 0;
  for (auto _ : state) {
    isal_inflate_init(s);
    // Set after the init, which clears it; selects gzip framing.
    s->crc_flag = ISAL_GZIP;
    s->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(gz.data()));
    s->avail_in = static_cast<uint32_t>(gz.size());
    while (s->block_state != ISAL_BLOCK_FINISH) {
      s->next_out = window.data();
      s->avail_out = static_cast<uint32_t>(window.size());
      if (isal_inflate(s) < 0) break;
      // Counts only what this call filled: 200 KiB left free of 256 adds 56.
      out += window.size() - s->avail_out;
      benchmark::DoNotOptimize(window.data());
    }
  }
  delete s;
  Finish(state, out);
}

void BM_Libdeflate(benchmark::State& state) {
  const std::string& gz = Compressed(static_cast<int>(state.range(0)));
  // Sized from the known raw data, since the whole output must fit in one call.
  std::vector<char> whole(TheSample().raw.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  uint64_t out = 0;
  for (auto _ : state) {
    std::size_t got = 0;
    libdeflate_gzip_decompress(d, gz.data(), gz.size(), whole.data(), whole.size(), &got);
    out += got;
    benchmark::DoNotOptimize(whole.data());
  }
  libdeflate_free_decompressor(d);
  Finish(state, out);
}

}  // namespace

BENCHMARK(BM_Zlib)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Igzip)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libdeflate)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
