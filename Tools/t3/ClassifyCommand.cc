/*
 * Implements the classify command: it declares the options, checks them and all outputs before any
 * event is read, runs the classification and records its result. Run fixes the order: CheckInputs,
 * ParseSelection, OpenOutputs, SetUpClassifier, DescribeRun, ClassifyRun, then the log's commit
 * and Conclude. The option members filled by the parser are shared by these steps, and for a shard
 * PrepareShard overwrites the table and log paths, so that later steps treat them like paths given
 * by the user. Held owns the log, tables, observers, follower, summary and shard record, while
 * RunDescription carries mostly pointers into it for the run. Each check prints its own message
 * and returns false or null, which Run turns into the failure status.
 */
#include "t3/ClassifyCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Run/Classification.h"
#include "Run/ConfusionTable.h"
#include "t3/DataOnStandardOutput.h"
#include "t3/EfficiencyOption.h"
#include "Kestrel/ErrorLogger.h"
#include "EventIO/CompressedFrames.h"
#include "EventIO/EventReader.h"
#include "Run/ExitStatus.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/FdConfig.h"
#include "t3/FileChecks.h"
#include "t3/IntegerRange.h"
#include "Run/OutputFile.h"
#include "Run/PieceReader.h"
#include "Run/ProgramFacts.h"
#include "Run/ClassifyRun.h"
#include "Run/ParallelClassification.h"
#include "Run/ResultTables.h"
#include "t3/ShardReport.h"
#include "t3/SignalledRun.h"
#include "Run/ShardSplit.h"
#include "t3/Signals.h"
#include "Run/StandardOutput.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

