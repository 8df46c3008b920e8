#pragma once
/// @file ShardReport.h
/// @brief The run report of a run made of shards: what each shard keeps of its events (`--shard-report`), and the
/// report `t3 merge --report` builds from it, the page one run would have written.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Run/ClassifyObserver.h"
#include "Display/RunReport.h"
#include "T3/T3Statistics.h"
#include "Run/RunSummary.h"
#include "Run/ShardMerge.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

/// Which events of a run (or of one piece of it) have their pictures kept: the first of each class, as many as a
/// report shows. The first of a run are among the first of the piece that holds them.
class ReportPictureChoice {
 public:
  /// Whether an event of this class is among the first; counts it.
  bool Wants(int eventClass);
  /// Whether it would be, without counting it.
  bool Would(int eventClass) const;

 private:
  std::array<unsigned, kT3NReportedClasses> fShown{};
};

/// The few numbers the report shows of an event it draws no picture of.
struct ReportNumbers {
  int eventClass = 0;
  bool missingInput = false;
  int nSelected = 0;
  bool hasPlane = false;
  float sdpTheta = 0.0f;
  float sdpPhi = 0.0f;
  float totalSignal = 0.0f;
  std::string truthKind;

  /// Those of the event the classifier has just classified.
  static ReportNumbers Of(const TEyeEvent& event, const EyeEventClassifier& classifier);
};

/// The line of report data of an event (ended by a line break): its ReportNumbers; `index` is its position (in
/// its file, or in a piece of it).
std::string ReportEventLine(uint64_t index, const TEyeEvent& event, const EyeEventClassifier& classifier);
/// The event's picture and traces, as the report draws them, as JSON.
nlohmann::json ReportPicture(const TEyeEvent& event, const EyeEventClassifier& classifier);
/// Adds the event of a line of report data to `report`, at position `indexBase` plus the line's, with its picture
/// when one was kept (else null); false with `error` set when the data are damaged.
bool AddReportEvent(display::RunReport& report, const std::string& line, const nlohmann::json* picture,
                    const std::string& file, uint64_t indexBase, std::string& error);
/// Adds an event to `report`: its picture and traces when one was kept (not null), else its numbers.
void AddReportEvent(display::RunReport& report, const ReportNumbers& numbers, const display::EventPicture* picture,
                    display::TracePicture traces, const display::EventOrigin& origin);

/// Keeps, in a shard's directory, the few numbers the report shows of every event and the pictures of the first
/// events of each class (the only ones a report of the whole run can show).
std::unique_ptr<ClassifyObserver> MakeShardReportData(const std::string& dir, std::string& error);

/// The report of the whole run (its HTML in `html`) from the shards' report data; false with `error` set when a
/// shard has none or it cannot be read.
bool MergedReport(const std::vector<OrderedShard>& shards, const RunSummary& summary, std::string& html,
                  std::string& error);

}  // namespace eyet3::tool
