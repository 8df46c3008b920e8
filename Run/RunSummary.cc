/*
 * Gathers the figures of a run, turns them into a JSON document and reads such a document back.
 * SummaryToJson and SummaryFromJson mirror each other key by key, so a key renamed in one must be
 * renamed in the other. JsonFileText, WriteJsonFile and ReadJsonFile move JSON between memory and
 * disk without knowing the summary's layout. The small functions at the end make the time, host
 * and checksum texts in the form the summary stores.
 */
#include "Run/RunSummary.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "Run/OutputFile.h"

namespace eyet3::run {

using nlohmann::json;

// The count goes on past the limit while the list stops: after 250 errors fReaderErrorCount is 250
// and fReaderErrors holds the first 100.
void RunSummary::AddReaderError(const std::string& text) {
  ++fReaderErrorCount;
  if (fReaderErrors.size() < kSummaryErrorLimit) fReaderErrors.push_back(text);
}

// Searches the list in line instead of using a map, which keeps the pairs in order of first
// appearance; the list stays short, with one entry per pair of truth kind and class. An events
// above 1 adds a whole count at once.
void RunSummary::CountTruth(const std::string& truth, int eventClass, uint64_t events) {
  for (ConfusionCount& count : fConfusion) {
    if (count.fTruth == truth && count.fClass == eventClass) {
      count.fEvents += events;
      return;
    }
  }
  fConfusion.push_back({truth, eventClass, events});
}

json SummaryToJson(const RunSummary& s) {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, any
  // other an array. The explicit json::object() makes an empty set of libraries come out as {} and
  // not as null.
  json program = {{"name", s.fProgram.fName},
                  {"version", s.fProgram.fVersion},
                  {"git_commit", s.fProgram.fGitCommit},
                  {"build_type", s.fProgram.fBuildType},
                  {"compiler", s.fProgram.fCompiler},
                  {"libraries", json::object()}};
  for (const auto& [name, version] : s.fProgram.fLibraries) program["libraries"][name] = version;
  // Options are set by key, so if a name occurs twice the later value replaces the earlier one.
  json options = json::object();
  for (const auto& [name, value] : s.fOptions) options[name] = value;
  json run = {{"command_line", s.fCommandLine}, {"options", options},     {"host", s.fHost},
              {"start_time", s.fStartTime},     {"end_time", s.fEndTime}, {"jobs", s.fJobs}};
  // The keys shard and shards are left out when empty, and SummaryFromJson asks for them with
  // contains() before reading.
  if (!s.fShard.empty()) run["shard"] = s.fShard;
  if (!s.fShards.empty()) {
    run["shards"] = json::array();
    for (const SummaryShard& shard : s.fShards)
      run["shards"].push_back({{"shard", shard.fShard},
                               {"directory", shard.fDirectory},
                               {"host", shard.fHost},
                               {"start_time", shard.fStartTime},
                               {"end_time", shard.fEndTime}});
  }
  json inputs = json::array();
  for (const SummaryInput& in : s.fInputs) {
    // A checksum that was not computed is written as null, which the reader turns back into an
    // empty string.
    inputs.push_back({{"path", in.fPath},
                      {"size", in.fSize},
                      {"modified_ns", in.fModifiedNs},
                      {"crc32", in.fCrc32.empty() ? json(nullptr) : json(in.fCrc32)},
                      {"opened", in.fOpened},
                      {"events_read", in.fEventsRead},
                      {"events_skipped", in.fEventsSkipped}});
  }
  // The order of kT3ReportedClasses is part of the format: SummaryFromJson takes the counts by
  // position and does not look at the names.
  json classes = json::array();
  for (std::size_t row = 0; row < kT3ReportedClasses.size(); ++row)
    classes.push_back({{"name", kT3ReportedClasses[row].fLabel}, {"events", s.fStatistics.fCounts[row]}});
  // Stays null when no event was timed, which also avoids dividing by zero. Otherwise it is the
  // mean in milliseconds: 3 seconds over 1500 timed events give 3 * 1000 / 1500 = 2.
  json times = nullptr;
  if (s.fStatistics.fNTimed > 0) {
    const double n = static_cast<double>(s.fStatistics.fNTimed);
    times = {{"real", s.fStatistics.fRealSeconds * 1000.0 / n}, {"cpu", s.fStatistics.fCpuSeconds * 1000.0 / n}};
  }
  json confusion = json::array();
  for (const ConfusionCount& c : s.fConfusion)
    confusion.push_back({{"truth", c.fTruth}, {"class", c.fClass}, {"events", c.fEvents}});
  return {
      {"schema", "eyet3-run-summary"},
      {"schema_version", kRunSummaryVersion},
      {"program", program},
      {"run", run},
      {"inputs", inputs},
      {"events", {{"classified", s.fClassified}, {"skipped", s.fSkipped}, {"interrupted", s.fInterrupted}}},
      {"classes", classes},
      {"statistics",
       {{"real_seconds", s.fStatistics.fRealSeconds},
        {"cpu_seconds", s.fStatistics.fCpuSeconds},
        {"timed_events", s.fStatistics.fNTimed}}},
      {"mean_time_ms", times},
      {"reader_errors", {{"count", s.fReaderErrorCount}, {"limit", kSummaryErrorLimit}, {"first", s.fReaderErrors}}},
      {"confusion", confusion},
      {"exit_status", s.fExitStatus}};
}

// Keys read with at() are required: a missing one throws, as does a value of the wrong kind. The
// mean times and the error limit are not read back, as the first follow from the statistics and
// the second is a constant.
RunSummary SummaryFromJson(const json& j) {
  RunSummary s;
  const json& program = j.at("program");
  s.fProgram.fName = program.at("name").get<std::string>();
  s.fProgram.fVersion = program.at("version").get<std::string>();
  s.fProgram.fGitCommit = program.at("git_commit").get<std::string>();
  s.fProgram.fBuildType = program.at("build_type").get<std::string>();
  s.fProgram.fCompiler = program.at("compiler").get<std::string>();
  // A json object keeps its keys sorted, so libraries and options come back in alphabetical order,
  // whatever order they had when written.
  for (const auto& [name, version] : program.at("libraries").items())
    s.fProgram.fLibraries.emplace_back(name, version.get<std::string>());
  const json& run = j.at("run");
  s.fCommandLine = run.at("command_line").get<std::vector<std::string>>();
  for (const auto& [name, value] : run.at("options").items()) s.fOptions.emplace_back(name, value.get<std::string>());
  s.fHost = run.at("host").get<std::string>();
  s.fStartTime = run.at("start_time").get<std::string>();
  s.fEndTime = run.at("end_time").get<std::string>();
  s.fJobs = run.at("jobs").get<unsigned>();
  if (run.contains("shard")) s.fShard = run.at("shard").get<std::string>();
  if (run.contains("shards")) {
    for (const json& shard : run.at("shards"))
      s.fShards.push_back({shard.at("shard").get<std::string>(), shard.at("directory").get<std::string>(),
                           shard.at("host").get<std::string>(), shard.at("start_time").get<std::string>(),
                           shard.at("end_time").get<std::string>()});
  }
  for (const json& in : j.at("inputs")) {
    SummaryInput input;
    input.fPath = in.at("path").get<std::string>();
    input.fSize = in.at("size").get<uint64_t>();
    input.fModifiedNs = in.at("modified_ns").get<int64_t>();
    if (!in.at("crc32").is_null()) input.fCrc32 = in.at("crc32").get<std::string>();
    input.fOpened = in.at("opened").get<bool>();
    input.fEventsRead = in.at("events_read").get<uint64_t>();
    input.fEventsSkipped = in.at("events_skipped").get<uint64_t>();
    s.fInputs.push_back(input);
  }
  const json& events = j.at("events");
  s.fClassified = events.at("classified").get<uint64_t>();
  s.fSkipped = events.at("skipped").get<uint64_t>();
  s.fInterrupted = events.at("interrupted").get<bool>();
  const json& classes = j.at("classes");
  // The size is checked before counts are taken by position. This throws std::runtime_error, which
  // is not a json::exception, so a caller handling both kinds has to catch std::exception.
  if (classes.size() != kT3ReportedClasses.size()) throw std::runtime_error("classes: not the ten reported classes");
  for (std::size_t row = 0; row < kT3ReportedClasses.size(); ++row)
    s.fStatistics.fCounts[row] = classes.at(row).at("events").get<int>();
  const json& stats = j.at("statistics");
  s.fStatistics.fRealSeconds = stats.at("real_seconds").get<double>();
  s.fStatistics.fCpuSeconds = stats.at("cpu_seconds").get<double>();
  s.fStatistics.fNTimed = stats.at("timed_events").get<int>();
  const json& errors = j.at("reader_errors");
  s.fReaderErrorCount = errors.at("count").get<uint64_t>();
  s.fReaderErrors = errors.at("first").get<std::vector<std::string>>();
  for (const json& c : j.at("confusion"))
    s.fConfusion.push_back(
        {c.at("truth").get<std::string>(), c.at("class").get<int>(), c.at("events").get<uint64_t>()});
  s.fExitStatus = j.at("exit_status").get<int>();
  return s;
}

// An indent of -1 makes dump put everything on one line, so with the added line break the result
// is exactly one line of text.
std::string JsonFileText(const json& j, int indent) {
  // Names of files and command lines need not be UTF-8: what is not is written as U+FFFD, as the explanations do.
  return j.dump(indent, ' ', false, json::error_handler_t::replace) + '\n';
}

bool WriteJsonFile(const std::string& path, const json& j, std::string& error, int indent) {
  return OutputFile::WriteWhole(path, JsonFileText(j, indent), error);
}

bool ReadJsonFile(const std::string& path, json& j, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, parse returns a discarded value for bad text instead of throwing.
  // An empty file ends up here too, as empty text is not JSON. On failure j has lost its former
  // value.
  j = json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) {
    error = path + ": not valid JSON";
    return false;
  }
  return true;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the local struct, where gmtime would use a static buffer shared between
  // threads.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string HostName() {
  // The array is zeroed and its last byte kept out of the call, so the name is terminated even if
  // gethostname cuts it off without a null.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string Crc32Hex(uint32_t crc) {
  // Eight digits and the terminating null. Leading zeros are kept, so 0x1a2b gives "00001a2b" and
  // a checksum of zero still differs from the empty string that means not read.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

}  // namespace eyet3::run
