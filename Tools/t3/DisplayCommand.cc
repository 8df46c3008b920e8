/// @file DisplayCommand.cc
/// @brief `t3 display`: finds one event of a file (or of the built-in sample), classifies it and draws it.

#include "t3/DisplayCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Run/Classification.h"
#include "Kestrel/ErrorLogger.h"
#include "Display/EventDisplay.h"
#include "Display/EventPicture.h"
#include "EventIO/EventReader.h"
#include "Simulation/EventSimulator.h"
#include "Run/ExitStatus.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/FdConfig.h"
#include "t3/FileChecks.h"
#include "Display/TracePicture.h"
#include "t3/ToolRecorder.h"
#include "t3/IntegerRange.h"
#include "t3/Signals.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

// Picks one event, read from a file or generated from the built-in sample, runs the classifier on
// it and writes the result as SVG. The constructor binds the options to the fields; Run() checks
// them, lets FindInSample() or FindInFile() fill the event, then classifies, renders and writes.
// The picture is built from the state the classifier holds after that event, so classification has
// to come first. Standard output may carry the SVG itself, which is why messages go to standard
// error, the classifier's info reports are captured, and standard output is silenced only after
// the last write.
class DisplayCommand : public Command {
 public:
  explicit DisplayCommand(CLI::App& parent)
      : Command(parent.add_subcommand("display", "Draw one classified event as an SVG picture")) {
    CLI::App& app = App();
    app.footer(
        "FILE: JSON Lines or event stream, told by content; - is standard input. Without FILE the event\n"
        "is taken from the built-in sample of `t3 classify` (for the eye of --eye).\n"
        "The picture (1200 x 700): the eye's cameras on the sky, azimuth growing to the left as the eye\n"
        "sees it; triggered pixels outlined, selected pixels coloured by trigger time, pixels removed by\n"
        "the fits crossed out, the fitted track in red; below, trigger time against elevation; under\n"
        "the picture, the steps that decided the class (the picture grows by their lines).\n"
        "--traces adds one panel per pixel: the whole trace, the pedestal bins (blue) and level, the\n"
        "search window (yellow), the window's means above the pedestal that make the integral (orange),\n"
        "the found pulse's three bins and peak (red).\n"
        "Exit status: 0 drawn, 1 drawn but a damaged event was skipped on the way, 2 a usage error,\n"
        "no such event, a file that cannot be opened or a failed write.");
    app.add_option("FILE", fInput, "The event file (default: the built-in sample)")->type_name("FILE");
    // The pointers to both options are kept because a value alone cannot tell whether the option
    // was given: 0 is a legal index as well as the default. Run() and Matches() ask count()
    // instead.
    fEventOption = app.add_option("--event", fEventNo, "The first event with this event number")
                       ->type_name("N")
                       ->check(IntegerRangeOf<int32_t>());
    fIndexOption = app.add_option("--index", fIndex, "The event at this position in the file, from 0")
                       ->type_name("I")
                       ->check(IntegerRangeOf<uint64_t>());
    // Giving both selectors is a usage error caught while parsing; giving neither passes the
    // parser and is refused at the start of Run().
    fEventOption->excludes(fIndexOption);
    fIndexOption->excludes(fEventOption);
    app.add_option("-o,--output", fOutput, "Write the SVG to this file (default, or -: standard output)")
        ->type_name("OUT.svg");
    app.add_flag("--traces", fTraces,
                 "Also draw, below, the FADC traces of the first " + std::to_string(kMaxTraces) + " selected pixels");
    app.add_option("--eye", fEye, "The configured eye id, and the eye of the built-in sample (default 1)")
        ->type_name("N")
        ->check(CLI::Range(1, 5));
  }

