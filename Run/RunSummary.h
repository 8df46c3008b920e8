#pragma once
/// @file RunSummary.h
/// @brief The machine-readable summary of a classification run (docs/run-summary.md), and its JSON form.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Run/ProgramFacts.h"
#include "T3/T3Statistics.h"

namespace eyet3::run {

/// Version of the summary's layout; it grows with any change a reader of the old one would misread.
inline constexpr int kRunSummaryVersion = 1;
/// Reader errors a summary lists; later ones are only counted.
inline constexpr std::size_t kSummaryErrorLimit = 100;

/// One input of the run, as it was when the run started, and what its reader found.
struct SummaryInput {
  std::string fPath;
  uint64_t fSize = 0;
  int64_t fModifiedNs = 0;  ///< modification time, ns since 1970; with the size it tells a changed file
  std::string fCrc32;       ///< zlib's CRC-32 of the whole file, 8 hex digits; empty when not read
  bool fOpened = false;     ///< the reader opened it (else an error says why)
  uint64_t fEventsRead = 0;
  uint64_t fEventsSkipped = 0;
};

/// Events of one truth kind given one class.
struct ConfusionCount {
  std::string fTruth;
  int fClass = 0;
  uint64_t fEvents = 0;
};

/// A shard a merged summary was made from.
struct SummaryShard {
  std::string fShard;  ///< "K/N"
  std::string fDirectory;
  std::string fHost;
  std::string fStartTime;
  std::string fEndTime;
};

/// Everything the summary says; filled by a run, or by the merge of shards.
struct RunSummary {
  ProgramFacts fProgram;
  std::vector<std::string> fCommandLine;
  std::vector<std::pair<std::string, std::string>> fOptions;  ///< the options that shape the results
  std::string fHost;
  std::string fStartTime;  ///< UTC, ISO 8601
  std::string fEndTime;
  unsigned fJobs = 1;
  std::string fShard;  ///< "K/N" for one shard's own summary, else empty
  std::vector<SummaryShard> fShards;
  std::vector<SummaryInput> fInputs;
  T3Statistics fStatistics;
  uint64_t fClassified = 0;
  uint64_t fSkipped = 0;
  bool fInterrupted = false;
  uint64_t fReaderErrorCount = 0;
  std::vector<std::string> fReaderErrors;  ///< the first kSummaryErrorLimit, as the run printed them
  std::vector<ConfusionCount> fConfusion;  ///< in the order the pairs first appeared
  int fExitStatus = 0;

  /// Adds a reader error (kept while below the limit).
  void AddReaderError(const std::string& text);
  /// Adds one event of a truth kind and class to the confusion counts.
  void CountTruth(const std::string& truth, int eventClass, uint64_t events = 1);
};

/// The summary as JSON.
nlohmann::json SummaryToJson(const RunSummary& summary);
/// Reads back what SummaryToJson wrote; throws nlohmann::json::exception on a field of the wrong kind.
RunSummary SummaryFromJson(const nlohmann::json& json);
/// Writes JSON to `path` (through a temporary file renamed into place), indented (-1: on one line), text that is
/// not UTF-8 as U+FFFD; false with `error` set when it cannot.
bool WriteJsonFile(const std::string& path, const nlohmann::json& json, std::string& error, int indent = 2);
/// The text WriteJsonFile writes.
std::string JsonFileText(const nlohmann::json& json, int indent = 2);
/// Reads a JSON file; false with `error` set (naming the file) when it cannot be read or parsed.
bool ReadJsonFile(const std::string& path, nlohmann::json& json, std::string& error);

/// The current time, UTC, ISO 8601 with seconds ("2026-12-24T20:15:03Z").
std::string UtcNow();
/// This machine's host name.
std::string HostName();
/// CRC-32 as 8 lower-case hex digits.
std::string Crc32Hex(uint32_t crc);

}  // namespace eyet3::run
