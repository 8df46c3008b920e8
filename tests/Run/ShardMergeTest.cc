// The merge's refusals: shards that are not the complete set of one run are named, with what is wrong.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Run/ShardMerge.h"

namespace eyet3::run::test {
namespace {

// Shard records are built by hand and passed through the steps of a merge. CheckShardSet answers
// with an empty string for a usable set and with a message otherwise; OrderShards sorts by index
// and works out how many positions and lines earlier shards hold of a continued file.
// NumberedError adds those to a shard's own numbers, and MergedSummary joins counts and checksums.
// The input sizes set here, 100 and 50 bytes, are what the pieces in the later tests have to
// cover.
LoadedShard Shard(unsigned k, unsigned n) {
  LoadedShard s;
  s.fDirectory = "out/" + std::to_string(k);
  s.fRecord.fId = {k, n};
  s.fRecord.fSummary.fProgram.fVersion = "1.0";
  s.fRecord.fSummary.fProgram.fGitCommit = "abc";
  s.fRecord.fSummary.fInputs = {{"a.evs", 100, 5, "", false, 0, 0}, {"b.jsonl", 50, 6, "", false, 0, 0}};
  s.fRecord.fSummary.fOptions = {{"eye", "1"}, {"print_level", "2"}};
  return s;
}

// Indices run from 0 to n - 1, so a set of 4 holds 0/4 to 3/4.
std::vector<LoadedShard> Set(unsigned n) {
  std::vector<LoadedShard> set;
  for (unsigned k = 0; k < n; ++k) set.push_back(Shard(k, n));
  return set;
}

TEST(ShardMergeTest, TakesACompleteSetInAnyOrder) {
  std::vector<LoadedShard> set = Set(4);
  std::swap(set[0], set[3]);
  EXPECT_EQ(CheckShardSet(set), "");
  const std::vector<OrderedShard> ordered = OrderShards(set);
  for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(ordered[k].fShard->fRecord.fId.fIndex, k);
}

// The cases with shards start from a complete set and spoil it in one respect, so the message can
// be tied to that fault.
TEST(ShardMergeTest, RefusesSetsThatAreNotOneRunAndSaysWhy) {
  struct Case {
    const char* what;
    std::vector<LoadedShard> shards;
    std::vector<std::string> expected;  // parts of the message
  };
  std::vector<Case> cases;
  {
    std::vector<LoadedShard> s = Set(4);
    s.erase(s.begin() + 1);
    // After the first erase the list is 0, 2, 3, so position 2 now holds shard 3/4.
    s.erase(s.begin() + 2);
    cases.push_back({"incomplete", s, {"incomplete", "missing 1/4, 3/4"}});
  }
  {
    std::vector<LoadedShard> s = Set(3);
    s.push_back(Shard(1, 3));
    // Another directory for the same index, so that the message has to name both places.
    s.back().fDirectory = "again/1";
    cases.push_back({"twice", s, {"1/3 given twice", "out/1", "again/1"}});
  }
  {
    std::vector<LoadedShard> s = Set(2);
    // Index 2 is valid in a split of 3; what does not fit is the split itself, beside the shards
    // of a split of 2.
    s.push_back(Shard(2, 3));
    cases.push_back({"other split", s, {"different splits", "2/3", "0/2"}});
  }
  {
    std::vector<LoadedShard> s = Set(2);
    // The message counts inputs from 1, so element 1 is reported as input 2.
    s[1].fRecord.fSummary.fInputs[1].fSize = 51;
    cases.push_back({"other input", s, {"different inputs", "input 2", "b.jsonl (51 bytes", "out/1"}});
  }
  {
    std::vector<LoadedShard> s = Set(2);
    s[1].fRecord.fSummary.fInputs.pop_back();
    cases.push_back({"fewer inputs", s, {"different inputs", "1 inputs against 2"}});
  }
  {
    std::vector<LoadedShard> s = Set(2);
    s[1].fRecord.fSummary.fOptions[1].second = "3";
    cases.push_back({"other options", s, {"different options", "print_level=3 against print_level=2"}});
  }
  {
    std::vector<LoadedShard> s = Set(2);
    s[0].fRecord.fSummary.fProgram.fGitCommit = "def";
    cases.push_back({"other program", s, {"different programs", "commit abc", "commit def"}});
  }
  {
    std::vector<LoadedShard> s = Set(3);
    s[2].fRecord.fOutcome = ShardRecord::kFailed;
    s[2].fRecord.fFailure = "--csv: No space left on device";
    cases.push_back({"failed", s, {"failed shards", "2/3 in out/2", "No space left"}});
  }
  {
    std::vector<LoadedShard> s = Set(2);
    PieceRecord piece;
    // Input 0, bytes 0 to 60.
    piece.fPiece = {0, 0, 60};
    piece.fCounts.fCutInsideEvent = true;
    s[0].fRecord.fPieces = {piece};
    cases.push_back({"cut inside an event", s, {"shard 0/2 in out/0 ends inside an event of a.evs", "another N"}});
  }
  cases.push_back({"none", {}, {"no shard"}});
  for (const Case& c : cases) {
    // An accepted set gives an empty message, in which no expected part is found, so a missed
    // refusal fails as well.
    const std::string message = CheckShardSet(c.shards);
    for (const std::string& part : c.expected)
      EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
  }
}

TEST(ShardMergeTest, NumbersTheContinuedFileAfterTheEarlierShardsAndCombinesChecksums) {
  std::vector<LoadedShard> set = Set(2);
  // Input 0 is cut between the shards: 3 positions and 4 lines in shard 0; input 1 is all in shard 1.
  PieceRecord a;
  a.fPiece = {0, 0, 60};
  // The piece is planned to byte 60 but counted to 64, where the next shard's count begins. The
  // counted ranges meet, though not at the planned boundary.
  a.fCounts = {0, 64, 3, 4, 0x11111111, true, false, 0, 64};
  a.fOpened = true;
  set[0].fRecord.fPieces = {a};
  PieceRecord b;
  b.fPiece = {0, 60, 100};
  b.fCounts = {64, 100, 2, 2, 0x22222222, true, false, 64, 100};
  PieceRecord c;
  c.fPiece = {1, 0, 50};
  c.fCounts = {0, 50, 1, 1, 0x33333333, true, false, 0, 50};
  c.fOpened = true;
  set[1].fRecord.fPieces = {b, c};
  ShardMessage first;
  first.fReadError = true;
  // This is the position in the shard's list of pieces, not the input's number: piece 0 continues
  // input 0, piece 1 is input 1.
  first.fPiece = 0;
  first.fError = {"a.evs", 1, 2, 70, "", "bad"};
  ShardMessage second = first;
  second.fPiece = 1;
  second.fError = {"b.jsonl", 0, 1, 0, "", "bad"};
  set[1].fRecord.fMessages = {first, second};
  const std::vector<OrderedShard> ordered = OrderShards(set);
  // Shard 0 holds 3 positions and 4 lines of the file that shard 1 continues.
  EXPECT_EQ(ordered[1].fIndexBase, 3u);
  EXPECT_EQ(ordered[1].fLineBase, 4u);
  EXPECT_EQ(NumberedError(ordered[1], first).ToString(), "a.evs: line 6 (index 4, byte 70): bad");
  // Input 1 begins in this shard, so nothing is added.
  EXPECT_EQ(NumberedError(ordered[1], second).ToString(), "b.jsonl: line 1 (index 0, byte 0): bad");
  // A cut stream's warning counts the frames of the whole file, and is no reader error.
  ShardMessage cut = first;
  cut.fError = {"a.evs",
                0,
                0,
                100,
                "",
                "the stream ends without its end marker: the file may have been cut short "
                "(1 frame read)"};
  cut.fError.fWarning = true;
  // The 3 positions of shard 0 are added to the one frame in the text, giving 4, and the plural
  // follows the new number.
  EXPECT_EQ(NumberedError(ordered[1], cut).ToString(),
            "a.evs: byte 100: warning: the stream ends without its end marker: the file may have been cut short "
            "(4 frames read)");
  set[1].fRecord.fMessages.push_back(cut);
  const RunSummary merged = MergedSummary(ordered, {"t3", "merge"});
  EXPECT_EQ(merged.fReaderErrorCount, 2u);
  EXPECT_EQ(merged.fShards.size(), 2u);
  // Piece b is not marked as opened; the mark on the first piece is enough for the file.
  EXPECT_TRUE(merged.fInputs[0].fOpened);
  // The checksums are made up, so just the length of the combined one, eight hex digits, is
  // checked. Input 1 has a single piece and keeps its value.
  EXPECT_EQ(merged.fInputs[0].fCrc32.size(), 8u);
  EXPECT_EQ(merged.fInputs[1].fCrc32, "33333333");
}

// A compressed file's piece counts its events in decompressed bytes and its checksum in the stored ones: the record
// keeps both, the merge joins the file's checksum from the stored ones, and a record of an earlier build (without
// them) is read as one of a file that is not compressed.
TEST(ShardMergeTest, JoinsACompressedFilesChecksumFromItsStoredBytes) {
  std::vector<LoadedShard> set = Set(1);
  PieceRecord frames;
  frames.fPiece = {0, 0, 100};
  frames.fCounts = {0, 400, 2, 0, 0x44444444, true, false, 0, 100};  // 100 stored bytes hold 400 of events
  frames.fOpened = true;
  PieceRecord plain;
  plain.fPiece = {1, 0, 50};
  plain.fCounts = {0, 50, 1, 1, 0x33333333, true, false, 0, 50};
  set[0].fRecord.fPieces = {frames, plain};
  nlohmann::json json = ShardRecordToJson(set[0].fRecord);
  const ShardRecord back = ShardRecordFromJson(json);
  ASSERT_EQ(back.fPieces.size(), 2u);
  EXPECT_EQ(back.fPieces[0].fCounts.fEnd, 400u);
  EXPECT_EQ(back.fPieces[0].fCounts.fStoredEnd, 100u);
  set[0].fRecord = back;
  // The stored range 0 to 100 matches the input's size of 100 bytes; the decompressed end of 400
  // would not.
  EXPECT_EQ(MergedSummary(OrderShards(set), {"t3", "merge"}).fInputs[0].fCrc32, "44444444");
  for (nlohmann::json& piece : json.at("pieces")) {
    piece.erase("stored_begin");
    piece.erase("stored_end");
  }
  const ShardRecord earlier = ShardRecordFromJson(json);
  EXPECT_EQ(earlier.fPieces[1].fCounts.fStoredBegin, 0u);
  // Without the stored range the counted one, 0 to 50, takes its place, and it covers the 50 bytes
  // of the second input.
  EXPECT_EQ(earlier.fPieces[1].fCounts.fStoredEnd, 50u);
  set[0].fRecord = earlier;
  EXPECT_EQ(MergedSummary(OrderShards(set), {"t3", "merge"}).fInputs[1].fCrc32, "33333333");
}

}  // namespace
}  // namespace eyet3::run::test
