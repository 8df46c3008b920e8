/// @file SimulateCommand.cc
/// @brief `t3 simulate`: writes simulated events with their truth.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "t3/Command.h"
#include "Run/CompressionChoice.h"
#include "t3/EventOutput.h"
#include "Simulation/EventSimulator.h"
#include "Run/ExitStatus.h"
#include "Run/FormatChoice.h"
#include "Run/ParallelClassification.h"
#include "Run/SampleSource.h"
#include "t3/IntegerRange.h"
#include "t3/Progress.h"
#include "t3/Signals.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

/// "A:B" or "A" (A:A) as a range; CheckOptions judges the numbers.
bool ParseRange(const std::string& text, SimRange& range) {
  // Only the first colon splits, so "1:2:3" leaves "2:3" as the second part, which is refused as a
  // number.
  const std::size_t colon = text.find(':');
  const auto number = [](const std::string& part, double& value) {
    char* end = nullptr;
    value = std::strtod(part.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end must be reached: "17.5"
    // passes, "17.5x" and an empty part do not.
    return !part.empty() && end == part.c_str() + part.size();
  };
  // Without a colon, substr(0, npos) is the whole text, so "18" sets min to 18 here and max to 18
  // below.
  if (!number(text.substr(0, colon), range.min)) return false;
  if (colon == std::string::npos) {
    range.max = range.min;
    return true;
  }
  return number(text.substr(colon + 1), range.max);
}

/// `t3 simulate -n N [--seed S] [--mix KIND=WEIGHT,...] [--resolution 0|1|2] [--eye E] [--format F] -o FILE`.
class SimulateCommand : public Command {
 public:
  explicit SimulateCommand(CLI::App& parent)
      : Command(parent.add_subcommand("simulate", "Write simulated events with their truth")) {
    CLI::App& app = App();
    app.footer(
        "Kinds: shower, close_shower, horizontal_shower, muon, noise, large, empty; a bare kind has weight 1.\n"
        "A FILE ending in .jsonl gets JSON Lines, any other the event stream; --format must agree with a .jsonl\n"
        "or .evs name. - is standard output.\n"
        "A FILE ending in .gz or .zst (run.evs.zst, run.jsonl.gz) is compressed so, as --compress asks.\n"
        "FILE appears when the run is done; an interrupted run (Ctrl-C, SIGTERM, SIGHUP; status 128 + signal)\n"
        "leaves it as it was, unless --keep-partial keeps the events written so far.\n"
        "Event i is event number i + 1 and depends only on the options, the seed and i.");
    // CLI11 keeps references to the bound fields and fills them during the parse, so this object
    // must stay at its address until then; main holds it through a unique_ptr.
    app.add_option("-n,--events", fCount, "Number of events")
        ->type_name("N")
        ->required()
        ->check(IntegerRangeOf<uint64_t>());
    app.add_option("--seed", fOptions.seed, "Seed of the sample (default 1)")
        ->type_name("S")
        ->check(IntegerRangeOf<uint64_t>());
    app.add_option("--mix", fMix, "Kinds and their relative weights, e.g. shower=2,muon=1 (default: the default mix)")
        ->type_name("KIND=WEIGHT,...");
    app.add_option("--lg-energy", fLgEnergy,
                   "For studies: log10(E / eV) of every shower kind drawn uniformly in A .. B (A alone: fixed)")
        ->type_name("A:B");
    app.add_option("--rp", fRp, "For studies: the distance Rp (km) of every shower kind drawn uniformly in A .. B")
        ->type_name("A:B");
    app.add_option("--resolution", fOptions.resolution, "FADC resolution: 0 (100 ns), 1 (50 ns), 2 (25 ns) (default 0)")
        ->type_name("0|1|2")
        ->check(CLI::Range(0, 2));
    app.add_option("--eye", fOptions.eye, "Eye number 1 to 5 (default 1)")->type_name("E")->check(CLI::Range(1, 5));
    app.add_option("--format", fFormat, "json (JSON Lines) or binary (event stream)")
        ->check(CLI::IsMember({kJsonName, kBinaryName}));
    app.add_option("--compress", fCompress, "Compress FILE: gzip (level 1), zstd (level 3) or none (default: by name)")
        ->check(CLI::IsMember({"none", "gzip", "zstd"}));
    app.add_option("-j,--jobs", fThreads,
                   "Threads that simulate ahead of the writer (default: the cores this process may use, at most 8);"
                   " the events are the same for any number")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("--keep-partial", fKeepPartial, "On an interrupt, keep the events written so far in FILE");
    app.add_option("-o,--output", fOutput, "The file to write")->type_name("FILE")->required();
  }

  int Run() override {
    std::string error;
    // An empty fMix means the option was not given (or given empty) and leaves the default mix in
    // fOptions.
    if (!fMix.empty() && !EventSimulator::ParseMix(fMix, fOptions.mix, error)) {
      std::fprintf(stderr, "t3: --mix: %s\n", error.c_str());
      return kExitFailure;
    }
    // Returns true for a failure, which it has then reported. An empty text is not bad: it leaves
    // the range at its default.
    const auto badRange = [](const std::string& text, SimRange& range, const char* name) {
      if (text.empty() || ParseRange(text, range)) return false;
      std::fprintf(stderr, "t3: %s %s: give A:B, two numbers with 0 < A <= B, or A alone\n", name, text.c_str());
      return true;
    };
    if (badRange(fLgEnergy, fOptions.lgEnergy, "--lg-energy") || badRange(fRp, fOptions.rpKm, "--rp"))
      return kExitFailure;
    // Comes after the mix and the ranges are parsed into fOptions, so that the check sees the
    // values the simulation will use.
    if (!EventSimulator::CheckOptions(fOptions, error)) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    EventFormat format = EventFormat::kEventStream;
    if (!ChooseFormat(fOutput, fFormat, EventFormat::kEventStream, format, error)) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    EventCompression compression = EventCompression::kNone;
    if (!ChooseCompression(fOutput, fCompress, compression, error)) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    // Both are set before the output is opened: from here on a first SIGINT, SIGTERM or SIGHUP
    // only sets a flag, and the run still reaches Finish.
    IgnoreBrokenPipes();
    CatchInterrupts();
    EventOutput output(fOutput);
    if (!output.Open(format, compression)) return kExitFailure;
    // Event i depends only on the options and i: batches are simulated on several threads, written in order.
    SampleSource events(fOptions, fCount, fThreads > 0 ? fThreads : std::min(8u, AvailableCores()));
    Progress progress;
    int status = kExitOk;
    // The flag is looked at between events, so an event already begun is written before the loop
    // ends. With a count of 0 the loop is passed over and Finish still runs.
    for (uint64_t i = 0; i < fCount && !Interrupted(); ++i) {
      const TEyeEvent& event = *events.Next();
      progress.Update(i + 1, fCount);
      // A false Write has two meanings, told apart by Failed(): a broken output ends the loop,
      // while an event that could not be written alone is skipped, the status records it and the
      // run goes on.
      if (output.Write(event, {})) continue;
      if (output.Failed()) break;
      status = WorseStatus(status, kExitSkipped);
    }
    progress.Clear();
    // Reached from a complete, an interrupted and a failed loop alike, with fKeepPartial passed on
    // for the interrupted case.
    return output.Finish(status, fKeepPartial);
  }

 private:
  uint64_t fCount = 0;
  // 0 stands for no -j, since the option's check refuses 0. Run then takes the available cores up
  // to 8: 4 cores give 4 threads, 16 give 8.
  unsigned fThreads = 0;
  // Filled in two stages: the parse writes seed, resolution and eye directly, and Run adds the mix
  // and the two ranges from their texts below.
  SimOptions fOptions;
  std::string fMix;
  std::string fLgEnergy;
  std::string fRp;
  std::string fFormat;
  std::string fOutput;
  std::string fCompress;
  bool fKeepPartial = false;
};

}  // namespace

// Constructing the command registers its subcommand with `parent`, so this must be called before
// the command line is parsed.
std::unique_ptr<Command> MakeSimulateCommand(CLI::App& parent) { return std::make_unique<SimulateCommand>(parent); }

}  // namespace eyet3::tool
