/*
 * Decides whether shard directories make up one run and joins their records into one summary.
 * CheckShardFiles compares one directory with its record, and CheckShardSet compares the shards
 * with each other; both return an empty string or a message. OrderShards then sorts the shards and
 * works out how far earlier shares got into the file each one continues, which NumberedError adds
 * to piece-local positions. MergedSummary takes that ordered list and relies on the set check: it
 * reads the first shard without testing for an empty list and indexes the other shards' counts by
 * the first shard's inputs.
 */
#include "Run/ShardMerge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

#include "Run/ExitStatus.h"
#include "Run/JoinedCrc32.h"

namespace eyet3::run {

namespace {

std::string Name(const ShardId& id) { return std::to_string(id.fIndex) + "/" + std::to_string(id.fCount); }

std::string Describe(const SummaryInput& in) {
  return in.fPath + " (" + std::to_string(in.fSize) + " bytes, modified " + std::to_string(in.fModifiedNs) + " ns)";
}

/// Where two shards' inputs differ, or empty.
std::string InputDifference(const RunSummary& a, const RunSummary& b) {
  if (a.fInputs.size() != b.fInputs.size())
    return std::to_string(b.fInputs.size()) + " inputs against " + std::to_string(a.fInputs.size());
  // Inputs are compared position by position, so the same files given in another order count as
  // different, and so does a file whose modification time alone has changed.
  for (std::size_t i = 0; i < a.fInputs.size(); ++i) {
    const SummaryInput& x = a.fInputs[i];
    const SummaryInput& y = b.fInputs[i];
    if (x.fPath != y.fPath || x.fSize != y.fSize || x.fModifiedNs != y.fModifiedNs)
      return "input " + std::to_string(i + 1) + " is " + Describe(y) + " against " + Describe(x);
  }
  return {};
}

}  // namespace

// The order of the checks matters: failed shards are listed together before any summaries are
// compared, and equal counts N are established before the table by index is sized from the first
// shard.
std::string CheckShardSet(const std::vector<LoadedShard>& shards) {
  if (shards.empty()) return "no shard directories given";
  std::string failed;
  for (const LoadedShard& s : shards) {
    if (s.fRecord.fOutcome != ShardRecord::kComplete)
      failed += "\n  shard " + Name(s.fRecord.fId) + " in " + s.fDirectory + ": " + s.fRecord.fFailure;
  }
  if (!failed.empty()) return "failed shards (rerun them, then merge again):" + failed;
  const LoadedShard& first = shards.front();
  const RunSummary& reference = first.fRecord.fSummary;
  for (const LoadedShard& s : shards) {
    const RunSummary& summary = s.fRecord.fSummary;
    const std::string pair = s.fDirectory + " and " + first.fDirectory;
    if (s.fRecord.fId.fCount != first.fRecord.fId.fCount)
      return "shards of different splits: " + s.fDirectory + " is shard " + Name(s.fRecord.fId) + ", " +
             first.fDirectory + " is shard " + Name(first.fRecord.fId);
    if (summary.fProgram.fVersion != reference.fProgram.fVersion ||
        summary.fProgram.fGitCommit != reference.fProgram.fGitCommit)
      return "shards of different programs: " + s.fDirectory + " was made by t3 " + summary.fProgram.fVersion +
             " (commit " + summary.fProgram.fGitCommit + "), " + first.fDirectory + " by t3 " +
             reference.fProgram.fVersion + " (commit " + reference.fProgram.fGitCommit + ")";
    const std::string inputs = InputDifference(reference, summary);
    if (!inputs.empty()) return "shards of different inputs: " + pair + " differ: " + inputs;
    if (summary.fOptions != reference.fOptions) {
      std::string which;
      for (std::size_t i = 0; i < std::max(summary.fOptions.size(), reference.fOptions.size()); ++i) {
        // Lists of unequal length are compared as if padded: when 3 options meet 4 that begin
        // alike, the message sets "(none)" against the fourth.
        const auto option = [](const RunSummary& r, std::size_t k) {
          return k < r.fOptions.size() ? r.fOptions[k].first + "=" + r.fOptions[k].second : std::string("(none)");
        };
        if (option(summary, i) != option(reference, i)) {
          which = option(summary, i) + " against " + option(reference, i);
          break;
        }
      }
      return "shards of different options: " + pair + " differ: " + which;
    }
  }
  const unsigned n = first.fRecord.fId.fCount;
  std::vector<const LoadedShard*> byIndex(n, nullptr);
  for (const LoadedShard& s : shards) {
    const unsigned k = s.fRecord.fId.fIndex;
    // An index of N or more would reach past the table, so it is refused before the lookup.
    if (k >= n) return s.fDirectory + ": shard " + Name(s.fRecord.fId) + " does not exist";
    if (byIndex[k])
      return "shard " + Name(s.fRecord.fId) + " given twice: " + byIndex[k]->fDirectory + " and " + s.fDirectory;
    byIndex[k] = &s;
  }
  std::string missing;
  for (unsigned k = 0; k < n; ++k) {
    // With only 0/4 and 2/4 given, the list reads "1/4, 3/4".
    if (!byIndex[k]) missing += (missing.empty() ? "" : ", ") + Name({k, n});
  }
  if (!missing.empty()) return "incomplete set of shards: missing " + missing;
  for (const LoadedShard& s : shards) {
    for (const PieceRecord& p : s.fRecord.fPieces) {
      if (p.fCounts.fCutInsideEvent)
        return "shard " + Name(s.fRecord.fId) + " in " + s.fDirectory + " ends inside an event of " +
               s.fRecord.fSummary.fInputs[p.fPiece.fInput].fPath +
               " (the event's own bytes hold a frame header, taken for the next event's start): the shares do not "
               "hold that file's events as its reader does; run the shards again with another N";
    }
  }
  return {};
}

std::vector<OrderedShard> OrderShards(const std::vector<LoadedShard>& shards) {
  std::vector<OrderedShard> ordered;
  // The entries point into the caller's vector, which must outlive them and keep its elements in
  // place.
  for (const LoadedShard& s : shards) ordered.push_back({&s, 0, 0});
  std::sort(ordered.begin(), ordered.end(), [](const OrderedShard& a, const OrderedShard& b) {
    return a.fShard->fRecord.fId.fIndex < b.fShard->fRecord.fId.fIndex;
  });
  // Positions and lines of each input in the shards so far; the shares run in input order, so only a shard's
  // first piece can continue a file an earlier shard began.
  std::map<std::size_t, std::pair<uint64_t, uint64_t>> seen;
  for (OrderedShard& s : ordered) {
    const std::vector<PieceRecord>& pieces = s.fShard->fRecord.fPieces;
    if (!pieces.empty()) {
      // A file not met before gets a zero pair here, so its bases are 0. They are taken before the
      // loop below adds this shard's own counts: if shards 0 and 1 hold 100 and 40 positions of a
      // file, shard 2 continuing it starts from 140.
      const auto& [indices, lines] = seen[pieces.front().fPiece.fInput];
      s.fIndexBase = indices;
      s.fLineBase = lines;
    }
    for (const PieceRecord& p : pieces) {
      auto& [indices, lines] = seen[p.fPiece.fInput];
      indices += p.fCounts.fIndices;
      lines += p.fCounts.fLines;
    }
  }
  return ordered;
}

namespace {

/// A cut stream's warning ends "(N frames read)", N counted from the piece: counted from the file's start here.
void NumberFramesRead(std::string& message, uint64_t base) {
  // Only the last parenthesis is looked at, and a message without the exact ending is left as it
  // is. With base 9, "(1 frame read)" becomes "(10 frames read)".
  const std::size_t open = message.rfind('(');
  if (open == std::string::npos) return;
  std::size_t digits = open + 1;
  while (digits < message.size() && std::isdigit(static_cast<unsigned char>(message[digits]))) ++digits;
  const std::string tail = message.substr(digits);
  if (digits == open + 1 || (tail != " frame read)" && tail != " frames read)")) return;
  const uint64_t n = std::stoull(message.substr(open + 1, digits - open - 1)) + base;
  message = message.substr(0, open + 1) + std::to_string(n) + (n == 1 ? " frame read)" : " frames read)");
}

}  // namespace

ReadError NumberedError(const OrderedShard& shard, const ShardMessage& message) {
  ReadError error = message.fError;
  // Later pieces begin at the start of their file, so their numbers already hold. For piece 0 with
  // base 140, index 5 becomes 145; a line of 0 stays 0, so an error without a line does not gain
  // one.
  if (message.fPiece == 0) {
    if (error.fWarning) {
      NumberFramesRead(error.fMessage, shard.fIndexBase);
    } else {
      error.fIndex += shard.fIndexBase;
      if (error.fLine > 0) error.fLine += shard.fLineBase;
    }
  }
  return error;
}

RunSummary MergedSummary(const std::vector<OrderedShard>& shards, const std::vector<std::string>& commandLine) {
  RunSummary merged;
  const RunSummary& first = shards.front().fShard->fRecord.fSummary;
  merged.fProgram = first.fProgram;
  merged.fCommandLine = commandLine;
  merged.fOptions = first.fOptions;
  merged.fHost = HostName();
  merged.fStartTime = first.fStartTime;
  merged.fEndTime = first.fEndTime;
  merged.fJobs = 0;
  merged.fInputs = first.fInputs;
  std::vector<JoinedCrc32> crc(merged.fInputs.size());
  // The entries copied from the first shard carry its own counts, which the loop over the records
  // adds again; without the reset they would count twice.
  for (SummaryInput& in : merged.fInputs) {
    in.fOpened = false;
    in.fEventsRead = in.fEventsSkipped = 0;
  }
  int status = kExitOk;
  std::vector<T3Statistics> tables;
  for (const OrderedShard& s : shards) {
    const ShardRecord& record = s.fShard->fRecord;
    const RunSummary& summary = record.fSummary;
    merged.fShards.push_back(
        {Name(record.fId), s.fShard->fDirectory, summary.fHost, summary.fStartTime, summary.fEndTime});
    merged.fStartTime = std::min(merged.fStartTime, summary.fStartTime);
    merged.fEndTime = std::max(merged.fEndTime, summary.fEndTime);
    merged.fJobs += summary.fJobs;
    tables.push_back(summary.fStatistics);
    merged.fClassified += summary.fClassified;
    merged.fSkipped += summary.fSkipped;
    merged.fInterrupted = merged.fInterrupted || summary.fInterrupted;
    for (const ConfusionCount& c : summary.fConfusion) merged.CountTruth(c.fTruth, c.fClass, c.fEvents);
    status = WorseStatus(status, summary.fExitStatus);
    for (const PieceRecord& p : record.fPieces) {
      const std::size_t i = p.fPiece.fInput;
      SummaryInput& in = merged.fInputs[i];
      // Several shards may hold pieces of one file. The piece that begins at byte 0 alone decides
      // whether it was opened, since a later one may be unread merely because it holds no event.
      if (p.fPiece.fBegin == 0) in.fOpened = p.fOpened;
      in.fEventsRead += p.fEventsRead;
      in.fEventsSkipped += p.fEventsSkipped;
      // The pieces cover the stored file back to back: their checksums combine into the whole file's.
      crc[i].Add(p.fCounts.fStoredBegin, p.fCounts.fStoredEnd, p.fCounts.fCrc32, p.fCounts.fComplete);
    }
  }
  // Going through the shards in share order keeps the errors in input order; warnings are not
  // counted among them.
  for (const OrderedShard& s : shards) {
    for (const ShardMessage& m : s.fShard->fRecord.fMessages)
      if (m.fReadError && !m.fError.fWarning) merged.AddReaderError(NumberedError(s, m).ToString());
  }
  // One process makes one classifier, whose stopwatch starts once at construction.
  merged.fStatistics = MergeClassifiers(tables.data(), tables.size());
  // A checksum is given only when the joined pieces cover the file's whole size; otherwise the
  // field is left empty.
  for (std::size_t i = 0; i < merged.fInputs.size(); ++i) {
    merged.fInputs[i].fCrc32 = crc[i].Covers(merged.fInputs[i].fSize) ? Crc32Hex(crc[i].Value()) : std::string();
  }
  merged.fExitStatus = status;
  return merged;
}

namespace {

/// Records of a CSV file after its header (a quoted field may hold line breaks); false when it cannot be read.
bool CountCsvRows(const std::string& path, uint64_t& rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string block(std::size_t{1} << 16, '\0');
  // The quote state lives outside the block loop because a quoted field may run across two blocks.
  bool quoted = false;
  uint64_t breaks = 0;
  // A last, partly filled block makes read fail, yet gcount still tells how many bytes came.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    const auto n = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < n; ++i) {
      // A doubled quote inside a field flips the state twice and so leaves it unchanged.
      if (block[i] == '"') quoted = !quoted;
      if (block[i] == '\n' && !quoted) ++breaks;
    }
  }
  // One break belongs to the header, so 4 breaks mean 3 rows. A last line without a break is not
  // counted.
  rows = breaks > 0 ? breaks - 1 : 0;
  return true;
}

}  // namespace