// Options are registered in an order that matters: needs() and excludes() by name find only
// options that were added before, and the text of --jobs is built from a value computed just above
// it.
ClassifyCommand::ClassifyCommand(CLI::App& parent)
    : Command(parent.add_subcommand("classify", "Classify every event of the files (or of the built-in sample)")) {
  CLI::App& app = App();
  app.footer(
      "FILE: JSON Lines or event stream, told by content; - is standard input.\n"
      "Without FILE the built-in sample is classified: 2000 simulated events of the default mix,\n"
      "the events `t3 simulate -n 2000 --seed 1` writes (for the eye of --eye).\n"
      "--jobs N: the events are classified by N worker processes, each with its own classifier; every\n"
      "output is the same as with -j 1, which runs everything in this one process. A shard (--shard) cuts its\n"
      "pieces into parts for its workers. Standard input or a pipe with a selection by position (--select\n"
      "index=) is read by one process.\n"
      "One of --csv, --pixels-csv, --report may be -: standard output; the reports then go to standard error.\n"
      "Units of the tables: sdp_theta, sdp_phi, sdp_phi_ground, azimuth_at_ground radians (azimuth_at_ground\n"
      "is not wrapped into (-pi, pi]); azimuth0 and the pixels' azimuth, elevation degrees, azimuth_slope\n"
      "degrees per degree; time_at_ground, time0, t1, tpulse nanoseconds on the time stamp's scale, time_slope\n"
      "ns per degree; total_signal, integral, peak FADC counts. Marks: tpulse -1 with integral, peak and\n"
      "sign_ov_sigm 0 is a pixel without a pulse; an event without a plane has 0 in its plane columns.\n"
      "The pixels' pixel column is the position in the event's pixel list (from 0), not the detector's\n"
      "pixel number. Classes, their spellings (for --select class=) and their limits: docs/classes.md.\n"
      "Exit status: 0 all went well, 1 a damaged event was skipped, 2 a usage error, a file that\n"
      "cannot be opened, a failed write or a worker process that died; 128 + signal when interrupted\n"
      "(Ctrl-C, SIGTERM, SIGHUP).");
  app.add_option("FILE", fFiles, "Event files, classified in order")->type_name("FILE");
  fPrintLevelOption =
      app.add_option("--print-level", fPrintLevel, "Detail of the per-event report on standard output (default 2)")
          ->type_name("N")
          ->check(IntegerRangeOf<unsigned>());
  app.add_option("--log", fLogFile, "Also write the reports and the statistics to this log file")->type_name("FILE");
  // The option itself is kept, not only its value, because CheckInputs, DescribeRun and
  // ResultOptions ask whether it was given. A level equal to the default must still count as
  // given.
  fLogLevelOption = app.add_option("--log-level", fLogLevel,
                                   "Detail of the reports in the log file (default 1; needs --log or --shard)")
                        ->type_name("N")
                        ->check(IntegerRangeOf<unsigned>());
  app.add_flag("--severity", fSeverity, "Start log and report lines with their severity tag");
  app.add_flag("--gps-time", fGPSTime, "Start log and report lines with the GPS time");
  app.add_option("--eye", fEye,
                 "The configured eye id, 1 to 5 (default 1); a file's events of another eye are warned of")
      ->type_name("N")
      ->check(CLI::Range(1, 5));
  app.add_flag("--show-settings", fShowSettings, "Show the classifier's settings before the first event");
  app.add_flag("--show-pixels", fShowPixels, "List the selected pixels after each event");
  // Excluding --print-level leaves no conflict to settle later: wherever the level is used, quiet
  // simply means 0.
  app.add_flag("--quiet", fQuiet, "No per-event report (print level 0)")->excludes(fPrintLevelOption);
  app.add_option("--csv", fEventCsv, "Write one row per event to this CSV file")->type_name("FILE");
  app.add_option("--pixels-csv", fPixelCsv, "Write one row per selected pixel to this CSV file")->type_name("FILE");
  app.add_option("--summary", fSummaryFile, "Write the run's summary with its provenance to this JSON file")
      ->type_name("FILE.json");
  CLI::Option* shard =
      app.add_option("--shard", fShardText, "Classify only share K of N of the inputs (K from 0), for t3 merge")
          ->type_name("K/N");
  app.add_option("--shard-dir", fShardDir, "Where the shard writes its tables, reports, log and record")
      ->type_name("DIR")
      ->needs(shard);
  // Together with the needs(shard) above, neither --shard nor --shard-dir is accepted without the
  // other.
  shard->needs("--shard-dir");
  // PrepareShard sets these three paths itself, to files in the shard's folder, so a path from the
  // user would be silently overwritten.
  for (const char* name : {"--csv", "--pixels-csv", "--log"}) shard->excludes(name);
  // Set before the option is added, for two reasons: the help text shows this number, and it stays
  // in force as the default when -j is not given.
  fJobs = AvailableCores();
  app.add_option("-j,--jobs", fJobs,
                 "Worker processes (default: the cores this process may use, here " + std::to_string(fJobs) + ")")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  // Bytes of input per part handed to a worker; for tests that need many parts of a small file.
  app.add_option("--part-size", fPartBytes)->type_name("BYTES")->group("");
  // Each --select takes one value, so a FILE after it is not swallowed as another selection;
  // TakeAll keeps the values of repeated options instead of rejecting the repeat.
  app.add_option("--select", fSelect,
                 "Only these events: index=A-B,C (positions in each file), event=N,M-K (event numbers), "
                 "class=NAME,CODE (their class); given again, all must hold")
      ->type_name("WHAT=LIST")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->excludes(shard);  // a shard's rows must be those one whole run gives
  CLI::Option* follow =
      app.add_flag("--follow", fFollow,
                   "Classify the events as they are appended to the files (FILE... or one folder DIR, whose run "
                   "files are taken in name order as they appear), until an interrupt or --follow-idle")
          ->excludes(shard);
  // The value must be above 0, so an idle limit of 0 cannot be asked for; without the option the
  // member's initial value reaches the follower.
  app.add_option("--follow-idle", fFollowIdle, "With --follow: end after this long without a new event")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber)
      ->needs(follow);
  // Look for changes every MS milliseconds instead of being told of them; for tests of the fallback.
  app.add_option("--follow-poll", fFollowPollMs)->type_name("MS")->group("")->needs(follow);
  fLive.AddTo(app);
}

namespace {

/// Gives the log its name once it was closed whole; after a failed write (reported where it was found) leaves
/// the name as it was. Returns the run's status, worsened by a failed rename.
int CommitLog(OutputFile& log, bool failed, int status) {
  // The failed flag is tested first because a log with a failed write must not replace a good file
  // of that name. Neither path improves the status: it comes back as it was, or worsened by the
  // failed rename.
  std::string error;
  if (failed) {
    log.Abandon();
    return status;
  }
  if (log.Commit(error)) return status;
  std::fprintf(stderr, "t3: --log: %s\n", error.c_str());
  return WorseStatus(status, kExitFailure);
}

}  // namespace

