/// @file ConvertCommand.cc
/// @brief `t3 convert`: JSON Lines to event stream and back.

#include <cstdio>

#include "t3/Command.h"
#include "Run/CompressionChoice.h"
#include "t3/EventOutput.h"
#include "EventIO/EventReader.h"
#include "Run/ExitStatus.h"
#include "t3/FileChecks.h"
#include "Run/FormatChoice.h"
#include "t3/Signals.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

/// `t3 convert IN OUT [--to json|binary] [--keep-partial]`.
class ConvertCommand : public Command {
 public:
  // CLI11 fills the bound members when the command line is parsed, so this object must stay alive
  // and in place until then.
  explicit ConvertCommand(CLI::App& parent)
      : Command(parent.add_subcommand("convert", "Convert an event file: JSON Lines to event stream or back")) {
    CLI::App& app = App();
    app.footer(
        "IN's form is told by content. OUT's form: --to, else its name (.jsonl JSON Lines, .evs event stream),\n"
        "else the other form than IN's; --to must agree with a .jsonl or .evs name. - is standard input or output.\n"
        "Damaged events are reported and left out (exit status 1).\n"
        "IN may be gzip- or zstd-compressed (told by content); OUT ending in .gz or .zst is compressed so.\n"
        "OUT appears when the run is done; an interrupted run (Ctrl-C, SIGTERM, SIGHUP; status 128 + signal)\n"
        "leaves it as it was, unless --keep-partial keeps the events written so far.");
    app.add_option("IN", fInput, "The event file to read")->type_name("FILE")->required();
    app.add_option("OUT", fOutput, "The event file to write")->type_name("FILE")->required();
    app.add_option("--to", fTo, "Form of OUT: json (JSON Lines) or binary (event stream)")
        ->check(CLI::IsMember({kJsonName, kBinaryName}));
    app.add_option("--compress", fCompress, "Compress OUT: gzip (level 1), zstd (level 3) or none (default: by name)")
        ->check(CLI::IsMember({"none", "gzip", "zstd"}));
    app.add_flag("--keep-partial", fKeepPartial, "On an interrupt, keep the events written so far in OUT");
  }

  // Every check of names, form and compression comes before the output is opened, so a refused
  // command line returns without having opened OUT. After that, each path ends in output.Finish,
  // which is given the status gathered so far.
  int Run() override {
    std::string error = CheckOutputsApart({fInput}, {fOutput});
    if (!error.empty()) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    std::unique_ptr<EventReader> reader = EventReader::Open(fInput, error);
    if (!reader) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    // The handlers only print. Damaged events reach the exit status through EventsSkipped() after
    // the loop.
    reader->SetErrorHandler(
        [](const ReadError& damaged) { std::fprintf(stderr, "t3: %s\n", damaged.ToString().c_str()); });
    reader->SetWarningHandler(
        [](const ReadError& warning) { std::fprintf(stderr, "t3: %s\n", warning.ToString().c_str()); });
    reader->SetInterruptCheck(Interrupted);  // also while the reader passes over damage or blank lines
    // The default is the opposite of what the reader found: JSON Lines input gives an event
    // stream, and anything else gives JSON Lines. ChooseFormat may replace it from --to or the
    // name of OUT.
    const EventFormat other =
        reader->Format() == EventFormat::kJsonLines ? EventFormat::kEventStream : EventFormat::kJsonLines;
    EventFormat format = other;
    if (!ChooseFormat(fOutput, fTo, other, format, error)) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    EventCompression compression = EventCompression::kNone;
    if (!ChooseCompression(fOutput, fCompress, compression, error)) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    IgnoreBrokenPipes();
    // Set up before the output is opened, so that an interrupt during the conversion ends the loop
    // and still reaches Finish, where fKeepPartial is taken into account.
    CatchInterrupts();
    EventOutput output(fOutput);
    if (!output.Open(format, compression)) return kExitFailure;
    TEyeEvent event;
    int status = kExitOk;
    // The interrupt is tested before the read, so no further event is fetched once a signal has
    // been noticed. One event object is reused for all reads.
    while (!Interrupted() && reader->Next(event)) {
      if (output.Write(event, "index " + std::to_string(reader->Index()) + " of " + fInput)) continue;
      // A false Write has two meanings: if the output itself has failed, the loop stops; otherwise
      // only this event is left out, and the run goes on with kExitSkipped.
      if (output.Failed()) break;
      status = WorseStatus(status, kExitSkipped);
    }
    // Events the reader passed over never come into the loop, so they are accounted for here, also
    // after an interrupt or a failed output.
    if (reader->EventsSkipped() > 0) status = WorseStatus(status, kExitSkipped);
    return output.Finish(status, fKeepPartial);
  }

 private:
  std::string fInput;
  std::string fOutput;
  std::string fTo;
  std::string fCompress;
  bool fKeepPartial = false;
};

}  // namespace

std::unique_ptr<Command> MakeConvertCommand(CLI::App& parent) { return std::make_unique<ConvertCommand>(parent); }

}  // namespace eyet3::tool
