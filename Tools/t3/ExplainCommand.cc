/// @file ExplainCommand.cc
/// @brief `t3 explain`: finds one event, classifies it with a recorder listening, and tells its story.

#include "t3/ExplainCommand.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "Kestrel/ErrorLogger.h"
#include "t3/EventLookup.h"
#include "Run/ExitStatus.h"
#include "t3/ExplanationJson.h"
#include "Explain/ExplanationText.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/FdConfig.h"
#include "t3/IntegerRange.h"
#include "t3/ToolRecorder.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

// Run leads from the options to one printed explanation: FindEvent fetches the event, the shared
// classifier classifies it with a recorder attached, and the recorder's result is printed as text
// or JSON. Any failure to find the event or to write ends the run with kExitFailure.
class ExplainCommand : public Command {
 public:
  // The options are bound to members of this object, so it has to stay alive while the command
  // line is parsed.
  explicit ExplainCommand(CLI::App& parent)
      : Command(parent.add_subcommand("explain", "Tell why one event got its class, decision by decision")) {
    CLI::App& app = App();
    app.footer(
        "FILE: JSON Lines or event stream, told by content; - is standard input. Without FILE the event\n"
        "is taken from the built-in sample of `t3 classify` (for the eye of --eye).\n"
        "Prints one decision a line, with the numbers compared and their limits, in the order the\n"
        "classifier takes them, and last the class. --json prints the same as one JSON object\n"
        "(docs/explanation-json.md). What each class means, how it is spelt and which limit decides it:\n"
        "docs/classes.md; --settings prints the limits by name.\n"
        "Exit status: 0 explained, 1 explained but a damaged event was skipped on the way, 2 a usage\n"
        "error, no such event, a file that cannot be opened or a failed write.");
    app.add_option("FILE", fInput, "The event file (default: the built-in sample)")->type_name("FILE");
    // Held to the range of int32_t although the field has 64 bits: the lookup casts the event's
    // number to int32_t, so a larger one could not match.
    fEventOption = app.add_option("--event", fChoice.eventNo, "The first event with this event number")
                       ->type_name("N")
                       ->check(IntegerRangeOf<int32_t>());
    fIndexOption = app.add_option("--index", fChoice.index, "The event at this position in the file, from 0")
                       ->type_name("I")
                       ->check(IntegerRangeOf<uint64_t>());
    // With both given, byIndex would win in Run and the number would be silently ignored.
    fEventOption->excludes(fIndexOption);
    fIndexOption->excludes(fEventOption);
    CLI::Option* json = app.add_flag("--json", fJson, "Print one JSON object instead of lines of words");
    // Kept apart from --json because the settings come first on the same output, which would then
    // no longer be one JSON object.
    app.add_flag("--settings", fSettings,
                 "Print the classifier's settings (the eye's axes, every limit by name) before the explanation, "
                 "or alone without --event and --index")
        ->excludes(json);
    app.add_option("--eye", fEye, "The configured eye id, and the eye of the built-in sample (default 1)")
        ->type_name("N")
        ->check(CLI::Range(1, 5));
  }

  int Run() override {
    // The option counts decide, not the values: 0 is the default of both fields and also a valid
    // position.
    const bool chosen = fEventOption->count() > 0 || fIndexOption->count() > 0;
    if (!chosen && !fSettings) {
      std::fprintf(stderr, "t3 explain: give --event N or --index I (or --settings)\n");
      return kExitFailure;
    }
    fChoice.byIndex = fIndexOption->count() > 0;
    // Set before PrintSettings or the classification below asks for the classifier, so both come
    // after the choice of eye.
    Kestrel::FdConfig::GetInstance().SetEyeId(fEye);
    if (fSettings && !PrintSettings()) return kExitFailure;
    if (!chosen) return kExitOk;
    TEyeEvent event;
    ExplainedOrigin origin;
    const int status = FindEvent(fInput, fEye, fChoice, event, origin.file, origin.index);
    // kExitSkipped goes on from here: the event was found, and that status is returned after the
    // explanation is printed.
    if (status == kExitFailure) return status;

    // The classifier's own reports would mix with the story on standard output.
    std::ostringstream reports;
    Kestrel::ErrorLogger& logger = Kestrel::ErrorLogger::GetInstance();
    // The logger is a singleton and outlives this local buffer, so ResetStreams has to run before
    // the method returns. The text collected here is dropped.
    logger.SetStream(Kestrel::ErrorLogger::eInfo, reports);
    EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
    // The recorder must be listening before DoClassification, since its content is read right
    // after.
    const explain::ExplanationRecorder& recorder = ListenToClassifier(classifier);
    classifier.SetPrintLevel(0);
    classifier.DoClassification(&event);
    logger.ResetStreams();

    // The text form starts like "in.jsonl index 4, " and goes on with the story; the JSON form
    // carries the same origin in its fields.
    const std::string out = fJson ? ExplanationJson(recorder.Get(), origin) + "\n"
                                  : origin.file + " index " + std::to_string(origin.index) + ", " +
                                        explain::ExplanationText(recorder.Get());
    // The flush is part of the check: output is buffered, so a full disk may show up only there.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      std::perror("t3: standard output");
      return kExitFailure;
    }
    // The classifier prints its statistics when the program ends: to standard error, so that standard
    // output holds the explanation alone.
    std::fflush(stderr);
    // This redirects the descriptor under stdout, so text still in its buffer would go to standard
    // error too; the explanation had to be flushed before.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return status;
  }

 private:
  // Gathers the settings in memory and writes them in one piece; false, already reported, when the
  // write or the flush fails.
  bool PrintSettings() {
    // The classifier's first line, when it is made, is no part of the settings.
    std::ostringstream reports, settings;
    Kestrel::ErrorLogger& logger = Kestrel::ErrorLogger::GetInstance();
    logger.SetStream(Kestrel::ErrorLogger::eInfo, reports);
    EyeEventClassifier::GetInstance().ShowSettings(settings);
    logger.ResetStreams();
    const std::string text = settings.str();
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    std::perror("t3: standard output");
    return false;
  }

  std::string fInput;
  // The parser fills eventNo and index directly; byIndex is set in Run.
  EventChoice fChoice;
  bool fJson = false;
  bool fSettings = false;
  unsigned fEye = 1;
  // Both pointers are kept so that Run can ask, after parsing, whether the option was given.
  CLI::Option* fEventOption = nullptr;
  CLI::Option* fIndexOption = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeExplainCommand(CLI::App& parent) { return std::make_unique<ExplainCommand>(parent); }

}  // namespace eyet3::tool