// The steps depend on each other. CheckInputs may fill in the shard's paths and settles the follow
// mode, OpenOutputs opens what those paths name, and DescribeRun reads the opened log's temporary
// path. The conditions are joined with ||, so the first failing step ends the run and the later
// ones do not happen.
int ClassifyCommand::Run() {
  // From the first line on, a closed standard output is a failed write to report, not a silent death.
  IgnoreBrokenPipes();
  // Must outlive the run: RunDescription stores raw pointers to the tables, observers, follower
  // and summary held here. Being declared before run, it is also destroyed after it.
  Held held;
  held.fSummary.fStartTime = UtcNow();
  RunDescription run;
  // Every option and output is checked before the first event, so that a bad path costs no classification.
  if (!CheckInputs(held) || !ParseSelection(run.fInputs.fSelection) || !OpenOutputs(held, run)) return kExitFailure;
  EyeEventClassifier* classifier = SetUpClassifier(run);
  if (!classifier) return kExitFailure;
  DescribeRun(held, run);
  CatchInterrupts();
  SignalledRun control;
  const RunOutcome outcome = ClassifyRun(run, *classifier, control);
  // The log is committed while the arguments are built, so before Conclude starts. A failed rename
  // is therefore already part of the status that goes into the summary and the shard record.
  return Conclude(held,
                  {CommitLog(*held.fLog, outcome.fLogFailed, outcome.fStatus), outcome.fStatistics, outcome.fJobs});
}

// Checks everything that can be judged without opening an output. The order matters: PrepareShard
// has to run before the outputs are collected, or the shard's own files would miss the clash
// check, and PrepareFollow comes last because it needs the collected list.
bool ClassifyCommand::CheckInputs(Held& held) {
  // A shard passes without --log because PrepareShard gives it a log file, which happens only
  // further down.
  if (fLogLevelOption->count() > 0 && fLogFile.empty() && fShardText.empty()) {
    std::fprintf(stderr, "t3: --log-level needs --log (or --shard)\n");
    return false;
  }
  struct stat given {};
  // Folder mode needs exactly one argument that is a folder. A folder among several arguments
  // leaves this false, and PrepareFollow then refuses it.
  fFollowFolder = fFollow && fFiles.size() == 1 && ::stat(fFiles[0].c_str(), &given) == 0 && S_ISDIR(given.st_mode);
  for (const std::string& path : fFiles) {
    if (fFollowFolder) break;  // the run files are listed as they are read
    SummaryInput input;
    input.fPath = path;
    struct stat st {};
    // Size and modification time are recorded for regular files only. Standard input, pipes and
    // files that cannot be examined are still listed, by path alone; a missing file is not an
    // error at this point.
    if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      input.fSize = static_cast<uint64_t>(st.st_size);
      // Seconds and nanoseconds are joined into one count: 5 s and 20 ns become 5000000020. The
      // cast to 64 bits comes before the multiplication so that the product is not formed in a
      // narrower type.
      input.fModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    held.fSummary.fInputs.push_back(input);
  }
  if (!fShardText.empty() && !PrepareShard(held.fShard)) return false;
  // Every output of the run, those added by other parts of the tool too, so that a clash is found before any
  // file is made; the message names the option.
  std::vector<std::string> outputs, names;
  // Adds to both lists or to neither, so that names[i] is the option of outputs[i];
  // CheckOutputsApart relies on that to name the option in its message.
  const auto add = [&outputs, &names](const std::string& path, const char* name) {
    if (path.empty()) return;
    outputs.push_back(path);
    names.emplace_back(name);
  };
  add(fLogFile, "--log");
  add(fEventCsv, "--csv");
  add(fPixelCsv, "--pixels-csv");
  add(fSummaryFile, "--summary");
  // These options are not declared in this class. The lookup that does not throw gives null for
  // one that is not registered, and such an option is passed over.
  for (const char* name : {"--report", "--explain", "--efficiency", "--live-report"})
    if (const CLI::Option* option = App().get_option_no_throw(name); option && option->count() > 0)
      add(option->as<std::string>(), name);
  const std::string clash = CheckOutputsApart(fFiles, outputs, names);
  if (!clash.empty()) {
    std::fprintf(stderr, "t3: %s\n", clash.c_str());
    return false;
  }
  // A file given more than once is only warned of; the run goes on and its events count each time.
  const std::vector<std::size_t> repeated = EarlierSameNames(fFiles);
  for (std::size_t i = 0; i < fFiles.size(); ++i)
    for (std::size_t k = 0; k < repeated[i]; ++k)
      std::fprintf(stderr, "t3: warning: %s is given twice; its events are classified twice\n", fFiles[i].c_str());
  return !fFollow || PrepareFollow(outputs, held.fFollower);
}

