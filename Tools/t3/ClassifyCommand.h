#pragma once
/// @file ClassifyCommand.h
/// @brief `t3 classify`: its options, mapped onto the classifier's own settings, and its result writers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Run/ClassifyObserver.h"
#include "Run/ClassifyRun.h"
#include "Run/ConfusionTable.h"
#include "Run/OutputFile.h"
#include "t3/Command.h"
#include "t3/Follow/InputFollower.h"
#include "t3/Follow/LiveOptions.h"
#include "Run/ResultTables.h"
#include "Run/RunSummary.h"
#include "Run/ShardRecord.h"
#include "t3/RunNames.h"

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
  /// What the run holds from its checks to its end: the writers the command opens, the summary, the shard's record.
  struct Held {
    RunSummary fSummary;
    ShardRecord fShard;
    std::unique_ptr<InputFollower> fFollower;
    std::optional<OutputFile> fLog;  ///< made once a shard has named it
    EventTable fEvents;
    PixelTable fPixels;
    ConfusionTable fConfusion;
    std::vector<std::unique_ptr<ClassifyObserver>> fWriters;  ///< those made by AddObserverMaker's makers
    std::unique_ptr<LiveMonitor> fLive;                       ///< when the run is watched as it goes
  };

  /// Checks the options, the inputs and the outputs' names; prepares a shard and a follow. False after saying why.
  bool CheckInputs(Held& held);
  bool ParseSelection(EventSelection& selection) const;
  /// Opens the log, the tables and the other writers into `run`; false after saying why.
  bool OpenOutputs(Held& held, RunDescription& run);
  /// The classifier, made with its settings from the options; null after saying why.
  EyeEventClassifier* SetUpClassifier(RunDescription& run) const;
  /// What to classify and how, from the options.
  void DescribeRun(Held& held, RunDescription& run);
  /// Writes the summary and a shard's record; returns the exit status.
  int Conclude(Held& held, const RunOutcome& outcome) const;
  /// The options that shape the results, for the summary and for the merge's check that shards belong together.
  std::vector<std::pair<std::string, std::string>> ResultOptions() const;
  /// Checks what --follow is given and makes its follower; false after saying why.
  bool PrepareFollow(const std::vector<std::string>& outputs, std::unique_ptr<InputFollower>& follower);
  /// Sets up a shard's outputs in its directory; false after saying why.
  bool PrepareShard(ShardRecord& record);

  std::vector<std::string> fFiles;
  unsigned fPrintLevel = 2;
  std::string fLogFile;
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
  LiveOptions fLive;

  CLI::Option* fPrintLevelOption = nullptr;
  CLI::Option* fLogLevelOption = nullptr;
  std::vector<ObserverMaker> fMakers;
};

}  // namespace eyet3::tool
