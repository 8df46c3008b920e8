/// @file MergeCommand.cc
/// @brief `t3 merge DIR...`: the shards of a run put back together into what one `t3 classify` of all the inputs
/// prints and writes.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "t3/Command.h"
#include "t3/EfficiencyOption.h"
#include "Run/RowRenumber.h"
#include "Kestrel/ErrorLogger.h"
#include "Run/ErrorReports.h"
#include "Run/ExitStatus.h"
#include "T3/EyeEventClassifier.h"
#include "Run/EyeTally.h"
#include "Kestrel/FdConfig.h"
#include "t3/FileChecks.h"
#include "Run/OutputFile.h"
#include "Run/ProgramFacts.h"
#include "Run/ResultTables.h"
#include "Run/ShardMerge.h"
#include "t3/ShardReport.h"
#include "t3/Signals.h"
#include "Run/StandardOutput.h"
#include "Display/TruthConfusion.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

/// Lines of the statistics table the classifier appends to its log file at the end of a run.
constexpr int kStatisticsLines = 17;

// An option that is not recorded gives an empty string, so the comparisons with "yes" below take
// it as not set.
std::string OptionValue(const RunSummary& summary, const std::string& name) {
  for (const auto& [key, value] : summary.fOptions)
    if (key == name) return value;
  return {};
}

class MergeCommand : public Command {
 public:
  explicit MergeCommand(CLI::App& parent)
      : Command(parent.add_subcommand("merge", "Put the shards of a run (t3 classify --shard) back together")) {
    CLI::App& app = App();
    app.footer(
        "Prints and writes what one `t3 classify` of all the inputs would: the per-event reports, the readers'\n"
        "summaries, the truth table and the statistics on standard output, the damaged events on standard\n"
        "error, and the tables, log and summary asked for. Refuses, writing nothing, shards that are not the\n"
        "complete set of one run, or of which one failed.\n"
        "Exit status: 0 all went well, 1 a damaged event was skipped, 2 a refused set or a failed write.");
    app.add_option("DIR", fDirs, "The shards' directories (--shard-dir), in any order")->required()->type_name("DIR");
    app.add_option("--csv", fEventCsv, "Write one row per event to this CSV file")->type_name("FILE");
    app.add_option("--pixels-csv", fPixelCsv, "Write one row per selected pixel to this CSV file")->type_name("FILE");
    app.add_option("--log", fLogFile, "Write the reports and the statistics to this log file")->type_name("FILE");
    app.add_option("--report", fReportFile, "Write the run's HTML report (shards run with --shard-report)")
        ->type_name("OUT.html");
    app.add_option("--explain", fExplainFile, "Write the explanations of the events (shards run with --shard-explain)")
        ->type_name("OUT.jsonl");
    app.add_option("--efficiency", fEfficiencyFile,
                   "Write the acceptance and plane resolution tables (shards run with --shard-efficiency)")
        ->type_name("OUT.json");
    app.add_option("--summary", fSummaryFile, "Write the run's summary, listing the shards, to this JSON file")
        ->type_name("FILE.json");
  }

  int Run() override {
    IgnoreBrokenPipes();
    std::vector<LoadedShard> shards;
    if (!Load(shards)) return kExitFailure;
    const std::string problem = CheckShardSet(shards);
    if (!problem.empty()) {
      std::fprintf(stderr, "t3: merge: %s\n", problem.c_str());
      return kExitFailure;
    }
    // Every shard's files as it left them, before anything is written.
    for (const LoadedShard& shard : shards) {
      const std::string changed = CheckShardFiles(shard);
      if (!changed.empty()) {
        std::fprintf(stderr, "t3: merge: %s\n", changed.c_str());
        return kExitFailure;
      }
    }
    const std::vector<OrderedShard> ordered = OrderShards(shards);
    if (!CheckOutputs(shards)) return kExitFailure;
    return Write(ordered);
  }

