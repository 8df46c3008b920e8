// Read throughput of event files of typical events, in both forms, against reading the same bytes raw;
// the event stream also gzip- and zstd-compressed, against decompressing the same file and nothing else
// (reading a compressed stream should cost the decompression and what reading the plain one costs), and
// decompressing the writer's frames a range at a time, as a split run reads them.
// bench-libs: EventIO
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EventIO/CompressedFrames.h"
#include "EventIO/CompressedInput.h"
#include "EventIO/EventReader.h"
#include "EventIO/EventWriter.h"
#include "Kestrel/Fd.h"

namespace {

constexpr int kEvents = 300;  // about 24 MB of the stream: 5 frames of the writer

/// A typical event: one or two mirrors of trigger data, 20 to 60 pixels with 1000-bin traces.
TEyeEvent TypicalEvent(std::mt19937& rng, int number) {
  TEyeEvent event;
  event.GetEventHeader()->SetEventNo(static_cast<unsigned>(number));
  event.GetEventHeader()->SetRunNo(4711);
  event.SetEyeNo(1 + number % 4);
  TEyePixelData& trigger = event.CreatePixelData();
  TEyePixelList& list = event.CreatePixelList();
  TEyeFADCData& fadc = event.CreateFADCData();
  const int mirrors = 1 + static_cast<int>(rng() % 2);
  // The remainder runs from 0 to 40, which gives 20 to 60 pixels.
  const int pixels = 20 + static_cast<int>(rng() % 41);
  // The engine's values have 32 bits; its result type is wider.
  const auto next = [&rng] { return static_cast<uint32_t>(rng()); };
  std::normal_distribution<double> noise(0.0, 3.0);
  std::vector<uint16_t> trace(1000);
  for (int m = 1; m <= mirrors; ++m) {
    // Numbers 3 and, with two mirrors, 4: the same set that 3 + p % mirrors yields for the pixels
    // below, so each mirror with traces also has trigger data.
    const unsigned mirror = 2 + static_cast<unsigned>(m);
    event.GetEventHeader()->SetRawMirrorTimeStamp(mirror, TTimeStamp(1356000000u + number, next() % 1000000000u));
    TMirrorPixelData& words = *trigger.AddMirror(mirror);
    for (int w = 0; w < 40; ++w)
      words.SetPixelData(1 + next() % 20, next() % 100, TPixelTriggerWord::Compose(next() & 0x3FFFFF, next() % 108));
  }
  for (int p = 0; p < pixels; ++p) {
    const unsigned mirror = 3 + static_cast<unsigned>(p % mirrors);
    // The second argument runs over 1 to 20 and the third over 1 to 22. The pair repeats only
    // after 220 steps, so up to 60 pixels stay distinct: p = 0 gives (1, 1) and p = 20 gives (1,
    // 9), since 140 % 22 is 8.
    const auto pixel = Kestrel::Fd::MakeFdPixelNumber(mirror, 1 + p % 20, 1 + (p * 7) % 22);
    list.AddPixel(pixel);
    // The pulse starts at bin 300 to 699 and lasts 30 bins, so it ends by bin 728 and always fits
    // into the 1000-bin trace.
    const unsigned start = 300 + next() % 400;
    for (unsigned i = 0; i < trace.size(); ++i) {
      // The baseline lies 100 standard deviations above zero, so the noise does not in practice
      // take the value below the range of the unsigned cast, which drops the fraction.
      double v = 300.0 + noise(rng);
      if (i >= start && i < start + 30) v += 200.0;
      trace[i] = static_cast<uint16_t>(v);
    }
    // When no trace object is returned, the pixel stays in the pixel list without a trace.
    if (TFADCData* data = fadc.AddFADCData(pixel)) data->Set(pixel, 0, trace.data(), trace.size());
  }
  event.SetTruth("{\"kind\":\"shower\",\"energy\":1e19}", "shower");
  return event;
}

/// The benchmark's files, written once.
struct Files {
  std::string json, stream, gzip, zstd;
  Files() {
    const char* dir = std::getenv("TMPDIR");
    // The process number keeps runs at the same time from overwriting or removing each other's
    // files.
    const std::string base = std::string(dir ? dir : "/tmp") + "/EventReadBench." + std::to_string(getpid());
    json = base + ".jsonl";
    stream = base + ".evs";
    gzip = stream + ".gz";
    zstd = stream + ".zst";
    std::string error;
    auto jw = EventWriter::Create(json, EventFormat::kJsonLines, error);
    auto sw = EventWriter::Create(stream, EventFormat::kEventStream, error);
    auto gw = EventWriter::Create(gzip, EventFormat::kEventStream, EventCompression::kGzip, error);
    auto zw = EventWriter::Create(zstd, EventFormat::kEventStream, EventCompression::kZstd, error);
    std::mt19937 rng(12345);
    for (int i = 0; i < kEvents; ++i) {
      // The same event goes to all four writers, so the files differ only in format and
      // compression and their timings can be compared. The fixed seed repeats the sequence from
      // run to run.
      const TEyeEvent event = TypicalEvent(rng, i);
      jw->Write(event);
      sw->Write(event);
      gw->Write(event);
      zw->Write(event);
    }
    jw->Close();
    sw->Close();
    gw->Close();
    zw->Close();
  }
  // Runs when the static in TheFiles is destroyed at normal program exit, after the benchmarks
  // have finished.
  ~Files() {
    for (const std::string* path : {&json, &stream, &gzip, &zstd}) std::remove(path->c_str());
  }
};

// The files are written at the first call, so a run filtered to the write benchmarks creates none.
// Callers pass the path as an argument, which puts this work before the timed loop.
const Files& TheFiles() {
  static Files files;
  return files;
}

void ReadEvents(benchmark::State& state, const std::string& path) {
  uint64_t bytes = 0, events = 0, moved = 0;
  // Declared outside the loop and filled again by each Next, so its construction is not timed.
  TEyeEvent event;
  for (auto _ : state) {
    std::string error;
    auto reader = EventReader::Open(path, error);
    if (!reader) {
      state.SkipWithError(error.c_str());
      // Leaving here also avoids the divisions below, whose divisors would still be zero if no
      // file had been read.
      return;
    }
    while (reader->Next(event)) ++events;
    // A read that dropped events would do less work and look faster than it is, so it is reported
    // as an error.
    if (reader->EventsSkipped()) state.SkipWithError("the file has damaged events");
    bytes += reader->BytesRead();
    moved += reader->Cost().fBytesMoved;
  }
  // Bytes the reader moved inside its buffer, per byte read: copies beside the one into the buffer (or
  // none, from a mapped file) and the one into the event's storage.
  state.counters["moved/byte"] = static_cast<double>(moved) / static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // The count is summed over all iterations; kIsRate divides it by the measured time.
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
  state.counters["MB/event"] = static_cast<double>(bytes) / static_cast<double>(events) / 1e6;
}

/// Reading the file's bytes and nothing else: the floor a reader cannot go below.
void ReadRaw(benchmark::State& state, const std::string& path) {
  std::vector<char> buffer(1 << 20);
  uint64_t bytes = 0;
  for (auto _ : state) {
    // Opened anew in each iteration, as ReadEvents does, so both timings include the open and
    // start at the first byte.
    const int fd = open(path.c_str(), O_RDONLY);
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<uint64_t>(got);
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kEvents, benchmark::Counter::kIsRate);
}

/// Decompressing the file and nothing else: the floor of reading a compressed file.
void Decompress(benchmark::State& state, const std::string& path, EventCompression compression) {
  std::vector<char> buffer(eyet3::eventio::InputBuffer::kChunk);
  uint64_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    // Reading uses the source up, so each iteration builds a new chain: the file source feeds the
    // input buffer, which is moved into the decompressing source.
    eyet3::eventio::InputBuffer in(eyet3::eventio::OpenFileSource(path, error));
    auto source = eyet3::eventio::MakeDecompressingSource(std::move(in), compression);
    long got;
    while ((got = source->Read(buffer.data(), buffer.size(), error)) > 0) bytes += static_cast<uint64_t>(got);
    // The loop above stops at 0 for the end of the data and at a negative result for a failure;
    // only the latter is an error.
    if (got < 0) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(buffer.data());
  }
  // These are bytes after decompression, so the rate is that of the output and not of the
  // compressed file.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kEvents, benchmark::Counter::kIsRate);
}