  int Run() override {
    if (fEventOption->count() == 0 && fIndexOption->count() == 0) {
      std::fprintf(stderr, "t3 display: give --event N or --index I\n");
      return kExitFailure;
    }
    std::string error;
    // From here on an empty name is the single sign for standard output, so the later tests need
    // not know about "-".
    if (fOutput == "-") fOutput.clear();
    if (!fOutput.empty()) {
      // The output is checked before any event is read, so a bad path fails early and an output
      // that clashes with the input is refused before Write() truncates it. The built-in sample
      // has no input file to compare with. CanWrite() runs only when there is no clash, so error
      // is filled exactly when clash is empty.
      const std::string clash =
          CheckOutputsApart(fInput.empty() ? std::vector<std::string>{} : std::vector<std::string>{fInput}, {fOutput});
      if (!clash.empty() || !CanWrite(fOutput, error)) {
        std::fprintf(stderr, "t3: %s\n", clash.empty() ? error.c_str() : clash.c_str());
        return kExitFailure;
      }
    }
    // The eye id is set before the sample is generated and before the classifier is fetched, so
    // both run with the eye of --eye.
    Kestrel::FdConfig::GetInstance().SetEyeId(fEye);

    TEyeEvent event;
    std::string origin;
    int status = fInput.empty() ? FindInSample(event, origin) : FindInFile(event, origin);
    // A skipped damaged event (kExitSkipped) is below kExitFailure, so the picture is still drawn
    // and the status is returned at the end. A missing event or an interruption stops here, after
    // the finder has printed its message.
    if (status >= kExitFailure) return status;

    // The classifier's reports and its geometry lines would mix with an SVG on standard output.
    std::ostringstream reports;
    Kestrel::ErrorLogger& logger = Kestrel::ErrorLogger::GetInstance();
    // The logger now writes to a local stream, so ResetStreams() has to be called before this
    // function returns and reports is destroyed.
    logger.SetStream(Kestrel::ErrorLogger::eInfo, reports);
    EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
    classifier.SetPrintLevel(0);
    ListenToClassifier(classifier);  // the picture shows the steps that decided the class
    classifier.DoClassification(&event);
    const display::EventPicture picture = display::EventPicture::Make(event, classifier);
    logger.ResetStreams();
    std::string svg = display::RenderEventSvg(picture);
    // The trace panels are rendered as an SVG of their own and stacked under the event picture.
    // Both heights are computed from the content, since the picture grows with its decision steps
    // and the panels with the number of traces.
    if (fTraces) {
      const display::TracePicture traces = display::TracePicture::Make(event, classifier, kMaxTraces);
      svg = display::StackSvg(svg, display::EventDisplayLayout::Height(picture), display::RenderTracesSvg(traces),
                              display::TraceLayout::Height(traces), display::EventDisplayLayout::kWidth);
    }

    if (!Write(svg)) return kExitFailure;
    // The summary line is printed only when the SVG went to a file; on standard output it would
    // follow the picture and spoil it.
    if (!fOutput.empty())
      std::printf("%s: event %u, %s, %d pixels selected: %s\n", origin.c_str(), picture.eventNo,
                  picture.className.c_str(), picture.nSelected, fOutput.c_str());
    // This has to stay after the SVG and the summary line, because anything printed to standard
    // output afterwards is lost.
    QuietStatistics();
    return status;
  }

 private:
  bool Matches(const TEyeEvent& event, uint64_t index) const {
    // A given --index decides alone. Otherwise the header's number is compared as a signed 32-bit
    // value, the range --event accepts, so a stored 4294967295 matches --event -1.
    if (fIndexOption->count() > 0) return index == fIndex;
    return static_cast<int32_t>(event.GetEventHeader()->GetEventNo()) == fEventNo;
  }

  std::string What() const {
    return fIndexOption->count() > 0 ? "no event at position " + std::to_string(fIndex)
                                     : "no event with number " + std::to_string(fEventNo);
  }

