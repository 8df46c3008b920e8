/// @file EfficiencyOption.cc
/// @brief `t3 classify --efficiency OUT.json`: acceptance, false acceptance and plane resolution against the
/// simulator's truth (docs/efficiency.md); `--shard-efficiency` keeps a shard's counts for `t3 merge --efficiency`.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Explain/ClassNames.h"
#include "t3/EfficiencyOption.h"
#include "Display/ErrorBarPlot.h"
#include "t3/FileChecks.h"
#include "Run/OutputFile.h"
#include "Run/RunSummary.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

/// The tables of this run, once made: the run report shows them.
nlohmann::json& RunTables() {
  // Starts as JSON null and is filled by EfficiencyObserver::OnFinish(); EfficiencyTablesOfRun()
  // takes anything but an object as "not made".
  static nlohmann::json tables;
  return tables;
}

// Copies the few values the tally needs. Class, plane and azimuth come from the classifier's
// current state, so this has to be called after it has handled this event and before it takes the
// next.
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
  // An empty path keeps the result in memory for the run report. The option name only prefixes
  // error messages, so that they name the option the user gave.
  EfficiencyObserver(std::string path, std::string option, std::set<int> accepted, bool tables)
      : fPath(std::move(path)), fOption(std::move(option)), fTally(std::move(accepted)), fTables(tables) {}

  bool OnEvent(const std::string&, uint64_t, const TEyeEvent& event, const EyeEventClassifier& classifier) override {
    fTally.Add(EventOf(event, classifier));
    return true;
  }

  bool OnFinish(const ClassifyTotals&) override {
    // Stored before the path is looked at, so the report can show the tables whether or not a file
    // is written. A shard's observer has fTables false and leaves them unset.
    if (fTables) RunTables() = fTally.Tables();
    if (fPath.empty()) return true;  // kept for the report only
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
    // dump() without an indent yields a single line and escapes line breaks inside strings, so the
    // newline separates records unambiguously for Take().
    bytes += EventOf(event, classifier).ToJson().dump() + "\n";
    return true;
  }
  bool Take(const std::string&, uint64_t, const std::string& bytes) override {
    // Each turn handles one line and moves past its newline. For two records of 3 characters each,
    // "\n" stands at 3 and 7, so at runs 0, 4, 8 and stops at the size. A last record without a
    // newline is taken up to the end.
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      try {
        fTally.Add(EfficiencyEvent::FromJson(nlohmann::json::parse(bytes.substr(at, end - at))));
      } catch (const std::exception& e) {
        // Parse errors and wrong fields both arrive as exceptions; they become an error text and a
        // false return instead of leaving the observer.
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

// Joins the names under "accepted_classes" with commas, for the text above the report's plots.
std::string AcceptedNames(const nlohmann::json& tables) {
  std::string names;
  for (const nlohmann::json& c : tables.at("accepted_classes"))
    names += (names.empty() ? "" : ", ") + c.at("name").get<std::string>();
  return names;
}

}  // namespace

bool ParseAcceptedClasses(const std::string& text, std::set<int>& classes, std::string& error) {
  classes.clear();
  std::size_t start = 0;
  // The step expression runs after start has moved behind the comma, so each search begins at the
  // next name.
  for (std::size_t comma = text.find(',');; comma = text.find(',', start)) {
    // For the last name comma is npos and the length is far too large, which substr() cuts at the
    // end of the text: "a,12" gives "a" and then "12". A trailing comma yields an empty name,
    // which also goes through ParseClass().
    const std::string name = text.substr(start, comma - start);
    int code = 0;
    if (!explain::ParseClass(name, code)) {
      error = "--accept " + text + ": " + name +
              " is not a class name or code; the classifier's classes, each also in any case and with blanks, "
              "underscores or hyphens (docs/classes.md):\n" +
              explain::ClassSpellings();
      return false;
    }
    // A set, so a class given twice, by name and by code, counts once.
    classes.insert(code);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

void AddEfficiencyOption(ClassifyCommand& classify) {
  // The parser writes into these values after this function has returned, and the maker reads them
  // later still. The maker's copies of the pointers keep the values alive until then.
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
  // needs() looks the other option up by name at once, so --shard must have been added to the
  // command before this function is called.
  app.add_flag("--shard-efficiency", *keep, "Keep the efficiency counts of the shard for t3 merge --efficiency")
      ->needs("--shard");
  // One maker for both: --accept given alone is refused.
  classify.AddObserverMaker([path, accept, keep, &app](std::string& error) -> std::unique_ptr<ClassifyObserver> {
    // The default classes apply only without --accept; ParseAcceptedClasses() clears the set
    // first, so given names replace them rather than add to them.
    std::set<int> classes = DefaultAcceptedClasses();
    if (!accept->empty() && !ParseAcceptedClasses(*accept, classes, error)) return nullptr;
    // A shard that keeps its report data keeps these counts too: the merged report shows their curves, as one
    // run's report does.
    const CLI::Option* shardReport = app.get_option_no_throw("--shard-report");
    // The shard case comes first and passes false for the tables: a shard writes raw counts, which
    // can be added up in MergedEfficiency(), whereas finished fractions and medians could not.
    if (*keep || (shardReport && shardReport->count() > 0))
      return std::make_unique<EfficiencyObserver>(
          app.get_option("--shard-dir")->as<std::string>() + "/" + kShardEfficiencyFile, "--shard-efficiency", classes,
          false);
    if (path->empty()) {
      // The run report shows the curves of a run whose events carry truth.
      const CLI::Option* report = app.get_option_no_throw("--report");
      if (report && report->count() > 0) return std::make_unique<EfficiencyObserver>("", "--report", classes, true);
      // Null with an empty error means that no observer is wanted; null with a text refuses the
      // command line.
      if (!accept->empty()) error = "--accept: needs --efficiency, --report or --shard-efficiency";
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

const nlohmann::json* EfficiencyTablesOfRun() {
  const nlohmann::json& tables = RunTables();
  // The pointer refers to the static tables, so it stays valid for the rest of the run.
  return tables.is_object() ? &tables : nullptr;
}

std::string WithEfficiencySection(const std::string& page, const nlohmann::json& tables) {
  const nlohmann::json& showers = tables.at("showers");
  if (showers.empty()) return page;
  // Each name is both the key looked up in the tables and the label of the curve; the colour is
  // the same in all three acceptance plots.
  const std::pair<const char*, display::Rgb> kinds[] = {
      {"shower", {31, 119, 180}}, {"close_shower", {255, 127, 14}}, {"horizontal_shower", {44, 160, 44}}};
  std::vector<std::string> svgs;
  const struct {
    const char* axis;
    const char* label;
  } axes[] = {{"lg_energy", "log10(E / eV)"}, {"rp_km", "Rp [km]"}, {"zenith_deg", "zenith angle [deg]"}};
  for (const auto& axis : axes) {
    // The x range starts inverted, at 1e300 and -1e300, so the first bin sets both ends. The y
    // range is fixed, as a fraction lies between 0 and 1.
    display::ErrorBarSpec spec{
        std::string("Acceptance against ") + axis.label, axis.label, "fraction accepted", 1e300, -1e300, 0.0, 1.0};
    std::vector<display::ErrorBarSeries> series;
    for (const auto& [kind, colour] : kinds) {
      // Has to be tested first: operator[] on a constant JSON object requires the key to exist.
      if (!showers.contains(kind)) continue;
      display::ErrorBarSeries s{kind, colour, {}};
      for (const nlohmann::json& bin : showers[kind]["acceptance"][axis.axis]["bins"]) {
        const double low = bin["low"].get<double>(), high = bin["high"].get<double>();
        // The range is widened before empty bins are skipped, so the axis covers the whole binning
        // and not just the bins with events.
        spec.xLo = std::min(spec.xLo, low);
        spec.xHi = std::max(spec.xHi, high);
        // A null fraction marks a bin without a value; it gets no point instead of a false zero.
        if (bin["fraction"].is_null()) continue;
        // The point sits at the bin's centre, with the interval as its bar: a bin from 17.0 to
        // 17.5 is drawn at x = 17.25.
        s.points.push_back({(low + high) / 2, bin["fraction"].get<double>(), bin["interval"][0].get<double>(),
                            bin["interval"][1].get<double>()});
      }
      series.push_back(s);
    }
    svgs.push_back(display::RenderErrorBarSvg(spec, series));
  }
  // The plane error of all showers against energy: its median and 68 % containment.
  const nlohmann::json& plane = tables.at("resolution_all_showers").at("plane_angle_deg").at("lg_energy");
  display::ErrorBarSpec spec{"Plane error against energy (accepted showers)",
                             "log10(E / eV)",
                             "angle between the planes [deg]",
                             1e300,
                             -1e300,
                             0.0,
                             1.0};
  display::ErrorBarSeries median{"median", {31, 119, 180}, {}}, contained{"68 % within", {214, 39, 40}, {}};
  for (const nlohmann::json& bin : plane.at("bins")) {
    const double low = bin["low"].get<double>(), high = bin["high"].get<double>(), x = (low + high) / 2;
    spec.xLo = std::min(spec.xLo, low);
    spec.xHi = std::max(spec.xHi, high);
    const double m = bin["median"].get<double>(), c = bin["containment_68"].get<double>();
    // Lower and upper end equal the value itself, so these points have no visible error bar.
    median.points.push_back({x, m, m, m});
    contained.points.push_back({x, c, c, c});
    // Leaves 10 % of room above the highest containment, but never less than the initial 1.0: a
    // value of 2.0 raises the top to 2.2, while 0.5 leaves it alone.
    spec.yHi = std::max(spec.yHi, c * 1.1);
  }
  svgs.push_back(display::RenderErrorBarSvg(spec, {median, contained}));
  return display::WithPlotSection(
      page, "efficiency", "Efficiency against the simulated truth",
      "Accepted: " + AcceptedNames(tables) +
          ". The fractions are of events that passed the lower trigger levels (the simulator's events are "
          "samples of triggers); bars: central 68.3 % intervals. docs/efficiency.md explains the tables.",
      svgs);
}

// Reads the counts of each shard, adds them up and makes the tables once from the sum. The first
// shard that is missing, unreadable or incompatible ends the merge.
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
      // The first shard becomes the starting tally, so its accepted classes are the ones the
      // others are compared with; the error message therefore names the first directory.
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
  // Without any shard directory merged is still null, which gives an empty text and false.
  text = merged ? JsonFileText(merged->Tables()) : std::string();
  return static_cast<bool>(merged);
}

}  // namespace eyet3::tool