// All specifications go into the one selection, and the first that is refused ends the parsing.
// Without --select the selection stays as it was constructed.
bool ClassifyCommand::ParseSelection(EventSelection& selection) const {
  std::string error;
  for (const std::string& spec : fSelect) {
    if (!selection.Add(spec, error)) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

// Opens the outputs in Held and enters in the run those that were asked for; a table without a
// path is not entered. Outputs opened before a failure remain owned by Held, which is destroyed
// when Run returns.
bool ClassifyCommand::OpenOutputs(Held& held, RunDescription& run) {
  std::string error;
  // "-" is standard output for one output; the reports and summaries then go to standard error.
  const std::string onStdout =
      OutputOnStandardOutput(App(), {"--log", "--csv", "--pixels-csv", "--report", "--explain"}, {"--log"}, error);
  // An empty result means that no output uses standard output, which is no error, so failure has
  // to be read from the message.
  if (!error.empty()) {
    std::fprintf(stderr, "t3: %s\n", error.c_str());
    return false;
  }
  // Has to come before the tables are opened, as a table given as - writes to
  // DataOutputDescriptor().
  if (!onStdout.empty()) ClaimStandardOutput();
  // Constructed even when the path is empty, because Run dereferences it for CommitLog whether or
  // not --log was given.
  held.fLog.emplace(fLogFile);
  // The classifier says nothing when its log file cannot be opened; the tool does.
  // The log is written under a temporary name too, and named when the classifier has closed it whole.
  if (!fLogFile.empty() && !(CanWrite(fLogFile, error) && held.fLog->Begin(error))) {
    std::fprintf(stderr, "t3: --log: %s\n", error.c_str());
    return false;
  }
  // Only tested here; the file itself is written in Conclude, after the last event. The test
  // spares the user a whole run whose summary has nowhere to go.
  if (!fSummaryFile.empty() && !CanWrite(fSummaryFile, error)) {
    std::fprintf(stderr, "t3: --summary: %s\n", error.c_str());
    return false;
  }
  if (!fEventCsv.empty()) {
    if (!(fEventCsv == "-" ? held.fEvents.OpenDescriptor(DataOutputDescriptor(), kEventTableHeader, error)
                           : held.fEvents.Open(fEventCsv, kEventTableHeader, error))) {
      std::fprintf(stderr, "t3: --csv: %s\n", error.c_str());
      return false;
    }
    run.fEvents = &held.fEvents;
  }
  if (!fPixelCsv.empty()) {
    if (!(fPixelCsv == "-" ? held.fPixels.OpenDescriptor(DataOutputDescriptor(), kPixelTableHeader, error)
                           : held.fPixels.Open(fPixelCsv, kPixelTableHeader, error))) {
      std::fprintf(stderr, "t3: --pixels-csv: %s\n", error.c_str());
      return false;
    }
    run.fPixels = &held.fPixels;
  }
  run.fConfusion = &held.fConfusion;
  for (const ObserverMaker& make : fMakers) {
    // A maker has three results: a message means failure, an observer joins the run, and null
    // without a message means that its output was not asked for. The message is therefore tested
    // before the pointer.
    std::unique_ptr<ClassifyObserver> observer = make(error);
    if (!error.empty()) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return false;
    }
    if (observer) {
      // The run gets the raw pointer before ownership moves to Held. Moving the unique_ptr leaves
      // the observer at its address, so the pointer stays good.
      run.fWriters.push_back(observer.get());
      held.fWriters.push_back(std::move(observer));
    }
  }
  // Watched as it goes: the monitor counts every event, in this one process (it does not split over workers).
  if (fLive.Wanted(fFollow)) {
    held.fLive = fLive.Start(error);
    if (!held.fLive) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return false;
    }
    run.fWriters.push_back(held.fLive.get());
  }
  return true;
}

