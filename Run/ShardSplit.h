#pragma once
/// @file ShardSplit.h
/// @brief How the inputs of a run are cut into N shares that N processes classify apart.

#include <cstdint>
#include <string>
#include <vector>

namespace eyet3::run {

/// Which share of how many: "K/N" on the command line, K from 0.
struct ShardId {
  unsigned fIndex = 0;
  unsigned fCount = 1;
};

/// Reads "K/N" (0 <= K < N); false with `error` set when the text is not such a pair.
bool ParseShardId(const std::string& text, ShardId& id, std::string& error);

/// The part of one input a share holds: bytes [fBegin, fEnd) of input fInput, as cut by byte counts. The
/// events of the piece are those whose first byte lies between the event starts at or after each cut
/// (EventStartAtOrAfter), so that the pieces of a file hold each of its events exactly once.
struct ShardPiece {
  std::size_t fInput = 0;
  uint64_t fBegin = 0;
  uint64_t fEnd = 0;
};

/// The pieces of share `id` of inputs of the given sizes, in input order. The inputs are laid end to end and
/// cut into N runs of equal byte counts; share K is run K. An empty input belongs to the share whose run
/// holds its place (the last share when it lies at the very end), so that exactly one share reports it.
/// The split depends on nothing but the sizes, the order and N: every shard computes the same one.
std::vector<ShardPiece> ShardPieces(const std::vector<uint64_t>& sizes, ShardId id);

/// Offset of the first event of a file of `size` bytes that starts at or after `cut`, as a reader of the whole
/// file finds its events: the start of a line in JSON Lines, an intact frame header (sync marker and header
/// checksum) in an event stream. 0 for cut 0; `size` when no event starts at or after the cut. False with
/// `error` set on a read error.
bool EventStartAtOrAfter(int fd, uint64_t size, uint64_t cut, uint64_t& start, std::string& error);

}  // namespace eyet3::run
