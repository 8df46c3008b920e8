#pragma once
/// @file LiveMonitor.h
/// @brief What a shifter watches of a run as it goes: the status line, `--metrics` and `--live-report`.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Display/RunReport.h"
#include "Run/ClassifyObserver.h"
#include "t3/Follow/LiveRates.h"
#include "t3/Follow/MetricsServer.h"
#include "Run/RunWatcher.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

/// What to show.
struct LiveSettings {
  /// The address to answer GET /metrics on ("HOST:PORT", see ParseListenAddress); empty for none.
  std::string fMetrics;
  /// The HTML page rewritten as the run goes; empty for none.
  std::string fReport;
  /// How often the page is rewritten, and how often it asks the browser to load it again.
  unsigned fReportSeconds = 3;
};

/// Counts every event it is handed (an observer of the run) and what the run tells of its reading (a watcher), into
/// LiveRates; makes the status line from them, serves them as metrics, and rewrites the live page every few seconds
/// under a temporary name, renamed when whole. At the run's end the page is written once more, without its reload.
class LiveMonitor : public ClassifyObserver, public RunWatcher {
 public:
  /// Starts what `settings` asks (the server listening, the page's name checked); null with `error` set when it
  /// cannot.
  static std::unique_ptr<LiveMonitor> Start(const LiveSettings& settings, std::string& error);

  void OnStart(EyeEventClassifier& classifier) override;
  bool OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
               const EyeEventClassifier& classifier) override;
  bool OnFinish(const ClassifyTotals& totals) override;
  std::string Error() const override { return fError; }

  void OnProgress(const ReadProgress& progress) override;
  std::string StatusLine() override;

 private:
  explicit LiveMonitor(LiveSettings settings) : fSettings(std::move(settings)) {}
  /// Writes the page when it is due; false with fError set when it cannot be written.
  bool RewriteWhenDue();
  /// The page now; `ended` drops the reload and says the run is over.
  std::string Page(bool ended);

  LiveSettings fSettings;
  LiveRates fRates;
  std::unique_ptr<MetricsServer> fServer;
  std::unique_ptr<display::RunReport> fReport;
  std::vector<std::string> fFiles;  // the inputs seen so far, in order
  std::chrono::steady_clock::time_point fLastPage{};
  bool fPageFailed = false;
  std::string fError;
};

}  // namespace eyet3::tool
