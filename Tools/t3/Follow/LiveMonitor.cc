/*
 * Turns the events and reading progress of a run into a status line, a metrics endpoint and an
 * HTML page that is rewritten while the run lasts. OnEvent feeds LiveRates and, if a page is
 * wanted, the RunReport; all three outputs draw on snapshots of those rates. OnProgress triggers
 * the rewrites, and OnFinish writes the last page. A page that cannot be written does not stop the
 * run: the error is kept in fError and makes OnFinish return false.
 */
#include "t3/Follow/LiveMonitor.h"

#include <algorithm>
#include <cstdio>

#include "Display/ColourScale.h"
#include "Explain/ClassNames.h"
#include "Run/EventCount.h"
#include "Run/OutputFile.h"
#include "Run/RunSummary.h"
#include "t3/Follow/MetricsText.h"
#include "t3/ToolRecorder.h"

namespace eyet3::tool {

namespace {

/// The classes shown on the status line, at most: those of the highest rates in the last minute.
constexpr std::size_t kStatusClasses = 4;

// Two decimals below 10 and one from there on: 3.456 gives 3.46/s, 12.34 gives 12.3/s.
std::string Rate(double perSecond) {
  char text[32];
  std::snprintf(text, sizeof text, perSecond < 10 ? "%.2f/s" : "%.1f/s", perSecond);
  return text;
}

}  // namespace

std::unique_ptr<LiveMonitor> LiveMonitor::Start(const LiveSettings& settings, std::string& error) {
  std::unique_ptr<LiveMonitor> monitor(new LiveMonitor(settings));
  if (!settings.fReport.empty()) {
    display::RunReportOptions options;
    options.title = "T3 classification run (live)";
    options.reloadSeconds = settings.fReportSeconds;
    monitor->fReport = std::make_unique<display::RunReport>(options);
  }
  if (!settings.fMetrics.empty()) {
    std::string host;
    int port = 0;
    if (!ParseListenAddress(settings.fMetrics, host, port, error)) {
      error = "--metrics: " + error;
      return nullptr;
    }
    // The server's callback keeps a reference into the monitor. It stays valid because the monitor
    // is on the heap, and because fServer is declared after fRates and so is destroyed first.
    LiveRates& rates = monitor->fRates;
    monitor->fServer = MetricsServer::Start(
        host, port, [&rates] { return MetricsText(rates.Snapshot(LiveRates::Clock::now())); }, error);
    if (!monitor->fServer) {
      error = "--metrics: " + error;
      return nullptr;
    }
    // A colon in the host means an IPv6 address, which needs brackets in a URL to set it apart
    // from the port.
    const bool v6 = host.find(':') != std::string::npos;
    std::fprintf(stderr, "t3: --metrics: http://%s%s%s:%d/metrics\n", v6 ? "[" : "", host.c_str(), v6 ? "]" : "",
                 monitor->fServer->Port());
  }
  return monitor;
}

void LiveMonitor::OnStart(EyeEventClassifier& classifier) {
  if (fReport) ListenToClassifier(classifier);  // the page's displays show the steps that decided each class
}

bool LiveMonitor::OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
                          const EyeEventClassifier& classifier) {
  fRates.Count(event, classifier.GetEventClass(), LiveRates::Clock::now());
  if (!fReport) return true;
  // Only a change of file adds a name, so a run of events from one file lists it once.
  if (fFiles.empty() || fFiles.back() != file) fFiles.push_back(file);
  fReport->AddEvent(event, classifier, {file, index}, -1.0);
  return true;
}

void LiveMonitor::OnProgress(const ReadProgress& progress) {
  fRates.SetProgress(progress);
  if (fReport && !fPageFailed) RewriteWhenDue();
}

// fLastPage starts at the zero time point, so the first call writes at once. It is set before the
// write, so the interval runs from the start of one rewrite to the start of the next.
bool LiveMonitor::RewriteWhenDue() {
  const auto now = std::chrono::steady_clock::now();
  if (fLastPage != std::chrono::steady_clock::time_point{} &&
      now - fLastPage < std::chrono::seconds(fSettings.fReportSeconds))
    return true;
  fLastPage = now;
  std::string error;
  if (OutputFile::WriteWhole(fSettings.fReport, Page(false), error)) return true;
  // Said once; the run goes on, and fails at its end.
  fPageFailed = true;
  fError = "--live-report: " + error;
  std::fprintf(stderr, "t3: %s\n", fError.c_str());
  return false;
}

