/// @file EfficiencyOption.cc
/// @brief `t3 classify --efficiency OUT.json`: acceptance, false acceptance and plane resolution against the
/// simulator's truth (docs/efficiency.md); `--shard-efficiency` keeps a shard's counts for `t3 merge --efficiency`.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ClassNames.h"
#include "EfficiencyOption.h"
#include "FileChecks.h"
#include "OutputFile.h"
#include "RunSummary.h"

namespace eyet3::tool {

namespace {

EfficiencyEvent EventOf(const TEyeEvent& event, const EyeEventClassifier& classifier) {
  EfficiencyEvent e;
  e.fClass = classifier.GetEventClass();
  // A truth that is not an object is none (the readers only pass objects).
  if (!event.GetTruth().empty()) e.ReadTruth(event.GetTruth(), event.GetTruthKind());
  e.fPlaneTheta = classifier.GetSDPTheta();
  e.fPlanePhi = classifier.GetSDPPhi();
  e.fGroundAzimuth = classifier.GetAzimuthAtGround();
  return e;
}

/// Counts every event; at the end writes the tables (`--efficiency`) or the counts themselves (a shard's).
class EfficiencyObserver : public ClassifyObserver {
 public:
  EfficiencyObserver(std::string path, std::string option, std::set<int> accepted, bool tables)
      : fPath(std::move(path)), fOption(std::move(option)), fTally(std::move(accepted)), fTables(tables) {}

  bool OnEvent(const std::string&, uint64_t, const TEyeEvent& event, const EyeEventClassifier& classifier) override {
    fTally.Add(EventOf(event, classifier));
    return true;
  }

  bool OnFinish(const ClassifyTotals&) override {
    std::string error;
    const std::string text = JsonFileText(fTables ? fTally.Tables() : fTally.ToJson(), fTables ? 2 : -1);
    if (OutputFile::WriteWhole(fPath, text, error)) return true;
    fError = fOption + ": " + error;
    return false;
  }

  std::string Error() const override { return fError; }

  // A worker hands each event's few numbers on, one line each; the parent counts them in input order.
  bool Splits() const override { return true; }
  bool Record(const std::string&, uint64_t, const TEyeEvent& event, const EyeEventClassifier& classifier,
              std::string& bytes) override {
    bytes += EventOf(event, classifier).ToJson().dump() + "\n";
    return true;
  }
  bool Take(const std::string&, uint64_t, const std::string& bytes) override {
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      try {
        fTally.Add(EfficiencyEvent::FromJson(nlohmann::json::parse(bytes.substr(at, end - at))));
      } catch (const std::exception& e) {
        fError = fOption + ": a worker's event data: " + e.what();
        return false;
      }
      at = end + 1;
    }
    return true;
  }

 private:
  std::string fPath;
  std::string fOption;
  EfficiencyTally fTally;
  bool fTables;
  std::string fError;
};

}  // namespace

bool ParseAcceptedClasses(const std::string& text, std::set<int>& classes, std::string& error) {
  classes.clear();
  std::size_t start = 0;
  for (std::size_t comma = text.find(',');; comma = text.find(',', start)) {
    const std::string name = text.substr(start, comma - start);
    int code = 0;
    if (!explain::ParseClass(name, code)) {
      error = "--accept " + text + ": " + name +
              " is not a class name or code; the classifier's classes, each also in any case and with blanks, "
              "underscores or hyphens (docs/classes.md):\n" +
              explain::ClassSpellings();
      return false;
    }
    classes.insert(code);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

void AddEfficiencyOption(ClassifyCommand& classify) {
  auto path = std::make_shared<std::string>();
  auto accept = std::make_shared<std::string>();
  auto keep = std::make_shared<bool>(false);
  CLI::App& app = classify.App();
  app.add_option("--efficiency", *path,
                 "Write the acceptance and plane resolution against the simulated truth to this JSON file")
      ->type_name("OUT.json");
  app.add_option("--accept", *accept,
                 "The classes --efficiency counts as accepted (default: shower candidate, close shower, horizontal "
                 "shower)")
      ->type_name("CLASS,...");
  app.add_flag("--shard-efficiency", *keep, "Keep the efficiency counts of the shard for t3 merge --efficiency")
      ->needs("--shard");
  // One maker for both: --accept given alone is refused.
  classify.AddObserverMaker([path, accept, keep, &app](std::string& error) -> std::unique_ptr<ClassifyObserver> {
    std::set<int> classes = DefaultAcceptedClasses();
    if (!accept->empty() && !ParseAcceptedClasses(*accept, classes, error)) return nullptr;
    if (*keep)
      return std::make_unique<EfficiencyObserver>(
          app.get_option("--shard-dir")->as<std::string>() + "/" + kShardEfficiencyFile, "--shard-efficiency",
          classes, false);
    if (path->empty()) {
      if (!accept->empty()) error = "--accept: needs --efficiency or --shard-efficiency";
      return nullptr;
    }
    // ClassifyCommand has checked it against the inputs and the other outputs before any file was made.
    if (!CanWrite(*path, error)) {
      error = "--efficiency: " + error;
      return nullptr;
    }
    return std::make_unique<EfficiencyObserver>(*path, "--efficiency", classes, true);
  });
}

bool MergedEfficiency(const std::vector<std::string>& shardDirs, std::string& text, std::string& error) {
  std::unique_ptr<EfficiencyTally> merged;
  for (const std::string& dir : shardDirs) {
    const std::string file = dir + "/" + kShardEfficiencyFile;
    nlohmann::json json;
    if (!ReadJsonFile(file, json, error)) {
      error += " (run the shard again with --shard-efficiency)";
      return false;
    }
    try {
      EfficiencyTally tally = EfficiencyTally::FromJson(json);
      if (!merged) {
        merged = std::make_unique<EfficiencyTally>(std::move(tally));
      } else if (!merged->Merge(tally)) {
        error = file + ": the shard accepted other classes than " + shardDirs.front() + " (--accept)";
        return false;
      }
    } catch (const std::exception& e) {
      error = file + ": not efficiency counts: " + e.what();
      return false;
    }
  }
  text = merged ? JsonFileText(merged->Tables()) : std::string();
  return static_cast<bool>(merged);
}

}  // namespace eyet3::tool