  int FindInSample(TEyeEvent& event, std::string& origin) {
    SimOptions options;
    options.seed = kSampleSeed;
    options.eye = fEye;
    EventSimulator simulator(options);
    const uint64_t n = EventSimulator::kDefaultSampleSize;
    // Event i of the sample has event number i + 1.
    const bool byIndex = fIndexOption->count() > 0;
    // Number 1 maps to index 0. Numbers below 1 have no place in the sample and map to n, which
    // fails the range test below and leads to the "no event" message.
    const uint64_t index = byIndex ? fIndex : (fEventNo >= 1 ? static_cast<uint64_t>(fEventNo - 1) : n);
    if (index < n) {
      simulator.Generate(index, event);
      if (Matches(event, index)) return Found(origin, kSampleName, index);
    }
    std::fprintf(stderr, "t3: %s: %s (it has %llu events)\n", kSampleName, What().c_str(),
                 static_cast<unsigned long long>(n));
    return kExitFailure;
  }

  int FindInFile(TEyeEvent& event, std::string& origin) {
    std::string error;
    std::unique_ptr<EventReader> reader = EventReader::Open(fInput, error);
    if (!reader) {
      // The file name is put in front only when the reader's message does not already contain it,
      // so it is not printed twice.
      std::fprintf(stderr, "t3: %s\n",
                   error.find(fInput) == std::string::npos ? (fInput + ": " + error).c_str() : error.c_str());
      return kExitFailure;
    }
    reader->SetErrorHandler(
        [](const ReadError& damaged) { std::fprintf(stderr, "t3: %s\n", damaged.ToString().c_str()); });
    CatchInterrupts();
    while (!Interrupted() && reader->Next(event)) {
      if (Matches(event, reader->Index())) {
        Found(origin, fInput, reader->Index());
        // The event was found, but damaged ones before it still turn the status into kExitSkipped;
        // that is why the result of Found() is not used here.
        return reader->EventsSkipped() > 0 ? kExitSkipped : kExitOk;
      }
      // Once the reader is past the wanted position the event cannot come any more. With --index
      // 5, a step from 4 to 6 ends the search instead of reading to the end of the file.
      if (fIndexOption->count() > 0 && reader->Index() > fIndex) break;
    }
    // The loop also ends on a signal, so this test comes before the "no event" message, which
    // would otherwise claim a search that was not completed.
    if (Interrupted()) {
      std::fprintf(stderr, "t3: interrupted (%s)\n", InterruptName());
      return InterruptedStatus();
    }
    std::fprintf(stderr, "t3: %s: %s\n", fInput.c_str(), What().c_str());
    return kExitFailure;
  }

  static int Found(std::string& origin, const std::string& file, uint64_t index) {
    origin = file + " index " + std::to_string(index);
    return kExitOk;
  }

  bool Write(const std::string& svg) {
    if (!fOutput.empty()) {
      std::ofstream out(fOutput, std::ios::binary | std::ios::trunc);
      out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
      // Closing before the test makes the stream flush, so a disk that fills up on the last
      // buffered bytes is reported too.
      out.close();
      if (!out) {
        std::fprintf(stderr, "t3: cannot write %s\n", fOutput.c_str());
        return false;
      }
      return true;
    }
    // The flush is part of the test because fwrite() may only have filled the buffer.
    if (std::fwrite(svg.data(), 1, svg.size(), stdout) != svg.size() || std::fflush(stdout) != 0) {
      std::perror("t3: standard output");
      return false;
    }
    return true;
  }

  // Limits the panels in Run() and is also printed in the help text of --traces, so the two stay
  // in step.
  static constexpr std::size_t kMaxTraces = 16;
  // The classifier prints its statistics table on standard output when the program ends; for one picture it
  // says nothing worth reading, and on standard output it would follow the SVG.
  static void QuietStatistics() {
    // Bytes still in the buffer would go to /dev/null after dup2(), so they are pushed out first.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, STDOUT_FILENO);
    close(null);
  }

  // Empty means the built-in sample.
  std::string fInput;
  std::string fOutput;
  bool fTraces = false;
  int64_t fEventNo = 0;
  uint64_t fIndex = 0;
  unsigned fEye = 1;
  CLI::Option* fEventOption = nullptr;
  CLI::Option* fIndexOption = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeDisplayCommand(CLI::App& parent) { return std::make_unique<DisplayCommand>(parent); }

}  // namespace eyet3::tool
