/*
 * Binds the two command-line options to one LiveSettings and starts the LiveMonitor from them;
 * parsing must come before Wanted and Start, which read what it stored.
 */
#include "t3/Follow/LiveOptions.h"

#include <unistd.h>

#include "t3/FileChecks.h"

namespace eyet3::tool {

// The options hold references to fSettings, so this object must outlive the parsing of app.
void LiveOptions::AddTo(CLI::App& app) {
  app.add_option("--metrics", fSettings.fMetrics,
                 "Answer GET /metrics on this address with the run's counters and rates (Prometheus text format); "
                 "a HOST of 127.0.0.1 when only :PORT is given")
      ->type_name("HOST:PORT");
  app.add_option("--live-report", fSettings.fReport,
                 "Rewrite this HTML page every few seconds with the rates' history, the run report as it stands "
                 "and a reload tag")
      ->type_name("OUT.html");
}

bool LiveOptions::Wanted(bool follow) const {
  return !fSettings.fMetrics.empty() || !fSettings.fReport.empty() || (follow && isatty(STDERR_FILENO) == 1);
}

std::unique_ptr<LiveMonitor> LiveOptions::Start(std::string& error) const {
  if (fSettings.fReport == "-") {
    error = "--live-report: a page rewritten as the run goes needs a file, not standard output";
    return nullptr;
  }
  // ClassifyCommand has checked it against the inputs and the other outputs before any file was made.
  if (!fSettings.fReport.empty() && !CanWrite(fSettings.fReport, error)) {
    error = "--live-report: " + error;
    return nullptr;
  }
  // With neither option set this still gives a monitor, which then has only the status line to
  // show.
  return LiveMonitor::Start(fSettings, error);
}

}  // namespace eyet3::tool
