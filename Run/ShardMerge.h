#pragma once
/// @file ShardMerge.h
/// @brief Puts shards back together: checks that they form one run, numbers their events as one reader would.

#include <cstdint>
#include <string>
#include <vector>

#include "Run/ShardRecord.h"

namespace eyet3::run {

/// One shard's directory and its record.
struct LoadedShard {
  std::string fDirectory;
  ShardRecord fRecord;
  bool fRecordIntact = true;  ///< the record's own checksum held
};

/// Empty when the shard's directory holds what the shard left: its record unchanged, every file it wrote of the
/// size and checksum it recorded, and as many table rows as its pieces counted; otherwise the message that
/// names the shard and the file.
std::string CheckShardFiles(const LoadedShard& shard);

/// Empty when the shards are the complete set of one run (each share once, the same inputs, options and
/// program, none failed); otherwise the message that names the problem. Refused sets:
/// a failed shard, shards of different counts N, of different programs, inputs or options, a share given
/// twice, a share missing, and a share whose end cut an event.
std::string CheckShardSet(const std::vector<LoadedShard>& shards);

/// Shards in share order with what the merge adds to each: the numbering of its first piece.
struct OrderedShard {
  const LoadedShard* fShard = nullptr;
  /// Positions and lines of the first piece's file in the earlier shards; 0 when the piece starts its file.
  uint64_t fIndexBase = 0;
  uint64_t fLineBase = 0;
};

/// The shards of a checked set in share order, with the numbering of each one's first piece.
std::vector<OrderedShard> OrderShards(const std::vector<LoadedShard>& shards);

/// A reader error as the whole file's reader reports it.
ReadError NumberedError(const OrderedShard& shard, const ShardMessage& message);

/// The summary of the whole run: the shards' counts added, the inputs' checksums combined, the reader errors
/// numbered for the whole files, the shards listed. `commandLine` is the merge's.
RunSummary MergedSummary(const std::vector<OrderedShard>& shards, const std::vector<std::string>& commandLine);

}  // namespace eyet3::run
