#pragma once
/// @file EfficiencyOption.h
/// @brief The efficiency tables of `t3 classify --efficiency` and `t3 merge --efficiency`.

#include <set>
#include <string>
#include <vector>

#include "t3/ClassifyCommand.h"
#include "Run/EfficiencyTally.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

/// A shard's efficiency counts (`--shard-efficiency`), in its directory.
inline constexpr const char* kShardEfficiencyFile = "efficiency.json";

/// Adds `--efficiency`, `--accept` and `--shard-efficiency` to `t3 classify`.
void AddEfficiencyOption(ClassifyCommand& classify);
/// The classes of "NAME,CODE,..." (any spelling `--select class=` takes); false with `error` set.
bool ParseAcceptedClasses(const std::string& text, std::set<int>& classes, std::string& error);
/// The tables of this run (`t3 classify` with `--efficiency` or `--report`) once its events are done; null before,
/// or without either.
const nlohmann::json* EfficiencyTablesOfRun();
/// A run report's page with the curves of the tables in a section of their own (the page as it is when no shower
/// carried truth).
std::string WithEfficiencySection(const std::string& page, const nlohmann::json& tables);
/// The tables of the whole run from the shards' counts, as the file `--efficiency` writes; false with `error` set
/// when a shard has none, they cannot be read, or the shards accepted different classes.
bool MergedEfficiency(const std::vector<std::string>& shardDirs, std::string& text, std::string& error);

}  // namespace eyet3::tool
