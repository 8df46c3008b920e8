#include "ClassifyCommand.h"

#include <cstdio>

#include "Classification.h"
#include "ConfusionTable.h"
#include "ErrorLogger.h"
#include "ExitStatus.h"
#include "EyeEventClassifier.h"
#include "FdConfig.h"
#include "FileChecks.h"
#include "ResultTables.h"
#include "Signals.h"
#include "StandardOutput.h"

namespace eyet3::tool {

ClassifyCommand::ClassifyCommand(CLI::App& parent)
    : Command(parent.add_subcommand("classify", "Classify every event of the files (or of the built-in sample)")) {
  CLI::App& app = App();
  app.footer(
      "FILE: JSON Lines or event stream, told by content; - is standard input.\n"
      "Without FILE the built-in sample is classified: 2000 simulated events of the default mix,\n"
      "the events `t3 simulate -n 2000 --seed 1` writes (for the eye of --eye).\n"
      "Exit status: 0 all went well, 1 a damaged event was skipped, 2 a usage error, a file that\n"
      "cannot be opened or a failed write.");
  app.add_option("FILE", fFiles, "Event files, classified in order")->type_name("FILE");
  fPrintLevelOption =
      app.add_option("--print-level", fPrintLevel, "Detail of the per-event report on standard output (default 2)")
          ->type_name("N");
  app.add_option("--log", fLogFile, "Also write the reports and the statistics to this log file")->type_name("FILE");
  fLogLevelOption = app.add_option("--log-level", fLogLevel, "Detail of the reports in the log file (default 1)")
                        ->type_name("N")
                        ->needs("--log");
  app.add_flag("--severity", fSeverity, "Start log and report lines with their severity tag");
  app.add_flag("--gps-time", fGPSTime, "Start log and report lines with the GPS time");
  app.add_option("--eye", fEye, "The configured eye id, 1 to 5 (default 1)")->type_name("N")->check(CLI::Range(1, 5));
  app.add_flag("--show-settings", fShowSettings, "Show the classifier's settings before the first event");
  app.add_flag("--show-pixels", fShowPixels, "List the selected pixels after each event");
  app.add_flag("--quiet", fQuiet, "No per-event report (print level 0)")->excludes(fPrintLevelOption);
  app.add_option("--csv", fEventCsv, "Write one row per event to this CSV file")->type_name("FILE");
  app.add_option("--pixels-csv", fPixelCsv, "Write one row per selected pixel to this CSV file")->type_name("FILE");
}

int ClassifyCommand::Run() {
  // From the first line on, a closed standard output is a failed write to report, not a silent death.
  IgnoreBrokenPipes();
  // Every output is checked before the first event, so that a bad path costs no classification.
  std::vector<std::string> outputs;
  for (const std::string* path : {&fLogFile, &fEventCsv, &fPixelCsv}) {
    if (!path->empty()) outputs.push_back(*path);
  }
  const std::string clash = CheckOutputsApart(fFiles, outputs);
  if (!clash.empty()) {
    std::fprintf(stderr, "t3: %s\n", clash.c_str());
    return kExitFailure;
  }
  std::string error;
  // The classifier says nothing when its log file cannot be opened; the tool does.
  if (!fLogFile.empty() && !CanWrite(fLogFile, error)) {
    std::fprintf(stderr, "t3: --log: %s\n", error.c_str());
    return kExitFailure;
  }
  EventTable eventTable;
  PixelTable pixelTable;
  ConfusionTable confusion;
  std::vector<ClassifyObserver*> observers;
  if (!fEventCsv.empty()) {
    if (!eventTable.Open(fEventCsv, kEventTableHeader, error)) {
      std::fprintf(stderr, "t3: --csv: %s\n", error.c_str());
      return kExitFailure;
    }
    observers.push_back(&eventTable);
  }
  if (!fPixelCsv.empty()) {
    if (!pixelTable.Open(fPixelCsv, kPixelTableHeader, error)) {
      std::fprintf(stderr, "t3: --pixels-csv: %s\n", error.c_str());
      return kExitFailure;
    }
    observers.push_back(&pixelTable);
  }
  observers.push_back(&confusion);
  std::vector<std::unique_ptr<ClassifyObserver>> extras;
  for (const ObserverMaker& make : fMakers) {
    std::unique_ptr<ClassifyObserver> observer = make(error);
    if (!error.empty()) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    if (observer) {
      observers.push_back(observer.get());
      extras.push_back(std::move(observer));
    }
  }

  // The logger's options and the eye id are set first: the classifier's first line already follows them.
  Kestrel::ErrorLogger& logger = Kestrel::ErrorLogger::GetInstance();
  if (fSeverity) logger.SetOption(Kestrel::ErrorLogger::eShowSeverity);
  if (fGPSTime) logger.SetOption(Kestrel::ErrorLogger::eShowGPSTime);
  Kestrel::FdConfig::GetInstance().SetEyeId(fEye);

  EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
  if (!StandardOutputWorks(error)) {  // its first line could not be written
    std::fprintf(stderr, "t3: %s\n", error.c_str());
    return kExitFailure;
  }
  classifier.SetPrintLevel(fQuiet ? 0 : fPrintLevel);
  if (!fLogFile.empty()) {
    classifier.OpenLogfile(fLogFile.c_str());
    // The log level only holds once the file is open.
    if (fLogLevelOption->count() > 0) classifier.SetLogLevel(fLogLevel);
  }
  if (fShowSettings) classifier.ShowSettings(logger.GetStream(Kestrel::ErrorLogger::eInfo));

  for (ClassifyObserver* observer : observers) observer->OnStart(classifier);
  CatchInterrupts();
  ClassifyInputs inputs;
  inputs.fFiles = fFiles;
  inputs.fSampleEye = fEye;
  inputs.fShowPixels = fShowPixels;
  return RunClassification(inputs, classifier, observers);
}

}  // namespace eyet3::tool