/// Decompressing the file's frames cut into state.range(0) ranges, each read by a thread of its own (with
/// 1, one range read in this thread: the cost of a range and its checks against the index beside
/// Decompress).
void DecompressRanges(benchmark::State& state, const std::string& path) {
  using namespace eyet3::eventio;
  const auto threads = static_cast<std::size_t>(state.range(0));
  std::string error;
  const FrameList list = ListCompressedFrames(path, error);
  std::shared_ptr<ByteSource> file = OpenFileSource(path, error);
  if (!list.Splittable() || !file) {
    state.SkipWithError((list.fNotSplittable + error).c_str());
    return;
  }
  const std::size_t n = list.fFrames.size();
  std::vector<uint64_t> got(threads);
  std::vector<std::string> errors(threads);
  for (auto _ : state) {
    const auto readRange = [&](std::size_t t) {
      const std::size_t first = n * t / threads, last = n * (t + 1) / threads;
      if (first == last) return;
      std::vector<char> buffer(InputBuffer::kChunk);
      auto range = OpenFrameRange(file, list, first, last, errors[t]);
      long r = 0;
      while (range && (r = range->Read(buffer.data(), buffer.size(), errors[t])) > 0)
        got[t] += static_cast<uint64_t>(r);
    };
    if (threads == 1) {
      readRange(0);  // in this thread, as Decompress
      continue;
    }
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(readRange, t);
    for (std::thread& w : workers) w.join();
  }
  for (const std::string& e : errors)
    if (!e.empty()) state.SkipWithError(e.c_str());
  uint64_t bytes = 0;
  for (const uint64_t b : got) bytes += b;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["frames"] = static_cast<double>(n);
}

