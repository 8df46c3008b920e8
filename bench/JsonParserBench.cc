// Parses event lines with 1000- to 4000-word traces with simdjson (DOM and On-Demand) and with
// nlohmann-json, collecting every trace word: the measurement behind the JSON Lines reader's parser.
// The reader's own parser, whole events with every check (EventParserScan; EventParserScanFloatWords with
// the trace words spelt 300.0), and the tests' reference walk of a parsed document with the same checks
// (EventParserDocument).
// bench-libs: EventIO JsonDocumentOracle simdjson::simdjson nlohmann_json::nlohmann_json
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <simdjson.h>
#include <sstream>
#include <string>
#include <vector>

#include "EventIO/EventWriter.h"
#include "Kestrel/Fd.h"
#include "oracle/JsonDomEventParser.h"
#include "EventIO/JsonEventParser.h"

namespace {

/// One canonical event line: 20 pixels whose traces have the bins of `resolution`.
const std::string& Line(unsigned resolution) {
  // One slot per resolution, filled on first use and kept for the whole run, so every benchmark
  // given the same argument parses the same bytes. There is room for indexes 0 to 2 only, and no
  // range check. The returned reference stays valid because the array is static.
  static std::string lines[3];
  std::string& line = lines[resolution];
  if (line.empty()) {
    TEyeEvent event;
    event.GetEventHeader()->SetEventNo(1);
    event.SetEyeNo(1);
    event.GetEventHeader()->SetRawMirrorTimeStamp(3, TTimeStamp(1356000000u, 5000));
    event.CreatePixelData().AddMirror(3)->SetPixelData(5, 40, 2048);
    TEyePixelList& list = event.CreatePixelList();
    TEyeFADCData& fadc = event.CreateFADCData();
    // The fixed seed makes each run of the program draw the same samples, so timings from
    // different runs compare the same input.
    std::mt19937 rng(1);
    std::vector<uint16_t> trace(TFADCData::GetNFADCBins(resolution));
    for (unsigned p = 1; p <= 20; ++p) {
      const auto pixel = Kestrel::Fd::MakeFdPixelNumber(3, p, 10);
      // The remainder is 0 to 10, so the samples lie in 295 to 305: always three decimal digits,
      // whatever is drawn.
      for (uint16_t& w : trace) w = static_cast<uint16_t>(295 + rng() % 11);
      list.AddPixel(pixel);
      fadc.AddFADCData(pixel)->Set(pixel, resolution, trace.data(), trace.size());
    }
    std::ostringstream out;
    auto writer = EventWriter::ToStream(out, "line", EventFormat::kJsonLines);
    writer->Write(event);
    // The text is taken only after Close, so anything the writer does on closing is part of the
    // line.
    writer->Close();
    line = out.str();
  }
  return line;
}

// `words` is the total over all iterations and is shown as the mean per iteration. With 20 pixels
// of 1000 bins that is 20000; a parser that missed samples would show fewer.
void Finish(benchmark::State& state, std::size_t lineBytes, uint64_t words) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lineBytes));
  state.counters["words"] = static_cast<double>(words) / static_cast<double>(state.iterations());
}

void BM_SimdjsonDom(benchmark::State& state) {
  const std::string& line = Line(static_cast<unsigned>(state.range(0)));
  simdjson::padded_string padded(line);
  simdjson::dom::parser parser;
  // Declared outside the timed loop: clear() keeps the capacity, so only the first pass pays for
  // growing the vector.
  std::vector<uint16_t> words;
  uint64_t n = 0;
  for (auto _ : state) {
    words.clear();
    // Builds the whole document before the walk starts. The parser is reused, so its buffers carry
    // over between iterations, and converting a failed result throws instead of giving a short
    // count.
    simdjson::dom::element root = parser.parse(padded);
    for (simdjson::dom::element pixel : root["pixels"].get_array())
      for (simdjson::dom::element w : pixel["trace"].get_array()) words.push_back(static_cast<uint16_t>(uint64_t(w)));
    n += words.size();
    benchmark::DoNotOptimize(words.data());
  }
  Finish(state, line.size(), n);
}

