#pragma once
/// @file RunReport.h
/// @brief The summary of a classification run as one self-contained HTML file.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Display/EventPicture.h"
#include "Display/RatePlot.h"
#include "T3/T3Statistics.h"
#include "Display/TracePicture.h"
#include "Display/TruthConfusion.h"

class EyeEventClassifier;
class TEyeEvent;

namespace eyet3::display {

/// Where an event came from, for the captions of its display.
struct EventOrigin {
  std::string file;
  uint64_t index = 0;  ///< position of the event in its file, from 0
};

/// Options of a run report.
struct RunReportOptions {
  std::string title = "T3 classification run";
  /// Event displays kept for each class (the first events of the class in input order).
  unsigned picturesPerClass = 3;
  /// FADC traces drawn under each event display (the first selected pixels).
  unsigned tracesPerPicture = 4;
  /// When above 0, the page asks the browser to load it again after this many seconds (a page rewritten while a
  /// run goes on).
  unsigned reloadSeconds = 0;
};

/// Collects the result of every classified event of a run and writes the run's summary as HTML:
/// inputs, the statistics table, the confusion table against the truth (when the events carry one),
/// histograms per class, the mean classification time and the displays of the first events of each class.
///
/// The page is one file with inline CSS and SVG: no scripts, no fonts or images from elsewhere.
/// Per event it keeps a few numbers; displays are kept only for the first events of each class.
class RunReport {
 public:
  explicit RunReport(RunReportOptions options = {});

  /// Adds a line to the inputs section (a file, the built-in sample, a reader's summary).
  void AddInput(const std::string& text);
  /// Sets the library's own statistics (EyeEventClassifier::GetStatistics): its table is shown as the library
  /// prints it, and its mean times stand in when the caller timed no classification.
  void SetLibraryStatistics(const T3Statistics& statistics) { fLibraryStatistics = statistics; }

  /// Records the event the classifier has just classified; `seconds` is the wall time of its classification
  /// as the caller measured it, negative when unknown.
  void AddEvent(const TEyeEvent& event, const EyeEventClassifier& classifier, const EventOrigin& origin,
                double seconds);
  /// Records an event from its picture (which is kept when its class still wants displays), with the traces drawn
  /// under it (none when not given).
  void AddPicture(const EventPicture& picture, const EventOrigin& origin, double seconds, TracePicture traces = {});

  /// Sets the history of the run's rates, drawn in a section of its own: the events of each class in bins of
  /// `binSeconds` from the run's start, with a line of text above the plot (the rates now, say).
  void SetRateHistory(double binSeconds, std::vector<RateLine> lines, std::string text);

  /// Events recorded so far.
  uint64_t NEvents() const { return fRows.size(); }
  /// Events recorded so far in a row of the statistics table (an index into kT3ReportedClasses).
  uint64_t NEventsInRow(int row) const;

  /// The whole page.
  std::string Html() const;
  /// Writes the page to a file; false with a message when it cannot be written completely.
  bool WriteFile(const std::string& path, std::string& error) const;

 private:
  // The few numbers kept of every event.
  struct Row {
    int16_t classCode = 0;
    int32_t selected = -1;  // -1 when an input was missing
    float theta = 0.0f;     // degrees; NaN without a plane
    float phi = 0.0f;
    float signal = 0.0f;  // NaN without a plane
    float seconds = -1.0f;
  };
  struct Shown {
    EventPicture picture;
    EventOrigin origin;
    TracePicture traces;  // none for a picture added without its event
  };

  void Add(Row row, const std::string& truthKind);
  bool WantsPicture(int eventClass) const;

  std::string StatisticsSection() const;
  std::string ConfusionSection() const;
  std::string HistogramSection() const;
  std::string DisplaySection() const;
  std::string RateSection() const;

  RunReportOptions fOptions;
  std::vector<std::string> fInputs;
  T3Statistics fLibraryStatistics;
  std::vector<Row> fRows;
  TruthConfusion fConfusion;
  std::array<std::vector<Shown>, kT3NReportedClasses> fShown;
  bool fHasRates = false;
  double fRateBinSeconds = 0;
  std::vector<RateLine> fRateLines;
  std::string fRateText;
};

}  // namespace eyet3::display
