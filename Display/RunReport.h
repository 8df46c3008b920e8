#pragma once
/// @file RunReport.h
/// @brief The summary of a classification run as one self-contained HTML file.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "EventPicture.h"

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
};

/// Collects the result of every classified event of a run and writes the run's summary as HTML:
/// inputs, the statistics table, the confusion table against the truth (when the events carry one),
/// histograms per class, the mean classification time and the displays of the first events of each class.
///
/// The page is one file with inline CSS and SVG: no scripts, no fonts or images from elsewhere.
/// Per event it keeps a few numbers; displays are kept only for the first events of each class.
class RunReport {
 public:
  /// The classes in the order and with the names of the library's statistics table.
  static constexpr int kNClassRows = 10;
  /// Row of the statistics table for a class code: codes the library does not count separately are unclassified.
  static int ClassRow(int eventClass);
  /// Name of a row of the statistics table ("Large Event", ..., "Unclassified").
  static const char* ClassRowName(int row);

  explicit RunReport(RunReportOptions options = {});

  /// Adds a line to the inputs section (a file, the built-in sample, a reader's summary).
  void AddInput(const std::string& text);
  /// Sets the library's own statistics table, shown as it printed it (see CaptureStatistics).
  void SetLibraryStatistics(std::string text) { fLibraryStatistics = std::move(text); }

  /// Records the event the classifier has just classified; `seconds` is the wall time of its classification
  /// as the caller measured it, negative when unknown.
  void AddEvent(const TEyeEvent& event, const EyeEventClassifier& classifier, const EventOrigin& origin,
                double seconds);
  /// Records an event from its picture (which is kept when its class still wants displays).
  void AddPicture(const EventPicture& picture, const EventOrigin& origin, double seconds);

  /// Events recorded so far.
  uint64_t NEvents() const { return fRows.size(); }
  /// Events recorded so far in a row of the statistics table.
  uint64_t NEventsInRow(int row) const;

  /// The whole page.
  std::string Html() const;
  /// Writes the page to a file; false with a message when it cannot be written completely.
  bool WriteFile(const std::string& path, std::string& error) const;

  /// What the classifier's PrintStatistics writes, as text.
  static std::string CaptureStatistics(EyeEventClassifier& classifier);
  /// The mean real and CPU time per event, in milliseconds, from such a table; false when it has none.
  static bool ParseMeanTimes(const std::string& table, double& realMs, double& cpuMs);

 private:
  // The few numbers kept of every event.
  struct Row {
    int16_t classCode = 0;
    int16_t truth = -1;     // index into fTruthKinds, -1 without truth
    int32_t selected = -1;  // -1 when an input was missing
    float theta = 0.0f;     // degrees; NaN without a plane
    float phi = 0.0f;
    float signal = 0.0f;  // NaN without a plane
    float seconds = -1.0f;
  };
  struct Shown {
    EventPicture picture;
    EventOrigin origin;
  };

  void Add(Row row, const std::string& truthKind);
  bool WantsPicture(int eventClass) const;

  std::string StatisticsSection() const;
  std::string ConfusionSection() const;
  std::string HistogramSection() const;
  std::string DisplaySection() const;

  RunReportOptions fOptions;
  std::vector<std::string> fInputs;
  std::string fLibraryStatistics;
  std::vector<Row> fRows;
  std::vector<std::string> fTruthKinds;
  std::array<std::vector<Shown>, kNClassRows> fShown;
};

}  // namespace eyet3::display
