// Hostile event files at full size against a normal stream of the same size: time per byte and peak
// resident memory of reading each (and of converting the large ones), every case in a process of its own,
// the best time of three runs.
// The files are those of tests/EventIO/HostileFiles.h: frame headers claiming 64 MiB
// over damaged bytes, headers each claiming half the file, blank lines through a pipe, a 64 MiB JSON
// line of one huge array, 64 MiB truths (JSON and stream), a 64 MiB valid frame of traces and one of a
// pixel list (which no JSON line can hold); and damaged streams of every family of
// tests/EventIO/HostileLayouts.h, laid out at random, read from the file and through a
// pipe, beside a normal stream of the smallest events (the work per frame, which files of a frame or a
// report every few bytes cannot go below).
//
// Last, the floor under the huge truths: the time to fill two fresh stretches of memory of the size (the
// frame or line, and the truth's text), which any read that keeps such an event pays.
//
// Usage: HostileReadBench [MiB (default 64)] [part of a case's name: only the cases whose names hold it]
// bench-libs: EventIO
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/EventIO/HostileFiles.h"
#include "../tests/EventIO/HostileLayouts.h"
#include "EventIO/EventReader.h"
#include "EventIO/EventWriter.h"

namespace {

namespace hostile = eyet3::eventio::hostile;
using hostile::L;

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

/// A normal stream of about `bytes`: events of 40 pixels with 1000-word traces.
std::string NormalStream(std::size_t bytes) {
  std::string body = hostile::U32(40);
  for (unsigned p = 1; p <= 40; ++p) eyet3::eventio::PutU16(body, p);
  std::string traces = hostile::U32(40);
  for (unsigned p = 1; p <= 40; ++p) {
    eyet3::eventio::PutU16(traces, p);
    traces += std::string("\0\0", 2);
    for (unsigned i = 0; i < 1000; ++i) eyet3::eventio::PutU16(traces, 300 + (i * 7 + p) % 20);
  }
  std::string file = hostile::FileHeader();
  for (uint32_t n = 0; file.size() < bytes; ++n)
    file += hostile::Frame(hostile::SmallPayload(n) + hostile::Section(L::kPixels, body) +
                           hostile::Section(L::kTraces, traces));
  return file;
}

/// A normal stream of about `bytes` of the smallest events (44 bytes a frame).
std::string TinyEvents(std::size_t bytes) {
  std::string file = hostile::FileHeader();
  for (uint32_t n = 0; file.size() < bytes; ++n) file += hostile::Frame(hostile::SmallPayload(n));
  return file;
}

/// A JSON Lines file of about `bytes`: the normal stream's events as lines.
std::string NormalJson(const std::string& stream) {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/hostile-normal." +
                           std::to_string(getpid()) + ".evs";
  std::ofstream(path, std::ios::binary) << stream;
  std::string error;
  auto reader = EventReader::Open(path, error);
  std::ostringstream text;
  auto writer = EventWriter::ToStream(text, "json", EventFormat::kJsonLines);
  TEyeEvent event;
  while (reader->Next(event)) writer->Write(event);
  writer->Close();
  std::remove(path.c_str());
  return text.str();
}

/// A valid frame of about `bytes` of traces: 2640 pixels of 4000 words fill 21 MB; more pixels repeat.
std::string BigTraceStream(std::size_t bytes) {
  const unsigned traces = static_cast<unsigned>(std::min<std::size_t>(2640, bytes / 8004));
  std::string list = hostile::U32(traces);
  for (unsigned p = 1; p <= traces; ++p) eyet3::eventio::PutU16(list, p);
  std::string body = hostile::U32(traces);
  for (unsigned p = 1; p <= traces; ++p) {
    eyet3::eventio::PutU16(body, p);
    body += std::string("\x02\0", 2);
    for (unsigned i = 0; i < 4000; ++i) eyet3::eventio::PutU16(body, 65535);
  }
  return hostile::FileHeader() + hostile::Frame(hostile::SmallPayload(9) + hostile::Section(L::kPixels, list) +
                                                hostile::Section(L::kTraces, body));
}

struct Result {
  double seconds = 0;
  long peakKb = 0;
  uint64_t read = 0, skipped = 0, refused = 0;
};

/// Reads (and with `convert`, converts) the file; the measurement of a process of its own.
Result ReadHere(const std::string& input, bool convert) {
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  auto reader = EventReader::Open(input, error);
  Result r;
  if (reader) {
    std::unique_ptr<EventWriter> writer;
    if (convert)
      writer = EventWriter::Create(
          "/dev/null",
          reader->Format() == EventFormat::kJsonLines ? EventFormat::kEventStream : EventFormat::kJsonLines, error);
    reader->SetErrorHandler([](const ReadError&) {});
    TEyeEvent event;
    while (reader->Next(event)) {
      ++r.read;
      if (writer && !writer->Write(event)) ++r.refused;
    }
    if (writer) writer->Close();
    r.skipped = reader->EventsSkipped();
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKb = PeakKilobytes();
  return r;
}

/// Runs this program again on the file (through `cat` and a pipe when `pipe`), so that the peak memory
/// measured is the reader's alone.
Result Measure(const std::string& self, const std::string& path, bool pipe, bool convert) {
  const std::string mode = convert ? " --convert" : "";
  const std::string command =
      pipe ? "cat '" + path + "' | '" + self + "' --read -" + mode : "'" + self + "' --read '" + path + "'" + mode;
  Result r;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return r;
  unsigned long long read = 0, skipped = 0, refused = 0;
  if (std::fscanf(out, "%lf %ld %llu %llu %llu", &r.seconds, &r.peakKb, &read, &skipped, &refused) != 5) r.seconds = -1;
  pclose(out);
  r.read = read;
  r.skipped = skipped;
  r.refused = refused;
  return r;
}

}  // namespace

/// The time to fill two fresh stretches of `bytes` (what a read holding a huge truth needs besides the
/// text: the frame or line, and the truth), in a process of its own: the kernel's price of fresh memory.
double FillFresh(std::size_t bytes) {
  const auto start = std::chrono::steady_clock::now();
  std::string frame, truth;
  frame.reserve(bytes);
  frame.append(bytes, '1');
  truth.reserve(bytes);
  truth.append(bytes, '2');
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return frame[bytes / 2] == truth[bytes / 3] ? -1 : seconds;  // keeps both fills
}

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--fresh") {
    std::printf("%.6f\n", FillFresh(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (argc > 2 && std::string(argv[1]) == "--read") {
    const Result r = ReadHere(argv[2], argc > 3);
    std::printf("%.6f %ld %llu %llu %llu\n", r.seconds, r.peakKb, static_cast<unsigned long long>(r.read),
                static_cast<unsigned long long>(r.skipped), static_cast<unsigned long long>(r.refused));
    return 0;
  }
  const std::string self = argv[0];
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const std::size_t size = mib << 20;
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const uint32_t claim = static_cast<uint32_t>(std::min<std::size_t>(size, EventFileLimits::kMaxEventBytes));

  struct Case {
    std::string name;
    std::function<std::string()> make;
    bool pipe = false, convert = false;
  };
  std::string normal = NormalStream(size);  // copied by each case that reads it
  std::vector<Case> cases = {
      {"normal stream", [&] { return normal; }},
      {"normal stream, through a pipe", [&] { return normal; }, true},
      {"normal stream, converted", [&] { return normal; }, false, true},
      {"normal JSON Lines", [&] { return NormalJson(normal); }},
      // The floor of files with a frame every few bytes: the work per frame, not per byte.
      {"normal stream of tiny events", [&] { return TinyEvents(size); }},
      {"1024 headers claiming 64 MiB over 64 MiB", [&] { return hostile::ClaimsOverFiller(1024, claim); }},
      {"8192 headers claiming 64 MiB over 64 MiB", [&] { return hostile::ClaimsOverFiller(8192, claim); }},
      {"headers each claiming half the file", [&] { return hostile::HeadersClaimingHalf(size); }},
      {"blank lines, from the file", [&] { return hostile::BlankLinesThenEvent(size); }},
      {"blank lines, through a pipe", [&] { return hostile::BlankLinesThenEvent(size); }, true},
      {"one JSON line of a huge array", [&] { return hostile::HugeTraceLine(size - 64); }},
      {"a JSON line of a huge truth", [&] { return hostile::HugeTruthLine(size - 64); }},
      {"a JSON line of a huge truth, converted", [&] { return hostile::HugeTruthLine(size - 64); }, false, true},
      {"a stream frame of a huge truth", [&] { return hostile::HugeTruthStream(size - 64); }},
      {"a stream frame of a huge truth, converted", [&] { return hostile::HugeTruthStream(size - 64); }, false, true},
      {"a frame of 2640 full traces, converted", [&] { return BigTraceStream(size); }, false, true},
      {"a frame of a huge pixel list, converted", [&] { return hostile::PixelListStream((size - 64) / 2); }, false,
       true},
  };
  // Every family of damage laid out at random (a fixed seed), from the file and through a pipe.
  for (const hostile::Family family : hostile::kFamilies)
    for (const bool pipe : {false, true})
      cases.push_back({std::string("layout: ") + hostile::FamilyName(family) + (pipe ? ", pipe" : ", file"),
                       [family, size] {
                         std::mt19937_64 rng(7);
                         return hostile::Layout(family, size, rng);
                       },
                       pipe});
  double normalNsPerByte = 0;
  std::printf("%-46s %9s %9s %9s %9s %8s %s\n", "case", "MB", "seconds", "ns/byte", "x normal", "peak MB",
              "read/skipped/refused");
  const std::string only = argc > 2 ? argv[2] : "";
  for (const Case& c : cases) {
    if (c.name.find(only) == std::string::npos && c.name != "normal stream") continue;
    // Named by the process, so that runs at the same time do not read each other's files.
    const std::string path = dir + "/hostile-case." + std::to_string(getpid()) + ".bin";
    std::size_t bytes;
    {
      const std::string file = c.make();
      bytes = file.size();
      std::ofstream(path, std::ios::binary) << file;
    }
    // The best of three runs: the machine may be shared.
    Result r = Measure(self, path, c.pipe, c.convert);
    for (int again = 0; again < 2; ++again) {
      const Result next = Measure(self, path, c.pipe, c.convert);
      if (next.seconds >= 0 && next.seconds < r.seconds) r.seconds = next.seconds;
    }
    std::remove(path.c_str());
    const double nsPerByte = r.seconds * 1e9 / static_cast<double>(bytes);
    if (normalNsPerByte == 0) normalNsPerByte = nsPerByte;
    std::printf("%-46s %9.1f %9.3f %9.2f %9.1f %8.0f %llu/%llu/%llu\n", c.name.c_str(),
                static_cast<double>(bytes) / 1e6, r.seconds, nsPerByte, nsPerByte / normalNsPerByte,
                static_cast<double>(r.peakKb) / 1e3, static_cast<unsigned long long>(r.read),
                static_cast<unsigned long long>(r.skipped), static_cast<unsigned long long>(r.refused));
    std::fflush(stdout);
  }
  // The floor under the huge truths: two fresh stretches of the file's size filled, best of three.
  if (std::string("fresh memory").find(only) != std::string::npos) {
    double best = -1;
    for (int run = 0; run < 3; ++run) {
      FILE* out = popen(("'" + self + "' --fresh " + std::to_string(size)).c_str(), "r");
      double seconds = -1;
      if (out && std::fscanf(out, "%lf", &seconds) == 1 && (best < 0 || seconds < best)) best = seconds;
      if (out) pclose(out);
    }
    const double nsPerByte = best * 1e9 / static_cast<double>(size);
    std::printf("%-46s %9.1f %9.3f %9.2f %9.1f\n", "fresh memory: two stretches of the size filled",
                static_cast<double>(size) / 1e6, best, nsPerByte, nsPerByte / normalNsPerByte);
  }
  return 0;
}