std::string LiveMonitor::Page(bool ended) {
  const RateSnapshot snapshot = fRates.Snapshot(LiveRates::Clock::now(), true);
  std::vector<display::RateLine> lines;
  for (const auto& [eventClass, bins] : snapshot.fHistory.fByClass)
    lines.push_back({explain::ClassWords(eventClass), display::ClassColour(eventClass),
                     std::vector<double>(bins.begin(), bins.end())});
  std::string text = EventCount(snapshot.fClassified) + " in " +
                     std::to_string(static_cast<long long>(snapshot.fRunSeconds)) + " s; last minute " +
                     Rate(snapshot.fAll[kWallClock][kLastMinute]) + ", last ten minutes " +
                     Rate(snapshot.fAll[kWallClock][kLastTenMinutes]) + " by the wall clock";
  if (snapshot.fHasStamp)
    text += "; by the events' GPS time stamps " + Rate(snapshot.fAll[kGpsClock][kLastMinute]) + " and " +
            Rate(snapshot.fAll[kGpsClock][kLastTenMinutes]);
  text += ". " + std::string(ended ? "The run has ended: " : "Written ") + UtcNow() +
          (ended ? "." : ", again every " + std::to_string(fSettings.fReportSeconds) + " s.");
  fReport->SetRateHistory(snapshot.fHistory.fBinSeconds, std::move(lines), text);
  if (ended) return fReport->Html();
  // The inputs and statistics so far go onto a copy. Added to fReport itself, the inputs would
  // pile up with each rewrite and stand beside those OnFinish adds.
  display::RunReport page = *fReport;
  for (const std::string& file : fFiles) page.AddInput(file);
  page.SetLibraryStatistics(EyeEventClassifier::GetInstance().GetStatistics());
  return page.Html();
}

bool LiveMonitor::OnFinish(const ClassifyTotals& totals) {
  fServer.reset();  // stops answering before the run's last words
  if (!fReport) return fError.empty();
  // These come before Page(true), which renders fReport itself and adds no inputs or statistics.
  for (const ClassifyInput& input : totals.fInputs) fReport->AddInput(DescribeInput(input));
  if (totals.fInterrupted) fReport->AddInput("the run was interrupted");
  fReport->SetLibraryStatistics(totals.fStatistics ? *totals.fStatistics
                                                   : EyeEventClassifier::GetInstance().GetStatistics());
  std::string page = Page(true);
  // The last page has no reload: the run that rewrote it is over.
  const std::string reload = "<meta http-equiv=\"refresh\"";
  // The reload was set when the report was made, so its tag is cut from the finished text, up to
  // the end of its line.
  if (const std::size_t at = page.find(reload); at != std::string::npos) page.erase(at, page.find('\n', at) + 1 - at);
  std::string error;
  // An error kept from an earlier rewrite is not cleared by a good write here, so the result is
  // still false.
  if (!OutputFile::WriteWhole(fSettings.fReport, page, error)) fError = "--live-report: " + error;
  return fError.empty();
}

std::string LiveMonitor::StatusLine() {
  const RateSnapshot s = fRates.Snapshot(LiveRates::Clock::now());
  std::string line = EventCount(s.fClassified) + ", " + Rate(s.fAll[kWallClock][kLastMinute]) + " last min, " +
                     Rate(s.fAll[kWallClock][kLastTenMinutes]) + " 10 min";
  if (s.fHasStamp) line += " (GPS " + Rate(s.fAll[kGpsClock][kLastMinute]) + ")";
  // The pointers lead into s.fSeries, which is not changed while they are used. Mirror 0 holds
  // each event once; the per-mirror series would show a class several times.
  std::vector<const RateSeries*> classes;
  for (const RateSeries& series : s.fSeries)
    if (series.fMirror == 0) classes.push_back(&series);
  // Highest rate first; the stable sort leaves classes of equal rate in the snapshot's order, so
  // they do not swap places.
  std::stable_sort(classes.begin(), classes.end(), [](const RateSeries* a, const RateSeries* b) {
    return a->fRates[kWallClock][kLastMinute] > b->fRates[kWallClock][kLastMinute];
  });
  for (std::size_t i = 0; i < classes.size() && i < kStatusClasses; ++i)
    line += (i == 0 ? " | " : ", ") + explain::ClassWords(classes[i]->fClass) + " " +
            Rate(classes[i]->fRates[kWallClock][kLastMinute]);
  if (s.fProgress.fDamaged > 0) line += " | " + std::to_string(s.fProgress.fDamaged) + " damaged";
  if (s.fProgress.fLagKnown && s.fProgress.fLagBytes > 0)
    line += " | " + std::to_string(s.fProgress.fLagBytes) + " bytes behind";
  return line;
}

}  // namespace eyet3::tool