void BM_ReadJsonLines(benchmark::State& state) { ReadEvents(state, TheFiles().json); }
void BM_ReadEventStream(benchmark::State& state) { ReadEvents(state, TheFiles().stream); }
void BM_RawReadJsonLinesBytes(benchmark::State& state) { ReadRaw(state, TheFiles().json); }
void BM_RawReadEventStreamBytes(benchmark::State& state) { ReadRaw(state, TheFiles().stream); }
void BM_ReadEventStreamGzip(benchmark::State& state) { ReadEvents(state, TheFiles().gzip); }
void BM_DecompressEventStreamGzip(benchmark::State& state) {
  Decompress(state, TheFiles().gzip, EventCompression::kGzip);
}
void BM_ReadEventStreamZstd(benchmark::State& state) { ReadEvents(state, TheFiles().zstd); }
void BM_DecompressRangesGzip(benchmark::State& state) { DecompressRanges(state, TheFiles().gzip); }
void BM_DecompressRangesZstd(benchmark::State& state) { DecompressRanges(state, TheFiles().zstd); }
void BM_DecompressEventStreamZstd(benchmark::State& state) {
  Decompress(state, TheFiles().zstd, EventCompression::kZstd);
}

void WriteEvents(benchmark::State& state, EventFormat format) {
  std::mt19937 rng(777);
  std::vector<TEyeEvent> events;
  // The events are made before the timed loop, so only writing them is measured, not the random
  // numbers behind them.
  for (int i = 0; i < 50; ++i) events.push_back(TypicalEvent(rng, i));
  uint64_t n = 0;
  for (auto _ : state) {
    std::string error;
    // Output to /dev/null is discarded, which leaves the cost of encoding without that of a disk.
    // Creating and closing the writer are part of each iteration.
    auto writer = EventWriter::Create("/dev/null", format, error);
    for (const TEyeEvent& e : events) writer->Write(e);
    writer->Close();
    n += events.size();
  }
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void BM_WriteJsonLines(benchmark::State& state) { WriteEvents(state, EventFormat::kJsonLines); }
void BM_WriteEventStream(benchmark::State& state) { WriteEvents(state, EventFormat::kEventStream); }

}  // namespace

BENCHMARK(BM_ReadJsonLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadJsonLinesBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEventStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadEventStreamBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEventStreamGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressEventStreamGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEventStreamZstd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressEventStreamZstd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressRangesGzip)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressRangesZstd)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJsonLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteEventStream)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