void BM_SimdjsonOnDemand(benchmark::State& state) {
  // The On-Demand front end is compiled for the build's target machine (no runtime dispatch).
  const std::string& line = Line(static_cast<unsigned>(state.range(0)));
  simdjson::padded_string padded(line);
  simdjson::ondemand::parser parser;
  std::vector<uint16_t> words;
  uint64_t n = 0;
  for (auto _ : state) {
    words.clear();
    // Parses nothing but the structure here; each number is decoded when the loops below reach it.
    // The document reads from `parser` and `padded` as it goes, so both must outlive it, and the
    // walk has to go forward only.
    auto doc = parser.iterate(padded);
    for (auto pixel : doc["pixels"].get_array())
      for (auto w : pixel["trace"].get_array()) words.push_back(static_cast<uint16_t>(uint64_t(w)));
    n += words.size();
    benchmark::DoNotOptimize(words.data());
  }
  Finish(state, line.size(), n);
  state.SetLabel(simdjson::builtin_implementation()->name());
}

void BM_NlohmannJson(benchmark::State& state) {
  const std::string& line = Line(static_cast<unsigned>(state.range(0)));
  std::vector<uint16_t> words;
  uint64_t n = 0;
  for (auto _ : state) {
    words.clear();
    // A new tree is built and destroyed in each iteration, so its allocations and their release
    // are part of the measured time.
    const nlohmann::json doc = nlohmann::json::parse(line);
    for (const auto& pixel : doc.at("pixels"))
      for (const auto& w : pixel.at("trace")) words.push_back(w.get<uint16_t>());
    n += words.size();
    benchmark::DoNotOptimize(words.data());
  }
  Finish(state, line.size(), n);
}

/// The line of Line() with every trace word written as a float (300.0), as programs that hold the traces
/// in floats write them back.
const std::string& FloatWordsLine(unsigned resolution) {
  static std::string lines[3];
  std::string& line = lines[resolution];
  if (!line.empty()) return line;
  const std::string& plain = Line(resolution);
  for (std::size_t i = 0; i < plain.size();) {
    const std::size_t at = plain.find("\"trace\":[", i);
    const std::size_t end = at == std::string::npos ? std::string::npos : plain.find(']', at);
    if (end == std::string::npos) {
      line.append(plain, i, std::string::npos);
      break;
    }
    for (std::size_t j = i; j < end; ++j) {
      if (plain[j] == ',' && j > at) line += ".0";
      line += plain[j];
    }
    line += ".0]";
    i = end + 1;
  }
  return line;
}

template <typename Parser>
void EventParser(benchmark::State& state, const std::string& (*lineOf)(unsigned) = Line) {
  const std::string& line = lineOf(static_cast<unsigned>(state.range(0)));
  const std::string padded = line + std::string(simdjson::SIMDJSON_PADDING, '\0');
  Parser parser;
  TEyeEvent event;
  uint64_t n = 0;
  for (auto _ : state) {
    if (!parser.Parse(padded.data(), line.size() - 1, event)) state.SkipWithError(parser.Message().c_str());
    n += event.GetFADCData()->GetNTraces() * TFADCData::GetNFADCBins(static_cast<unsigned>(state.range(0)));
    benchmark::DoNotOptimize(event.GetFADCData());
  }
  Finish(state, line.size(), n);
}

void BM_EventParserScan(benchmark::State& state) { EventParser<eyet3::eventio::JsonEventParser>(state); }
void BM_EventParserDocument(benchmark::State& state) { EventParser<eyet3::eventio::JsonDomEventParser>(state); }
// Integers spelt as floats leave the 16-byte path for the scanner's one number at a time.
void BM_EventParserScanFloatWords(benchmark::State& state) {
  EventParser<eyet3::eventio::JsonEventParser>(state, FloatWordsLine);
}

}  // namespace

BENCHMARK(BM_EventParserScan)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_EventParserScanFloatWords)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_EventParserDocument)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_SimdjsonDom)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_SimdjsonOnDemand)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NlohmannJson)->Arg(0)->Arg(1)->Arg(2);

BENCHMARK_MAIN();
