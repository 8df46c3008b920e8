/// @file SimulateCommand.cc
/// @brief `t3 simulate`: writes simulated events with their truth.

#include <algorithm>
#include <cstdio>

#include "Command.h"
#include "CompressionChoice.h"
#include "EventSimulator.h"
#include "EventWriter.h"
#include "ExitStatus.h"
#include "FormatChoice.h"
#include "ParallelClassification.h"
#include "SampleSource.h"
#include "Signals.h"

namespace eyet3::tool {

namespace {

/// `t3 simulate -n N [--seed S] [--mix KIND=WEIGHT,...] [--resolution 0|1|2] [--eye E] [--format F] -o FILE`.
class SimulateCommand : public Command {
 public:
  explicit SimulateCommand(CLI::App& parent)
      : Command(parent.add_subcommand("simulate", "Write simulated events with their truth")) {
    CLI::App& app = App();
    app.footer(
        "Kinds: shower, close_shower, horizontal_shower, muon, noise, large, empty; a bare kind has weight 1.\n"
        "Without --format a FILE ending in .jsonl gets JSON Lines, any other the event stream; - is standard output.\n"
        "A FILE ending in .gz or .zst (run.evs.zst, run.jsonl.gz) is compressed so, as --compress asks.\n"
        "Event i is event number i + 1 and depends only on the options, the seed and i.");
    app.add_option("-n,--events", fCount, "Number of events")->type_name("N")->required();
    app.add_option("--seed", fOptions.seed, "Seed of the sample (default 1)")->type_name("S");
    app.add_option("--mix", fMix, "Kinds and their relative weights, e.g. shower=2,muon=1 (default: the default mix)")
        ->type_name("KIND=WEIGHT,...");
    app.add_option("--resolution", fOptions.resolution, "FADC resolution: 0 (100 ns), 1 (50 ns), 2 (25 ns)")
        ->type_name("0|1|2")
        ->check(CLI::Range(0, 2));
    app.add_option("--eye", fOptions.eye, "Eye number 1 to 5 (default 1)")->type_name("E")->check(CLI::Range(1, 5));
    fFormatOption = app.add_option("--format", fFormat, "json (JSON Lines) or binary (event stream)")
                        ->check(CLI::IsMember({kJsonName, kBinaryName}));
    app.add_option("-o,--output", fOutput, "The file to write")->type_name("FILE")->required();
    app.add_option("--compress", fCompress, "Compress FILE: gzip (level 1), zstd (level 3) or none (default: by name)")
        ->check(CLI::IsMember({"none", "gzip", "zstd"}));
    app.add_option("-j,--jobs", fThreads,
                   "Threads that simulate ahead of the writer (default: the cores this process may use, at most 8);"
                   " the events are the same for any number")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
  }

  int Run() override {
    std::string error;
    if (!fMix.empty() && !EventSimulator::ParseMix(fMix, fOptions.mix, error)) {
      std::fprintf(stderr, "t3: --mix: %s\n", error.c_str());
      return kExitFailure;
    }
    if (!EventSimulator::CheckOptions(fOptions, error)) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    const EventFormat format =
        fFormatOption->count() > 0 ? FormatFromName(fFormat) : FormatFromPath(WithoutCompressionSuffix(fOutput));
    EventCompression compression = EventCompression::kNone;
    if (!ChooseCompression(fOutput, fCompress, compression, error)) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    IgnoreBrokenPipes();
    std::unique_ptr<EventWriter> writer = EventWriter::Create(fOutput, format, compression, error);
    if (!writer) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    // Event i depends only on the options and i: batches are simulated on several threads, written in order.
    SampleSource events(fOptions, fCount, fThreads > 0 ? fThreads : std::min(8u, AvailableCores()));
    int status = kExitOk;
    for (uint64_t i = 0; i < fCount; ++i) {
      const TEyeEvent& event = *events.Next();
      if (writer->Write(event)) continue;
      std::fprintf(stderr, "t3: %s: event %llu: %s\n", fOutput.c_str(), static_cast<unsigned long long>(i),
                   writer->Error().c_str());
      if (writer->Failed()) return kExitFailure;
      status = WorseStatus(status, kExitSkipped);
    }
    if (!writer->Close()) {
      std::fprintf(stderr, "t3: %s: %s\n", fOutput.c_str(), writer->Error().c_str());
      return kExitFailure;
    }
    return status;
  }

 private:
  uint64_t fCount = 0;
  unsigned fThreads = 0;
  SimOptions fOptions;
  std::string fMix;
  std::string fFormat;
  std::string fCompress;
  std::string fOutput;
  CLI::Option* fFormatOption = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeSimulateCommand(CLI::App& parent) { return std::make_unique<SimulateCommand>(parent); }

}  // namespace eyet3::tool