 private:
  bool Load(std::vector<LoadedShard>& shards) {
    for (const std::string& dir : fDirs) {
      const std::string path = dir + "/" + kShardRecordFile;
      nlohmann::json json;
      std::string error;
      std::ifstream probe(path);
      if (!probe) {
        std::fprintf(stderr, "t3: merge: %s: no shard record (%s): the shard has not finished; run it (again)\n",
                     dir.c_str(), kShardRecordFile);
        return false;
      }
      if (!ReadJsonFile(path, json, error)) {
        std::fprintf(stderr, "t3: merge: %s\n", error.c_str());
        return false;
      }
      LoadedShard shard;
      shard.fDirectory = dir;
      try {
        shard.fRecord = ShardRecordFromJson(json);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "t3: merge: %s: not a shard record: %s\n", path.c_str(), e.what());
        return false;
      }
      std::vector<const char*> files = {kShardEventsFile, kShardPixelsFile, kShardReportsFile, kShardLogFile,
                                        kShardWarningsFile};
      if (!fExplainFile.empty()) files.push_back(kShardExplanationsFile);
      for (const char* file : files) {
        if (!std::ifstream(dir + "/" + file)) {
          const bool explanations = std::string(file) == kShardExplanationsFile;
          std::fprintf(stderr, "t3: merge: %s: %s is missing: run the shard again%s\n", dir.c_str(), file,
                       explanations          ? " with --shard-explain (for --explain)"
                       : fReportFile.empty() ? ""
                                             : " (with --shard-report for --report)");
          return false;
        }
      }
      shard.fRecordIntact = ShardRecordIntact(json);
      shards.push_back(std::move(shard));
    }
    return true;
  }

  bool CheckOutputs(const std::vector<LoadedShard>& shards) {
    std::vector<std::string> inputs;
    for (const LoadedShard& s : shards)
      for (const char* file :
           {kShardRecordFile, kShardEventsFile, kShardPixelsFile, kShardReportsFile, kShardLogFile, kShardWarningsFile})
        inputs.push_back(s.fDirectory + "/" + file);
    std::vector<std::string> outputs;
    for (const std::string* path :
         {&fEventCsv, &fPixelCsv, &fLogFile, &fSummaryFile, &fReportFile, &fExplainFile, &fEfficiencyFile})
      if (!path->empty()) outputs.push_back(*path);
    const std::string clash = CheckOutputsApart(inputs, outputs);
    if (!clash.empty()) {
      std::fprintf(stderr, "t3: merge: %s\n", clash.c_str());
      return false;
    }
    for (const std::string& path : outputs) {
      std::string error;
      if (!CanWrite(path, error)) {
        std::fprintf(stderr, "t3: merge: %s\n", error.c_str());
        return false;
      }
    }
    return true;
  }

  /// Concatenates one table of the shards, numbering the rows of each one's continued file.
  bool MergeTable(const std::vector<OrderedShard>& ordered, const std::string& output, const char* file,
                  const char* header, bool pixels, std::string& error) {
    const OutputFile* pending = Pending(output, error);
    if (!pending) return false;
    std::ofstream out(pending->WritePath(), std::ios::binary | std::ios::trunc);
    out << header << '\n';
    for (const OrderedShard& s : ordered) {
      const std::string path = s.fShard->fDirectory + "/" + file;
      std::ifstream in(path, std::ios::binary);
      std::string first;
      std::getline(in, first);
      if (first != header) {
        error = path + ": not the table it should be";
        return false;
      }
      const std::vector<PieceRecord>& pieces = s.fShard->fRecord.fPieces;
      const uint64_t rows = pieces.empty() ? 0 : (pixels ? pieces.front().fPixelRows : pieces.front().fEventRows);
      if (!CopyRenumbered(in, out, s.fIndexBase > 0 ? rows : 0, s.fIndexBase)) {
        error = path + ": a row cut short or without its index";
        return false;
      }
    }
    out.flush();
    if (!out) error = output + ": cannot write";
    return static_cast<bool>(out);
  }

  /// What the merge has come to: its exit status, and whether a refused shard file or a failed write means that
  /// no output is given its name.
  struct Outcome {
    int status = kExitOk;
    bool failed = false;
    void Fail(const std::string& message) {
      std::fprintf(stderr, "t3: %s\n", message.c_str());
      status = WorseStatus(status, kExitFailure);
      failed = true;
    }
  };

  /// Prints and writes what one run of all the inputs would, in the order it would.
  int Write(const std::vector<OrderedShard>& ordered) {
    const RunSummary& first = ordered.front().fShard->fRecord.fSummary;
    WarnOfRepeatedInputs(first);
    const unsigned eye = StartClassifier(first);
    if (!ReplayShards(ordered, ConfiguredEye{eye, ordered.front().fShard->fRecord.fEyeGiven})) return kExitFailure;
    RunSummary summary = MergedSummary(ordered, CommandLine());
    for (const SummaryInput& in : summary.fInputs)
      if (in.fOpened)
        std::printf("%s: %s\n", in.fPath.c_str(), FormatReadSummary(in.fEventsRead, in.fEventsSkipped).c_str());
    Outcome outcome;
    WriteMergedFiles(ordered, summary, outcome);
    outcome.status = WorseStatus(outcome.status, summary.fExitStatus);
    summary.fExitStatus = outcome.status;
    std::string error;
    if (!fSummaryFile.empty() && !WritePending(fSummaryFile, JsonFileText(SummaryToJson(summary)), error))
      outcome.Fail("--summary: " + error);
    PrintT3Statistics(stdout, summary.fStatistics);
    std::fflush(stdout);
    return NameOutputs(outcome);
  }

  /// The warning one run gives before its first event.
  static void WarnOfRepeatedInputs(const RunSummary& first) {
    std::vector<std::string> paths;
    for (const SummaryInput& input : first.fInputs) paths.push_back(input.fPath);
    const std::vector<std::size_t> repeated = EarlierSameNames(paths);
    for (std::size_t i = 0; i < paths.size(); ++i)
      for (std::size_t k = 0; k < repeated[i]; ++k)
        std::fprintf(stderr, "t3: warning: %s is given twice; its events are classified twice\n", paths[i].c_str());
  }

  /// The classifier's first lines, under the options the shards ran with; the eye they were told.
  static unsigned StartClassifier(const RunSummary& first) {
    Kestrel::ErrorLogger& logger = Kestrel::ErrorLogger::GetInstance();
    if (OptionValue(first, "severity") == "yes") logger.SetOption(Kestrel::ErrorLogger::eShowSeverity);
    if (OptionValue(first, "gps_time") == "yes") logger.SetOption(Kestrel::ErrorLogger::eShowGPSTime);
    const unsigned eye = static_cast<unsigned>(std::stoul("0" + OptionValue(first, "eye")));
    Kestrel::FdConfig::GetInstance().SetEyeId(eye);
    EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
    if (OptionValue(first, "show_settings") == "yes")
      classifier.ShowSettings(logger.GetStream(Kestrel::ErrorLogger::eInfo));
    std::cout.flush();
    std::fflush(stdout);
    return eye;
  }

  /// Each shard's reports on standard output and its messages on standard error, in shard order; false when a
  /// shard's reports are not those its record describes.
  static bool ReplayShards(const std::vector<OrderedShard>& ordered, const ConfiguredEye& configured) {
    const RunSummary& first = ordered.front().fShard->fRecord.fSummary;
    // Each file's events by their eye, from all its pieces: warned of at the file's end, as one run does.
    std::vector<EyeTally> eyes(first.fInputs.size());
    std::vector<InputErrorReports> errorReports(first.fInputs.size());
    for (const OrderedShard& s : ordered)
      for (const PieceRecord& p : s.fShard->fRecord.fPieces) AddTally(eyes[p.fPiece.fInput], p.fEyes);
    // The event number before the shard's first event in one process's run, -1 before the first event.
    int64_t previous = -1;
    for (const OrderedShard& s : ordered) {
      if (!ReplayReports(s, previous)) return false;
      ReplayMessages(s, first, configured, eyes, errorReports);
    }
    std::cout.flush();
    return true;
  }

  /// A shard's per-event reports; the geometry of its first event only where one process would print it.
  static bool ReplayReports(const OrderedShard& s, int64_t& previous) {
    const ShardRecord& record = s.fShard->fRecord;
    const std::string reports = s.fShard->fDirectory + "/" + kShardReportsFile;
    std::ifstream in(reports, std::ios::binary);
    if (record.fHasEvents) {
      // The shard's process printed its first event's geometry; one process would only on a new run.
      const bool printed = previous == -1 || record.fFirstEventNo < previous;
      std::string head(record.fFirstGeometry.size(), '\0');
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      if (head != record.fFirstGeometry) {
        std::fprintf(stderr, "t3: merge: %s: does not start with its first event's geometry\n", reports.c_str());
        return false;
      }
      if (printed) std::cout << head;
      previous = record.fLastEventNo;
    }
    if (in.peek() != std::char_traits<char>::eof()) std::cout << in.rdbuf();
    return true;
  }

  /// The library's lines on standard error, with the tool's own in their places among them: damaged events up
  /// to the limit of each file, the rest counted and the eyes warned of at the file's end.
  static void ReplayMessages(const OrderedShard& s, const RunSummary& first, const ConfiguredEye& configured,
                             const std::vector<EyeTally>& eyes, std::vector<InputErrorReports>& errorReports) {
    const ShardRecord& record = s.fShard->fRecord;
    std::ifstream warningsFile(s.fShard->fDirectory + "/" + kShardWarningsFile, std::ios::binary);
    const std::string warnings((std::istreambuf_iterator<char>(warningsFile)), std::istreambuf_iterator<char>());
    std::size_t written = 0;
    for (const ShardMessage& m : record.fMessages) {
      const std::size_t at = std::min<std::size_t>(std::max<std::size_t>(m.fWarningsOffset, written), warnings.size());
      std::fwrite(warnings.data() + written, 1, at - written, stderr);
      written = at;
      const std::size_t input =
          m.fReadError || m.fFileEnd ? record.fPieces[m.fPiece].fPiece.fInput : first.fInputs.size();
      // A reader's warning is no damaged event: it is always reported.
      if (m.fReadError && !m.fError.fWarning && !errorReports[input].Report()) continue;
      std::string text = m.fReadError ? NumberedError(s, m).ToString() : m.fText;
      if (m.fFileEnd) {
        const std::string rest = errorReports[input].Rest(first.fInputs[input].fPath);
        if (!rest.empty()) std::fprintf(stderr, "t3: %s\n", rest.c_str());
        text = EyeWarning(first.fInputs[input].fPath, eyes[input], configured);
        if (text.empty()) continue;
      }
      std::fprintf(stderr, "t3: %s\n", text.c_str());
    }
    std::fwrite(warnings.data() + written, 1, warnings.size() - written, stderr);
  }

  /// The merged tables, explanations, log, report and efficiency tables under their temporary names, and the
  /// truth table on standard output between them, as one run writes them; the summary's truth counts put in
  /// the order one run's summary lists them.
  void WriteMergedFiles(const std::vector<OrderedShard>& ordered, RunSummary& summary, Outcome& outcome) {
    std::string error;
    if (!fEventCsv.empty() && !MergeTable(ordered, fEventCsv, kShardEventsFile, kEventTableHeader, false, error))
      outcome.Fail("--csv: " + error);
    if (!fPixelCsv.empty() && !MergeTable(ordered, fPixelCsv, kShardPixelsFile, kPixelTableHeader, true, error))
      outcome.Fail("--pixels-csv: " + error);
    if (!fExplainFile.empty() && !MergeExplanations(ordered, error)) outcome.Fail("--explain: " + error);
    display::TruthConfusion confusion;
    for (const ConfusionCount& c : summary.fConfusion)
      for (uint64_t i = 0; i < c.fEvents; ++i) confusion.Count(c.fTruth, c.fClass);
    PrintConfusionText(stdout, confusion);
    summary.fConfusion.clear();
    for (const display::TruthConfusion::Kind* kind : confusion.Rows())
      for (const auto& [eventClass, n] : kind->fByClass) summary.CountTruth(kind->fName, eventClass, n);
    if (!fLogFile.empty() && !MergeLog(ordered, summary.fStatistics, error)) outcome.Fail("--log: " + error);
    std::string html;
    // The report shows the efficiency curves when every shard kept its counts (--shard-efficiency).
    const auto withEfficiency = [this](std::string& page) {
      std::string tables, none;
      if (MergedEfficiency(fDirs, tables, none)) page = WithEfficiencySection(page, nlohmann::json::parse(tables));
      return true;
    };
    if (!fReportFile.empty() && !(MergedReport(ordered, summary, html, error) && withEfficiency(html) &&
                                  WritePending(fReportFile, html, error)))
      outcome.Fail("--report: " + error);
    std::string tables;
    if (!fEfficiencyFile.empty() &&
        !(MergedEfficiency(fDirs, tables, error) && WritePending(fEfficiencyFile, tables, error)))
      outcome.Fail("--efficiency: " + error);
  }

  /// The outputs get their names together, once every one of them is whole; a failed merge leaves none.
  int NameOutputs(Outcome& outcome) {
    std::string error;
    for (const std::unique_ptr<OutputFile>& output : fPending) {
      if (outcome.failed) {
        output->Abandon();
      } else if (!output->Commit(error)) {
        std::fprintf(stderr, "t3: %s\n", error.c_str());
        outcome.status = kExitFailure;
      }
    }
    if (!StandardOutputWorks(error)) outcome.Fail(error);
    return outcome.status;
  }

  /// The shards' explanations in order, the continued file's events numbered anew.
  bool MergeExplanations(const std::vector<OrderedShard>& ordered, std::string& error) {
    const OutputFile* pending = Pending(fExplainFile, error);
    if (!pending) return false;
    std::ofstream out(pending->WritePath(), std::ios::binary | std::ios::trunc);
    for (const OrderedShard& s : ordered) {
      const std::string path = s.fShard->fDirectory + "/" + kShardExplanationsFile;
      std::ifstream in(path, std::ios::binary);
      const std::vector<PieceRecord>& pieces = s.fShard->fRecord.fPieces;
      // One explanation for each row of the events table.
      const uint64_t lines = pieces.empty() ? 0 : pieces.front().fEventRows;
      if (!CopyExplanationsRenumbered(in, out, s.fIndexBase > 0 ? lines : 0, s.fIndexBase)) {
        error = path + ": an explanation missing or without its index";
        return false;
      }
    }
    out.flush();
    if (!out) error = "cannot write " + fExplainFile;
    return static_cast<bool>(out);
  }

  /// Begins the output `path` under its temporary name, given its name at the end of the merge; null with
  /// `error` set when it cannot be made.
  const OutputFile* Pending(const std::string& path, std::string& error) {
    auto output = std::make_unique<OutputFile>(path);
    if (!output->Begin(error)) return nullptr;
    fPending.push_back(std::move(output));
    return fPending.back().get();
  }

  /// Writes the whole of an output under its temporary name; false with `error` set (naming `path`).
  bool WritePending(const std::string& path, const std::string& content, std::string& error) {
    const OutputFile* pending = Pending(path, error);
    if (!pending) return false;
    std::ofstream out(pending->WritePath(), std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) error = "cannot write " + path + ": " + std::strerror(errno);
    return static_cast<bool>(out);
  }

  /// The shards' logs without the statistics each appended, then the statistics of the whole run.
  bool MergeLog(const std::vector<OrderedShard>& ordered, const T3Statistics& statistics, std::string& error) {
    const OutputFile* pending = Pending(fLogFile, error);
    if (!pending) return false;
    FILE* out = std::fopen(pending->WritePath().c_str(), "wb");
    if (!out) {
      error = fLogFile + ": cannot write";
      return false;
    }
    for (const OrderedShard& s : ordered) {
      const std::string path = s.fShard->fDirectory + "/" + kShardLogFile;
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      const auto size = static_cast<uint64_t>(in.tellg());
      uint64_t keep = size;
      if (s.fShard->fRecord.fSummary.fStatistics.GetTotal() > 0) {
        // The statistics table is the last kStatisticsLines lines, far shorter than this tail.
        const uint64_t tailSize = std::min<uint64_t>(size, 65536);
        std::string tail(tailSize, '\0');
        in.seekg(static_cast<std::streamoff>(size - tailSize));
        in.read(tail.data(), static_cast<std::streamsize>(tailSize));
        std::size_t cut = tail.size();
        int breaks = 0;
        while (cut > 0) {
          if (tail[cut - 1] == '\n' && ++breaks > kStatisticsLines) break;
          --cut;
        }
        if (!in || breaks < kStatisticsLines || tail.compare(cut, 13, "************ ") != 0) {
          std::fclose(out);
          error = path + ": the log does not end with the shard's statistics";
          return false;
        }
        keep = size - tailSize + cut;
      }
      in.clear();
      in.seekg(0);
      std::vector<char> buffer(std::size_t{1} << 20);
      for (uint64_t left = keep; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(left, buffer.size()));
        in.read(buffer.data(), static_cast<std::streamsize>(n));
        if (!in) {
          std::fclose(out);
          error = path + ": cannot read";
          return false;
        }
        std::fwrite(buffer.data(), 1, n, out);
        left -= n;
      }
    }
    PrintT3Statistics(out, statistics);
    const bool ok = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !ok) {
      error = fLogFile + ": cannot write";
      return false;
    }
    return true;
  }

  std::vector<std::string> fDirs;
  std::string fEventCsv;
  std::string fPixelCsv;
  std::vector<std::unique_ptr<OutputFile>> fPending;  // the outputs written, under their temporary names
  std::string fLogFile;
  std::string fSummaryFile;
  std::string fReportFile;
  std::string fExplainFile;
  std::string fEfficiencyFile;
};

}  // namespace

std::unique_ptr<Command> MakeMergeCommand(CLI::App& parent) { return std::make_unique<MergeCommand>(parent); }

}  // namespace eyet3::tool
