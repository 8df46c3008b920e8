#pragma once
/// @file ShardReport.h
/// @brief The run report of a run made of shards: what each shard keeps of its events (`--shard-report`), and the
/// report `t3 merge --report` builds from it, the page one run would have written.

#include <memory>
#include <string>
#include <vector>

#include "ClassifyObserver.h"
#include "RunSummary.h"
#include "ShardMerge.h"

namespace eyet3::tool {

/// Files of a shard's report data.
inline constexpr const char* kShardReportEventsFile = "report-events.txt";
inline constexpr const char* kShardReportPicturesFile = "report-pictures.json";

/// Keeps, in a shard's directory, the few numbers the report shows of every event and the pictures of the first
/// events of each class (the only ones a report of the whole run can show).
std::unique_ptr<ClassifyObserver> MakeShardReportData(const std::string& dir, std::string& error);

/// Writes the report of the whole run to `path` from the shards' report data; false with `error` set when a
/// shard has none or it cannot be read or written.
bool WriteMergedReport(const std::vector<OrderedShard>& shards, const RunSummary& summary, const std::string& path,
                       std::string& error);

}  // namespace eyet3::tool