// Configures process-wide singletons, so the settings hold for everything in this process that
// uses them. Null means that standard output has already failed; the pointer returned is not owned
// by the caller.
EyeEventClassifier* ClassifyCommand::SetUpClassifier(RunDescription& run) const {
  // The logger's options and the eye id are set first: the classifier's first line already follows them.
  Kestrel::ErrorLogger& logger = Kestrel::ErrorLogger::GetInstance();
  if (fSeverity) logger.SetOption(Kestrel::ErrorLogger::eShowSeverity);
  if (fGPSTime) logger.SetOption(Kestrel::ErrorLogger::eShowGPSTime);
  Kestrel::FdConfig::GetInstance().SetEyeId(fEye);
  EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
  std::string error;
  // GetInstance may already have printed, so a closed standard output shows up here, before the
  // first event is read.
  if (!StandardOutputWorks(error)) {  // its first line could not be written
    std::fprintf(stderr, "t3: %s\n", error.c_str());
    return nullptr;
  }
  classifier.SetPrintLevel(fQuiet ? 0 : fPrintLevel);
  if (fShowSettings) run.fSettings = &logger.GetStream(Kestrel::ErrorLogger::eInfo);
  return &classifier;
}

// Copies the parsed options into the run. It needs OpenOutputs to have succeeded, as it asks the
// log for its temporary path and links the follower and the live monitor, which stay null when not
// in use.
void ClassifyCommand::DescribeRun(Held& held, RunDescription& run) {
  run.fJobs = fJobs;
  run.fPartBytes = fPartBytes;
  // Two names for one log: fLogPath is the file written during the run, fLogName the one the user
  // knows, which the file takes on commit.
  run.fLogPath = fLogFile.empty() ? std::string() : held.fLog->WritePath();
  run.fLogName = fLogFile;
  // Passed beside the level so that an explicit --log-level 1 can be told from the default of 1.
  run.fLogLevelSet = fLogLevelOption->count() > 0;
  run.fLogLevel = fLogLevel;
  ClassifyInputs& inputs = run.fInputs;
  inputs.fFiles = fFiles;
  inputs.fSampleEye = fEye;
  inputs.fEyeGiven = App().get_option("--eye")->count() > 0;
  inputs.fShowPixels = fShowPixels;
  inputs.fFollower = held.fFollower.get();
  inputs.fWatcher = held.fLive.get();
  // A shard needs the summary even without --summary, because Conclude stores a copy of it in the
  // shard record.
  if (!fShardText.empty() || !fSummaryFile.empty()) inputs.fSummary = &held.fSummary;
  if (!fShardText.empty()) {
    held.fShard.fEyeGiven = inputs.fEyeGiven;
    inputs.fShard = &held.fShard;
    inputs.fReportsPath = fShardDir + "/" + kShardReportsFile;
    inputs.fWarningsPath = fShardDir + "/" + kShardWarningsFile;
    inputs.fEventTable = &held.fEvents;
    inputs.fPixelTable = &held.fPixels;
  }
}