std::string CheckShardFiles(const LoadedShard& shard) {
  const std::string& dir = shard.fDirectory;
  const std::string again = ": run the shard again";
  // The record is tested first, since the sizes, checksums and row counts used below all come from
  // it.
  if (!shard.fRecordIntact)
    return dir + "/" + kShardRecordFile + ": changed since the shard wrote it (its checksum does not hold)" + again;
  for (const ShardFile& file : shard.fRecord.fFiles) {
    const std::string path = dir + "/" + file.fName;
    uint32_t crc = 0;
    std::string error;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !FileCrc32(path, crc, error))
      return path + ": written by the shard, but cannot be read now" + again;
    if (static_cast<uint64_t>(st.st_size) != file.fSize || crc != file.fCrc32)
      return path + ": not as the shard left it (its size or checksum differs from the record's)" + again;
  }
  uint64_t eventRows = 0, pixelRows = 0;
  for (const PieceRecord& piece : shard.fRecord.fPieces) {
    eventRows += piece.fEventRows;
    pixelRows += piece.fPixelRows;
  }
  // Both tables are opened even when the record has no pieces, so a missing one is an error rather
  // than 0 rows.
  for (const auto& [name, recorded] : {std::pair<const char*, uint64_t>{kShardEventsFile, eventRows},
                                       std::pair<const char*, uint64_t>{kShardPixelsFile, pixelRows}}) {
    uint64_t rows = 0;
    const std::string path = dir + "/" + name;
    if (!CountCsvRows(path, rows)) return path + ": cannot be read" + again;
    if (rows != recorded)
      return path + ": " + std::to_string(rows) + " rows, but the shard's record counts " + std::to_string(recorded) +
             again;
  }
  return {};
}

}  // namespace eyet3::run
