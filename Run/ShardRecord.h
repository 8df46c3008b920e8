#pragma once
/// @file ShardRecord.h
/// @brief What one shard leaves in its directory besides its tables: its summary, its pieces and its messages.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EventIO/EventReader.h"
#include "Run/EyeTally.h"
#include "Run/PieceReader.h"
#include "Run/RunSummary.h"
#include "Run/ShardSplit.h"

namespace eyet3::run {

/// Files of a shard's directory.
inline constexpr const char* kShardRecordFile = "shard.json";
inline constexpr const char* kShardEventsFile = "events.csv";
inline constexpr const char* kShardPixelsFile = "pixels.csv";
inline constexpr const char* kShardReportsFile = "reports.txt";  ///< the per-event reports of standard output
inline constexpr const char* kShardLogFile = "log.txt";
inline constexpr const char* kShardExplanationsFile = "explanations.jsonl";  ///< with --shard-explain
inline constexpr const char* kShardWarningsFile = "warnings.txt";            ///< what the run wrote to standard error
inline constexpr const char* kShardReportEventsFile = "report-events.txt";   ///< with --shard-report
inline constexpr const char* kShardReportPicturesFile = "report-pictures.json";

/// One piece of an input and what the shard found in it.
struct PieceRecord {
  ShardPiece fPiece;
  PieceCounts fCounts;
  bool fOpened = false;  ///< the piece was read (else it holds no event of a readable file)
  uint64_t fEventsRead = 0;
  uint64_t fEventsSkipped = 0;
  uint64_t fEventRows = 0;  ///< rows of the events table
  uint64_t fPixelRows = 0;  ///< rows of the pixels table
  EyeTally fEyes;           ///< the piece's events by their eye
};

/// One line of the tool's own on standard error, in order, and where it stood among the lines the library wrote
/// there (kShardWarningsFile). A reader error keeps its fields, with the position and line counted from its
/// piece's start, so that the merge numbers it as the whole file's reader. A file's end is where one run warns of
/// events of another eye: the merge adds up the eyes of all the file's pieces and warns there.
struct ShardMessage {
  uint64_t fWarningsOffset = 0;  ///< bytes of kShardWarningsFile written before it
  bool fReadError = false;
  bool fFileEnd = false;   ///< the end of the file of piece fPiece
  std::size_t fPiece = 0;  ///< index into ShardRecord::fPieces, for a reader error and a file's end
  ReadError fError;        ///< for a reader error
  std::string fText;       ///< otherwise: the line after "t3: "
};

/// A file of a shard's directory as the shard left it when it finished.
struct ShardFile {
  std::string fName;
  uint64_t fSize = 0;
  uint32_t fCrc32 = 0;  ///< zlib's CRC-32 of the whole file
};

/// Everything `t3 merge` needs of one shard.
struct ShardRecord {
  static constexpr const char* kComplete = "complete";
  static constexpr const char* kFailed = "failed";

  ShardId fId;
  std::vector<ShardFile> fFiles;  ///< every file the shard wrote besides the record
  std::string fOutcome = kComplete;
  std::string fFailure;    ///< why it failed
  bool fEyeGiven = false;  ///< `--eye` was given (else the configured eye is the default)
  RunSummary fSummary;     ///< the shard's own summary
  std::vector<PieceRecord> fPieces;
  std::vector<ShardMessage> fMessages;
  /// The classifier prints an event's geometry when the event number falls (a new run) and at the first event of
  /// a process: the shard's first and last event numbers and the print of its first event let the merge keep that
  /// print only where one process would have made it.
  bool fHasEvents = false;
  int64_t fFirstEventNo = 0;
  int64_t fLastEventNo = 0;
  std::string fFirstGeometry;
};

/// What a shard says on standard error of the messages it keeps for the merge ("N damaged events and M other
/// messages, kept for t3 merge"); empty when it keeps none.
std::string KeptMessagesNote(const ShardRecord& record);

/// The record as JSON, with a checksum of itself ("record_crc32").
nlohmann::json ShardRecordToJson(const ShardRecord& record);
/// Whether the record's checksum holds (true for a record without one).
bool ShardRecordIntact(const nlohmann::json& json);
/// Reads back what ShardRecordToJson wrote; throws std::exception on a missing field or one of the wrong kind.
ShardRecord ShardRecordFromJson(const nlohmann::json& json);

}  // namespace eyet3::run