// Writes the summary and, for a shard, its record, and picks the exit status. A plain run without
// --summary has nothing to record and returns its status at once. The summary file comes before
// the shard record so that a failure to write it can still be noted in the record.
int ClassifyCommand::Conclude(Held& held, const RunOutcome& outcome) const {
  const bool sharded = !fShardText.empty();
  if (!sharded && fSummaryFile.empty()) return outcome.fStatus;
  RunSummary& summary = held.fSummary;
  ShardRecord& shard = held.fShard;
  summary.fProgram = ThisProgram();
  summary.fCommandLine = CommandLine();
  summary.fOptions = ResultOptions();
  summary.fHost = HostName();
  summary.fShard = fShardText;
  // The shard is passed as null for a plain run. For a shard, its outcome is read below, after
  // this call.
  CompleteSummary(summary, sharded ? &shard : nullptr, outcome);
  // Adds the truth table collected during the run, one count for each pair of true kind and
  // assigned class, before the summary is written or copied.
  for (const display::TruthConfusion::Kind* kind : held.fConfusion.Confusion().Rows())
    for (const auto& [eventClass, n] : kind->fByClass) summary.CountTruth(kind->fName, eventClass, n);
  int result = outcome.fStatus;
  std::string error;
  if (!fSummaryFile.empty() && !WriteJsonFile(fSummaryFile, SummaryToJson(summary), error)) {
    std::fprintf(stderr, "t3: --summary: %s\n", error.c_str());
    result = WorseStatus(result, kExitFailure);
    // Only a complete shard is turned into a failed one; a shard that had already failed keeps its
    // first reason.
    if (sharded && shard.fOutcome == ShardRecord::kComplete) {
      shard.fOutcome = ShardRecord::kFailed;
      shard.fFailure = "--summary: " + error;
    }
  }
  if (!sharded) return result;
  // This is a copy, so everything the record should contain must be in the summary by now.
  shard.fSummary = summary;
  error.clear();
  if (!WriteShardRecord(fShardDir, shard, error)) {
    // Without a record the merge cannot learn how the shard ended, so this is a failure whatever
    // the events gave.
    std::fprintf(stderr, "t3: %s\n", error.c_str());
    return kExitFailure;
  }
  // A shard that did its work succeeds, whatever its events were: damaged events and unreadable files are the
  // merge's to report (so that a batch system runs the merge after it), a shard that failed must run again.
  return shard.fOutcome == ShardRecord::kComplete ? kExitOk : kExitFailure;
}

// The values are those in effect, not those typed: with --quiet print_level is 0, and log_level is
// 1 when the option was not given. The number of jobs is not listed, since the outputs do not
// depend on it.
std::vector<std::pair<std::string, std::string>> ClassifyCommand::ResultOptions() const {
  return {{"print_level", std::to_string(fQuiet ? 0u : fPrintLevel)},
          {"log_level", fLogLevelOption->count() > 0 ? std::to_string(fLogLevel) : std::string("1")},
          {"severity", fSeverity ? "yes" : "no"},
          {"gps_time", fGPSTime ? "yes" : "no"},
          {"eye", std::to_string(fEye)},
          {"show_settings", fShowSettings ? "yes" : "no"},
          {"show_pixels", fShowPixels ? "yes" : "no"}};
}

