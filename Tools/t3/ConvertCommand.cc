/// @file ConvertCommand.cc
/// @brief `t3 convert`: JSON Lines to event stream and back.

#include <cstdio>

#include "Command.h"
#include "CompressionChoice.h"
#include "EventReader.h"
#include "EventWriter.h"
#include "ExitStatus.h"
#include "FileChecks.h"
#include "FormatChoice.h"
#include "Signals.h"

namespace eyet3::tool {

namespace {

/// `t3 convert IN OUT [--to json|binary]`.
class ConvertCommand : public Command {
 public:
  explicit ConvertCommand(CLI::App& parent)
      : Command(parent.add_subcommand("convert", "Convert an event file: JSON Lines to event stream or back")) {
    CLI::App& app = App();
    app.footer(
        "IN's form is told by content; without --to, OUT gets the other form. - is standard input or output.\n"
        "Damaged events are reported and left out (exit status 1).\n"
        "IN may be gzip- or zstd-compressed (told by content); OUT ending in .gz or .zst is compressed so.");
    app.add_option("IN", fInput, "The event file to read")->type_name("FILE")->required();
    app.add_option("OUT", fOutput, "The event file to write")->type_name("FILE")->required();
    fToOption = app.add_option("--to", fTo, "Form of OUT: json (JSON Lines) or binary (event stream)")
                    ->check(CLI::IsMember({kJsonName, kBinaryName}));
    app.add_option("--compress", fCompress, "Compress OUT: gzip (level 1), zstd (level 3) or none (default: by name)")
        ->check(CLI::IsMember({"none", "gzip", "zstd"}));
  }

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
    reader->SetErrorHandler(
        [](const ReadError& damaged) { std::fprintf(stderr, "t3: %s\n", damaged.ToString().c_str()); });
    reader->SetWarningHandler(
        [](const ReadError& warning) { std::fprintf(stderr, "t3: %s\n", warning.ToString().c_str()); });
    EventFormat format =
        reader->Format() == EventFormat::kJsonLines ? EventFormat::kEventStream : EventFormat::kJsonLines;
    if (fToOption->count() > 0) format = FormatFromName(fTo);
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
    TEyeEvent event;
    int status = kExitOk;
    while (reader->Next(event)) {
      if (writer->Write(event)) continue;
      // The writer's message names the output and the event; the input's place follows.
      std::fprintf(stderr, "t3: %s (event %llu of %s)\n", writer->Error().c_str(),
                   static_cast<unsigned long long>(reader->Index()), fInput.c_str());
      if (writer->Failed()) return kExitFailure;
      status = WorseStatus(status, kExitSkipped);
    }
    if (reader->EventsSkipped() > 0) status = WorseStatus(status, kExitSkipped);
    if (!writer->Close()) {
      std::fprintf(stderr, "t3: %s: %s\n", fOutput.c_str(), writer->Error().c_str());
      return kExitFailure;
    }
    return status;
  }

 private:
  std::string fInput;
  std::string fOutput;
  std::string fTo;
  std::string fCompress;
  CLI::Option* fToOption = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeConvertCommand(CLI::App& parent) { return std::make_unique<ConvertCommand>(parent); }

}  // namespace eyet3::tool
