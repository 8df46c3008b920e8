#pragma once
/// @file ClassifyCommand.h
/// @brief `t3 classify`: its options, mapped onto the classifier's own settings, and its result writers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Run/Classification.h"
#include "Run/ClassifyObserver.h"
#include "t3/Command.h"
#include "Run/ConfusionTable.h"
#include "t3/Follow/InputFollower.h"
#include "Run/ResultTables.h"
#include "Run/RunSummary.h"
#include "Run/ShardRecord.h"

namespace eyet3::tool {

/// `t3 classify [FILE ...]`. Other parts of the tool may add options to App() and observers through
/// AddObserverMaker, without touching the classification itself.
class ClassifyCommand : public Command {
 public:
  /// Makes an extra observer once the options are parsed, before the first event. Returns null when it has
  /// nothing to do; sets `error` (and returns null) when it cannot start, which fails the run with status 2.
  using ObserverMaker = std::function<std::unique_ptr<ClassifyObserver>(std::string& error)>;

  explicit ClassifyCommand(CLI::App& parent);

  /// Adds a maker of an extra observer; its observer sees each event after the tables and the truth comparison.
  void AddObserverMaker(ObserverMaker maker) { fMakers.push_back(std::move(maker)); }
  int Run() override;

 private:
  /// The options that shape the results, for the summary and for the merge's check that shards belong together.
  std::vector<std::pair<std::string, std::string>> ResultOptions() const;
  /// Checks what --follow is given and makes its follower; false after saying why.
  bool PrepareFollow(const std::vector<std::string>& outputs, std::unique_ptr<InputFollower>& follower);
  /// Sets up a shard's outputs in its directory; false after saying why.
  bool PrepareShard(ShardRecord& record);
  /// Fills in the summary once the events are done, with the statistics of the run's classifiers.
  void CompleteSummary(RunSummary& summary, const ShardRecord* shard, int status, const T3Statistics& statistics,
                       unsigned jobs) const;
  /// Classifies on fJobs worker processes, every output written here in input order; returns the exit status.
  int RunOnWorkers(const ClassifyInputs& inputs, EventTable& eventTable, PixelTable& pixelTable,
                   ConfusionTable& confusion, const std::vector<std::unique_ptr<ClassifyObserver>>& extras,
                   T3Statistics& statistics, RunControl& control);

  std::vector<std::string> fFiles;
  unsigned fPrintLevel = 2;
  std::string fLogFile;
  std::string fLogWritePath;  // where the log is written: its temporary file until the run's end (OutputFile)
  bool fLogFailed = false;    // a write to the log failed (reported): it keeps no name
  unsigned fLogLevel = 1;
  bool fSeverity = false;
  bool fGPSTime = false;
  unsigned fEye = 1;
  bool fShowSettings = false;
  bool fShowPixels = false;
  bool fQuiet = false;
  std::string fEventCsv;
  std::string fPixelCsv;
  std::string fSummaryFile;
  std::string fShardText;
  std::string fShardDir;
  unsigned fJobs = 0;
  uint64_t fPartBytes = 0;
  std::vector<std::string> fSelect;
  bool fFollow = false;
  bool fFollowFolder = false;  // --follow DIR: the folder's run files
  double fFollowIdle = 0;
  unsigned fFollowPollMs = 0;

  CLI::Option* fPrintLevelOption = nullptr;
  CLI::Option* fLogLevelOption = nullptr;
  std::vector<ObserverMaker> fMakers;
};

}  // namespace eyet3::tool