// Refuses inputs and outputs that cannot be followed, then creates the follower. It has to run
// before OpenOutputs, because NameAtBegin changes how the output files opened later get their
// names.
bool ClassifyCommand::PrepareFollow(const std::vector<std::string>& outputs, std::unique_ptr<InputFollower>& follower) {
  const auto refuse = [](const std::string& why) {
    std::fprintf(stderr, "t3: --follow: %s\n", why.c_str());
    return false;
  };
  if (fFiles.empty()) return refuse("needs the files to follow, or their folder");
  for (const std::string& path : fFiles) {
    struct stat st {};
    if (path == "-") return refuse("standard input is read as its bytes come without --follow");
    // A path that does not exist passes this test, since stat fails for it; only an existing
    // folder given among other arguments is refused.
    if (!fFollowFolder && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return refuse(path + " is a folder: a folder is followed alone (--follow DIR)");
  }
  // An output with a run file's name in the followed folder would be taken for the acquisition's next file.
  std::error_code failed;
  // Canonical paths make different spellings comparable: with the folder /data, an output
  // /data/sub/../x is found to lie in it. The weak form also accepts outputs that do not exist
  // yet.
  const std::filesystem::path folder =
      fFollowFolder ? std::filesystem::weakly_canonical(fFiles[0], failed) : std::filesystem::path();
  for (const std::string& output : outputs) {
    const std::filesystem::path path = std::filesystem::weakly_canonical(output, failed);
    // Both conditions are needed: a table inside the followed folder is allowed as long as its
    // name is not that of a run file. Only the direct parent is compared, so subfolders are not
    // affected.
    if (fFollowFolder && output != "-" && path.parent_path() == folder && RunFileName(path.filename().string()))
      return refuse(output + " is in the followed folder and has a run file's name: it would be read as one");
  }
  // Each table is read under its name as it grows: it ends with a whole row after every event.
  OutputFile::NameAtBegin();
  FollowOptions options;
  options.fFiles = fFiles;
  options.fFolder = fFollowFolder;
  options.fIdleSeconds = fFollowIdle;
  options.fPollMs = fFollowPollMs;
  follower = std::make_unique<InputFollower>(options);
  return true;
}

// Checks that the inputs can be split, clears the shard's folder, points the output paths into it
// and works out the pieces. All refusals over options and inputs come before the folder is
// touched, so a rejected command leaves the results of an earlier run in place.
bool ClassifyCommand::PrepareShard(ShardRecord& record) {
  std::string error;
  if (!ParseShardId(fShardText, record.fId, error)) {
    std::fprintf(stderr, "t3: --shard: %s\n", error.c_str());
    return false;
  }
  if (fFiles.empty() || std::find(fFiles.begin(), fFiles.end(), "-") != fFiles.end()) {
    std::fprintf(stderr, "t3: --shard: needs event files (not the built-in sample, not standard input)\n");
    return false;
  }
  for (const auto& [option, merged] : {std::pair<const char*, const char*>{"--report", "report is"},
                                       std::pair<const char*, const char*>{"--explain", "explanations are"},
                                       std::pair<const char*, const char*>{"--efficiency", "tables are"}}) {
    // Null when the option is not registered. In the message, option + 2 skips the two dashes, so
    // --report is answered with the advice to use --shard-report.
    const CLI::Option* given = App().get_option_no_throw(option);
    if (given && given->count() > 0) {
      std::fprintf(stderr, "t3: --shard: the %s made by t3 merge %s; give the shards --shard-%s instead\n", merged,
                   option, option + 2);
      return false;
    }
  }
  // A compressed file is cut at its frames; one without independent frames has no place to cut at.
  for (const std::string& path : fFiles) {
    const std::unique_ptr<EventReader> reader = EventReader::Open(path, error);
    // An uncompressed file can be cut without a frame list. One that cannot be opened is passed
    // over here as well and is left for the shard that holds its place.
    if (!reader || reader->Compression() == EventCompression::kNone) continue;
    const eventio::FrameList frames = eventio::ListCompressedFrames(path, error);
    if (frames.Splittable()) continue;
    // The frame list's own reason comes first; the error text serves when the list gives none.
    const std::string why = frames.fNotSplittable.empty() ? error : frames.fNotSplittable;
    std::fprintf(stderr,
                 "t3: --shard: %s cannot be split into shards: %s; t3 convert %s OUT%s writes its events as "
                 "independent frames that shards can split (or classify it without --shard)\n",
                 path.c_str(), why.c_str(), path.c_str(),
                 reader->Compression() == EventCompression::kGzip ? ".gz" : ".zst");
    return false;
  }
  std::error_code failed;
  // A folder that already exists is not an error, so several shards can use the same command form
  // and a shard can be run again in its place.
  std::filesystem::create_directories(fShardDir, failed);
  if (failed) {
    std::fprintf(stderr, "t3: --shard-dir: %s: %s\n", fShardDir.c_str(), failed.message().c_str());
    return false;
  }
  // What an earlier run of the shard left no longer holds: the merge must not take it for this run's.
  for (const char* file :
       {kShardRecordFile, kShardEventsFile, kShardPixelsFile, kShardReportsFile, kShardLogFile, kShardWarningsFile,
        kShardReportEventsFile, kShardReportPicturesFile, kShardExplanationsFile, kShardEfficiencyFile})
    std::remove((fShardDir + "/" + file).c_str());
  // From here on these members look as if the user had given them: CheckInputs includes them in
  // the clash check and OpenOutputs opens them like any table or log.
  fEventCsv = fShardDir + "/" + kShardEventsFile;
  fPixelCsv = fShardDir + "/" + kShardPixelsFile;
  fLogFile = fShardDir + "/" + kShardLogFile;
  // One entry for each file in the order of fFiles, including unreadable ones with 0, so that
  // positions in this list match positions in the input list.
  std::vector<uint64_t> sizes;
  for (const std::string& path : fFiles) {
    struct stat st {};
    // A file that cannot be read takes no bytes: the share at its place reports it.
    sizes.push_back(::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0);
  }
  // The pieces follow from the file sizes and the shard's id alone, so all shards must see the
  // same files at the same sizes for their shares to fit together.
  for (const ShardPiece& piece : ShardPieces(sizes, record.fId)) {
    PieceRecord p;
    p.fPiece = piece;
    record.fPieces.push_back(p);
  }
  return true;
}

}  // namespace eyet3::tool
