// The split of a run's inputs into shares: every event of every file in exactly one share, numbered and placed as
// the whole file's reader numbers and places it, whatever N.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "EventIO/CompressedFrames.h"
#include "EventIO/EventReader.h"
#include "EventIO/EventWriter.h"
#include "Run/PieceReader.h"
#include "Run/ShardSplit.h"

namespace eyet3::run::test {
namespace {

/// The lines of a JSON Lines file, each one event.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  // getline drops the line break and it is put back here, so joining the entries gives valid JSON
  // Lines text again, even when the file's last line had no break.
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// Reads in binary, so sizes, offsets and checksums taken from the result are those of the bytes on
// disk.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is destroyed at the end of the statement, which writes the bytes out before
// a caller reopens the path. A file already there is replaced.
void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

/// Writes the events of JSON lines in the given form and returns the file's bytes.
std::string WriteEvents(const std::string& path, const std::vector<std::string>& lines, EventFormat format) {
  std::string joined;
  for (const std::string& line : lines) joined += line;
  // The lines go through the reader and then the writer, so even the JSON Lines form holds the
  // writer's own bytes and not a copy of the source text.
  std::istringstream in(joined);
  std::string error;
  auto reader = EventReader::FromStream(in, "lines", error);
  EXPECT_TRUE(reader) << error;
  {
    auto writer = EventWriter::Create(path, format, error);
    EXPECT_TRUE(writer) << error;
    TEyeEvent event;
    while (reader->Next(event)) EXPECT_TRUE(writer->Write(event));
    // The file has to be closed before Slurp reads it below, or bytes still held by the writer
    // would be absent from the returned text.
    EXPECT_TRUE(writer->Close());
  }
  // A line the reader did not take as an event would make the fixture's expected counts wrong, so
  // the loss is reported here, at its cause.
  EXPECT_EQ(reader->EventsRead(), lines.size());
  return Slurp(path);
}

/// Each event or damaged stretch as "input index line offset what", the way a reader of the whole file sees it.
using Seen = std::vector<std::string>;

// Five facts become one text, so two readings can be compared as plain lists and a mismatch prints
// something readable.
std::string Entry(std::size_t input, uint64_t index, uint64_t line, uint64_t offset, const std::string& what) {
  return std::to_string(input) + " " + std::to_string(index) + " " + std::to_string(line) + " " +
         std::to_string(offset) + " " + what;
}

// Six input files with different troubles, built afresh for the test. Whole() gives the reference
// reading that the pieces of any split have to reproduce.
class ShardSplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/t3-shards-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    fDir = pattern;
    std::vector<std::string> events = Lines(std::string(T3_SOURCE_DATA_DIR) + "/events/sample.jsonl");
    for (const std::string& line : Lines(std::string(T3_SOURCE_DATA_DIR) + "/events/corpus.jsonl"))
      events.push_back(line);
    // The slices below reach furthest with some(8, 4), which ends at event 12; fewer events would
    // run past the end of the vector.
    ASSERT_GE(events.size(), 12u);
    const auto some = [&events](std::size_t from, std::size_t n) {
      return std::vector<std::string>(events.begin() + static_cast<long>(from),
                                      events.begin() + static_cast<long>(from + n));
    };
    // JSON Lines with a blank line and a damaged line among its events.
    std::string text = WriteEvents(fDir + "/a.jsonl", some(0, 7), EventFormat::kJsonLines);
    std::size_t third = 0;
    for (int i = 0; i < 3; ++i) third = text.find('\n', third) + 1;
    text.insert(third, "\n{\"event\": broken\n");
    Spit(fDir + "/a.jsonl", text);
    fFiles.push_back(fDir + "/a.jsonl");
    // Fewer events than shares.
    WriteEvents(fDir + "/b.evs", some(7, 1), EventFormat::kEventStream);
    fFiles.push_back(fDir + "/b.evs");
    // A file of no bytes has nothing to divide, yet it still has to turn up in a share.
    Spit(fDir + "/c.jsonl", "");
    fFiles.push_back(fDir + "/c.jsonl");
    // An event stream whose third event has a byte changed: the reader looks for the next marker.
    std::string stream = WriteEvents(fDir + "/d.evs", some(8, 4), EventFormat::kEventStream);
    // Each search starts one byte past the previous hit; starting on the hit itself would find the
    // same marker again.
    std::size_t frame = 0;
    for (int i = 0; i < 3; ++i)
      frame = stream.find(
          "\xf3\x8eK\xd1"
          "EVNT",
          frame + 1);
    // XOR with a value other than zero is certain to change the byte. The marker, the frame's
    // length and the file's size stay as they were, so damage is confined to this frame's content.
    stream[frame + 40] = static_cast<char>(stream[frame + 40] ^ 0x55);
    Spit(fDir + "/d.evs", stream);
    fFiles.push_back(fDir + "/d.evs");
    WriteEvents(fDir + "/e.evs", some(1, 3), EventFormat::kEventStream);
    fFiles.push_back(fDir + "/e.evs");
    // JSON Lines whose last line has no line break.
    std::string last = WriteEvents(fDir + "/f.jsonl", some(9, 2), EventFormat::kJsonLines);
    last.pop_back();
    Spit(fDir + "/f.jsonl", last);
    fFiles.push_back(fDir + "/f.jsonl");
    // Sizes are taken after all the edits above. Shares are cut from these numbers, so a size from
    // before an edit would put cuts in the wrong place or leave a tail unread.
    for (const std::string& f : fFiles) fSizes.push_back(Slurp(f).size());
  }
  void TearDown() override {
    // rmdir removes a directory only when it is empty, so the files have to go first.
    for (const std::string& f : fFiles) std::remove(f.c_str());
    rmdir(fDir.c_str());
  }

  Seen Whole() const {
    // The error handler and the event loop append to the same list, so the order of damage among
    // the events is part of what gets compared.
    Seen seen;
    for (std::size_t i = 0; i < fFiles.size(); ++i) {
      std::string error;
      auto reader = EventReader::Open(fFiles[i], error);
      reader->SetErrorHandler(
          [&](const ReadError& e) { seen.push_back(Entry(i, e.fIndex, e.fLine, e.fOffset, e.fMessage)); });
      TEyeEvent event;
      while (reader->Next(event))
        seen.push_back(Entry(i, reader->Index(), reader->Line(), reader->Offset(),
                             std::to_string(event.GetEventHeader()->GetEventNo())));
    }
    return seen;
  }

  std::string fDir;
  // fFiles and fSizes run in parallel: a position in them is the input number that a piece carries
  // in fInput.
  std::vector<std::string> fFiles;
  std::vector<uint64_t> fSizes;
};

TEST_F(ShardSplitTest, EveryEventOnceAndNumberedAsTheWholeFileForOneToSevenShares) {
  const Seen whole = Whole();
  // The terms follow the files a to f and add up to 18. The blank line leaves no entry, and the
  // damaged frame's error takes the place of its event: three events and one error make the 4.
  ASSERT_EQ(whole.size(), (7u + 1u) + 1u + 0u + 4u + 3u + 2u);  // the damaged line and frame count one each
  for (unsigned n = 1; n <= 7; ++n) {
    Seen seen;
    // A piece numbers its events and lines from its own start. Adding the totals of the same
    // input's earlier pieces turns them into the whole file's numbers; an input met for the first
    // time starts at zero.
    std::map<std::size_t, std::pair<uint64_t, uint64_t>> bases;  // positions and lines of the earlier pieces
    // Zero is the CRC-32 of no bytes, so it is the right start for joining checksums piece by
    // piece.
    std::vector<uint32_t> crcs(fFiles.size(), 0);
    std::vector<uint64_t> covered(fFiles.size(), 0);
    std::vector<int> pieces(fFiles.size(), 0);
    for (unsigned k = 0; k < n; ++k) {
      const std::vector<ShardPiece> share = ShardPieces(fSizes, {k, n});
      for (std::size_t p = 0; p < share.size(); ++p) {
        const ShardPiece& piece = share[p];
        ++pieces[piece.fInput];
        // References into a std::map stay valid when other keys are added, so both can be held
        // through the pass and advanced at its end.
        uint64_t& indexBase = bases[piece.fInput].first;
        uint64_t& lineBase = bases[piece.fInput].second;
        // The merge counts on this: a share continues an earlier share's file only in its first piece.
        if (p > 0) {
          EXPECT_EQ(indexBase, 0u) << "n " << n << " k " << k;
        }
        std::string error;
        auto reader = PieceReader::Open(fFiles[piece.fInput], piece.fBegin, piece.fEnd, error);
        ASSERT_TRUE(reader) << error;
        // A line of 0 stands for no line number and stays 0; shifting it by the base would make it
        // differ from the whole reader's entry.
        const auto line = [&](uint64_t l) { return l ? l + lineBase : 0; };
        // Set before the first Next, so that damage at the very start of a piece is recorded too.
        // Offsets count from within the piece and FileOffset turns them into places in the file.
        reader->SetErrorHandler([&](const ReadError& e) {
          seen.push_back(
              Entry(piece.fInput, e.fIndex + indexBase, line(e.fLine), reader->FileOffset(e.fOffset), e.fMessage));
        });
        TEyeEvent event;
        while (reader->Reader().Next(event))
          seen.push_back(Entry(piece.fInput, reader->Reader().Index() + indexBase, line(reader->Reader().Line()),
                               reader->FileOffset(reader->Reader().Offset()),
                               std::to_string(event.GetEventHeader()->GetEventNo())));
        // Taken after Next has returned false, as the counts have to describe the piece read to
        // its end.
        const PieceCounts counts = reader->Counts();
        EXPECT_TRUE(counts.fComplete);
        // covered starts at 0 and then holds the previous piece's end, so this one check rules out
        // a late start, a gap and an overlap.
        EXPECT_EQ(counts.fBegin, covered[piece.fInput]) << "pieces must meet";
        EXPECT_EQ(counts.fStoredBegin, counts.fBegin) << "a file that is not compressed stores the events' bytes";
        EXPECT_EQ(counts.fStoredEnd, counts.fEnd);
        // Joining needs the length of the second part and depends on order: it works because the
        // shares are visited from 0 up, which takes each file's pieces front to back. A piece of
        // no bytes leaves the checksum as it was.
        crcs[piece.fInput] = static_cast<uint32_t>(
            crc32_combine64(crcs[piece.fInput], counts.fCrc32, static_cast<z_off64_t>(counts.fEnd - counts.fBegin)));
        covered[piece.fInput] = counts.fEnd;
        // Advanced only after the piece is read, since the handler and the loop use the bases by
        // reference while reading.
        indexBase += counts.fIndices;
        lineBase += counts.fLines;
      }
    }
    EXPECT_EQ(seen, whole) << "n = " << n;
    for (std::size_t i = 0; i < fFiles.size(); ++i) {
      // Together with the check that pieces meet, an end at the file's size proves that the pieces
      // cover the file without a gap.
      EXPECT_EQ(covered[i], fSizes[i]) << fFiles[i] << " n = " << n;
      uint32_t crc = 0;
      std::string error;
      ASSERT_TRUE(FileCrc32(fFiles[i], crc, error)) << error;
      EXPECT_EQ(crcs[i], crc) << fFiles[i] << " n = " << n;
      EXPECT_EQ(pieces[i] >= 1, true) << "every input, the empty one too, belongs to a share";
    }
  }
}

// The cast narrows zlib's unsigned long, which has 64 bits on some platforms, to the four bytes
// stored in a frame.
uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Lowest byte first, whatever the machine's own order: 0x01020304 becomes the bytes 04 03 02 01.
std::string U32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFFu);
  return out;
}

TEST(PieceReaderTest, TellsWhenACutFellInsideAnEventThatHoldsAFrameHeader) {
  // An event whose payload carries, in a section of a tag no reader knows, a whole frame of its own: a reader
  // of the file skips it, a cut before it takes it for the next event's start.
  const std::string stream = Slurp(std::string(T3_SOURCE_DATA_DIR) + "/events/corpus.evs");
  // The literal is split because a hex escape takes in as many hex digits as follow: written in
  // one piece, the E of EVNT would be read as part of \xd1.
  const std::string sync =
      "\xf3\x8eK\xd1"
      "EVNT";
  std::vector<std::size_t> frames;
  for (std::size_t at = stream.find(sync); at != std::string::npos; at = stream.find(sync, at + 1))
    frames.push_back(at);
  // Three frames are needed: the first stays as it is, the second is enlarged, and the third is
  // copied into the second.
  ASSERT_GE(frames.size(), 3u);
  const std::string inner = stream.substr(frames[2], stream.size() - frames[2]);  // the last frames, whole
  const std::size_t innerLength = frames.size() > 3 ? frames[3] - frames[2] : inner.size();
  // A frame's header takes 20 bytes: 8 of marker, 4 of payload length and two checksums of 4. With
  // frames at 100 and 400, the payload is the 280 bytes from 120 on.
  std::string payload = stream.substr(frames[1] + 20, frames[2] - frames[1] - 20);
  // The explicit length 4 keeps the zero bytes of the tag, where a plain literal would end at the
  // first of them. After the tag come the section's length and its data.
  payload +=
      std::string("\x63\x00\x00\x00", 4) + U32(static_cast<uint32_t>(innerLength)) + inner.substr(0, innerLength);
  // The order matters: the header's own checksum covers the 16 bytes before it, so the payload's
  // length and checksum have to be in place first.
  std::string header = sync + U32(static_cast<uint32_t>(payload.size())) + U32(Crc(payload));
  header += U32(Crc(header));
  const std::string file = stream.substr(0, frames[1]) + header + payload + stream.substr(frames[2]);
  char pattern[] = "/tmp/t3-shards-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string path = std::string(pattern) + "/nested.evs";
  Spit(path, file);
  // The nested frame is the last thing in the payload, so its place is the enlarged event's end
  // less its length. With the event at 100, a payload of 500 and a nested frame of 200 bytes that
  // is 100 + 20 + 500 - 200 = 420.
  const uint64_t embedded = frames[1] + header.size() + payload.size() - innerLength;
  std::string error;
  // The first two cuts lie inside the enlarged event, where the next marker is the nested frame's.
  // The third lies inside the first event, and the next marker there begins a real event, so no
  // event is split.
  for (uint64_t cut : {embedded - 1, static_cast<uint64_t>(frames[1] + 2), static_cast<uint64_t>(frames[0] + 2)}) {
    auto first = PieceReader::Open(path, 0, cut, error);
    ASSERT_TRUE(first) << error;
    first->SetErrorHandler({});
    TEyeEvent event;
    // The events themselves do not matter here; the piece is read to its end so that Counts can
    // tell how it ended.
    while (first->Reader().Next(event)) {
    }
    // A cut inside the event that holds the nested frame moves to that frame: the first piece ends inside the event.
    EXPECT_EQ(first->Counts().fCutInsideEvent, cut > frames[1]) << "cut at " << cut;
  }
  auto whole = PieceReader::Open(path, 0, file.size(), error);
  ASSERT_TRUE(whole) << error;
  uint64_t errors = 0;
  whole->SetErrorHandler([&errors](const ReadError&) { ++errors; });
  TEyeEvent event;
  uint64_t events = 0;
  while (whole->Reader().Next(event)) ++events;
  EXPECT_EQ(errors, 0u);
  // The file still has as many events as the original stream: the nested copy must not be counted
  // as one of its own.
  EXPECT_EQ(events, frames.size());
  EXPECT_FALSE(whole->Counts().fCutInsideEvent);
  std::remove(path.c_str());
  rmdir(pattern);
}

TEST(ShardPiecesTest, SharesCutTheInputsEndToEndAndPlaceEmptyFilesOnce) {
  struct Case {
    std::vector<uint64_t> sizes;
    unsigned n;
  };
  // The last case takes the total to 2^63 - 5. It fits in 64 bits, but its product with a share
  // number overflows from 3 on, so a split computed that way would fail here.
  for (const Case& c : {Case{{10, 0, 5}, 3}, Case{{0, 0}, 4}, Case{{3}, 7}, Case{{1, 0, 1, 0}, 2}, Case{{7, 7, 0}, 1},
                        Case{{uint64_t{1} << 62, (uint64_t{1} << 62) - 5, 0}, 999999}}) {
    uint64_t total = 0;
    for (uint64_t s : c.sizes) total += s;
    std::vector<uint64_t> bytes(c.sizes.size(), 0);
    std::vector<int> owners(c.sizes.size(), 0);
    for (unsigned k = 0; k < c.n; ++k) {
      uint64_t share = 0;
      for (const ShardPiece& p : ShardPieces(c.sizes, {k, c.n})) {
        // Equality is allowed because the piece that stands for an empty file has no bytes.
        EXPECT_LE(p.fBegin, p.fEnd);
        bytes[p.fInput] += p.fEnd - p.fBegin;
        share += p.fEnd - p.fBegin;
        ++owners[p.fInput];
      }
      // Equal byte counts, to a byte.
      EXPECT_GE(share, total / c.n);
      // With 3 bytes in 7 shares the quotient is 0, so a share holds 0 or 1 byte; with 15 bytes in
      // 3 shares it may hold 5 or 6.
      EXPECT_LE(share, total / c.n + 1);
    }
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(bytes[i], c.sizes[i]);
      // Only empty files are held to a single owner; a file with bytes may be cut among several
      // shares.
      if (c.sizes[i] == 0) {
        EXPECT_EQ(owners[i], 1) << "input " << i << " of " << c.n << " shares";
      }
    }
  }
}

TEST(ShardIdTest, ReadsKOfNAndRefusesTheRest) {
  ShardId id;
  std::string error;
  // Shares count from zero, so 3/4 is the last of four and 4/4 below is already out of range.
  EXPECT_TRUE(ParseShardId("3/4", id, error));
  EXPECT_EQ(id.fIndex, 3u);
  EXPECT_EQ(id.fCount, 4u);
  // In order: index equal to the count, count of zero, negative index, no count, letters, a third
  // part, and either side of the slash left empty.
  for (const char* bad : {"4/4", "1/0", "-1/4", "1", "a/b", "1/4/2", "/4", "1/"}) {
    EXPECT_FALSE(ParseShardId(bad, id, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos);
  }
}

/// Each event or damaged stretch of one file as its whole reader sees it ("index line offset what").
Seen WholeFile(const std::string& path) {
  Seen seen;
  std::string error;
  auto reader = EventReader::Open(path, error);
  // ASSERT_TRUE works only in functions that return void, so the failure is recorded here and an
  // empty list returned in place of using a null reader.
  EXPECT_TRUE(reader) << error;
  if (!reader) return seen;
  reader->SetErrorHandler(
      [&](const ReadError& e) { seen.push_back(Entry(0, e.fIndex, e.fLine, e.fOffset, e.fMessage)); });
  TEyeEvent event;
  while (reader->Next(event))
    seen.push_back(Entry(0, reader->Index(), reader->Line(), reader->Offset(),
                         std::to_string(event.GetEventHeader()->GetEventNo())));
  return seen;
}

// The tool's own compressed files are cut at their frames: the pieces hold every event once, numbered and placed
// (in decompressed bytes) as the whole file's reader does, and their stored bytes meet end to end, the index
// included, so that their checksums join into the file's own.
TEST(PieceReaderTest, PiecesOfACompressedFileHoldWholeFramesAndJoinTheStoredChecksum) {
  char pattern[] = "/tmp/t3-shards-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string dir = pattern;
  std::vector<std::string> lines = Lines(std::string(T3_SOURCE_DATA_DIR) + "/events/sample.jsonl");
  // Enough events for three frames and more.
  const std::vector<std::string> sample = lines;
  // With the original this makes 32 copies. They come from a separate vector because inserting a
  // vector's own range into itself is undefined.
  for (int copy = 1; copy < 32; ++copy) lines.insert(lines.end(), sample.begin(), sample.end());
  const struct {
    const char* name;
    EventFormat format;
    EventCompression compression;
  } cases[] = {{"s.evs.zst", EventFormat::kEventStream, EventCompression::kZstd},
               {"s.jsonl.gz", EventFormat::kJsonLines, EventCompression::kGzip},
               {"s.evs.gz", EventFormat::kEventStream, EventCompression::kGzip},
               {"s.jsonl.zst", EventFormat::kJsonLines, EventCompression::kZstd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    {
      std::string joined;
      for (const std::string& line : lines) joined += line;
      std::istringstream in(joined);
      std::string error;
      auto reader = EventReader::FromStream(in, "lines", error);
      auto writer = EventWriter::Create(path, c.format, c.compression, error);
      ASSERT_TRUE(reader && writer) << error;
      TEyeEvent event;
      while (reader->Next(event)) ASSERT_TRUE(writer->Write(event));
      ASSERT_TRUE(writer->Close());
    }
    std::string error;
    const eventio::FrameList frames = eventio::ListCompressedFrames(path, error);
    // With fewer frames the splits below would hardly cut anything, and the test could pass
    // without trying a cut between frames.
    ASSERT_GE(frames.fFrames.size(), 3u) << frames.fNotSplittable << error;
    // The compressed size: shares are cut in stored bytes, while fBegin and fEnd of the counts are
    // in decompressed ones.
    const uint64_t size = Slurp(path).size();
    uint32_t fileCrc = 0;
    ASSERT_TRUE(FileCrc32(path, fileCrc, error)) << error;
    const Seen whole = WholeFile(path);
    // When there are more shares than frames, some pieces get no frame at all; they still have to
    // meet their neighbours and leave the totals right.
    for (unsigned n : {1u, 2u, 3u, 7u}) {
      SCOPED_TRACE("n = " + std::to_string(n));
      Seen seen;
      // Despite its name, events is a position in the decompressed bytes, the end of the last
      // piece read; stored is the same for the compressed file.
      uint64_t indexBase = 0, lineBase = 0, events = 0, stored = 0;
      uint32_t crc = 0;
      for (unsigned k = 0; k < n; ++k) {
        for (const ShardPiece& piece : ShardPieces({size}, {k, n})) {
          auto reader = PieceReader::Open(path, piece.fBegin, piece.fEnd, error);
          ASSERT_TRUE(reader) << error;
          const auto line = [&](uint64_t l) { return l ? l + lineBase : 0; };
          reader->SetErrorHandler([&](const ReadError& e) {
            seen.push_back(Entry(0, e.fIndex + indexBase, line(e.fLine), reader->FileOffset(e.fOffset), e.fMessage));
          });
          TEyeEvent event;
          while (reader->Reader().Next(event))
            seen.push_back(Entry(0, reader->Reader().Index() + indexBase, line(reader->Reader().Line()),
                                 reader->FileOffset(reader->Reader().Offset()),
                                 std::to_string(event.GetEventHeader()->GetEventNo())));
          const PieceCounts counts = reader->Counts();
          EXPECT_TRUE(counts.fComplete);
          EXPECT_EQ(counts.fBegin, events) << "pieces meet in the decompressed bytes";
          EXPECT_EQ(counts.fStoredBegin, stored) << "and in the stored ones";
          // The length is that of the stored bytes here, because the checksum to be matched is the
          // one of the compressed file.
          crc = static_cast<uint32_t>(
              crc32_combine64(crc, counts.fCrc32, static_cast<z_off64_t>(counts.fStoredEnd - counts.fStoredBegin)));
          events = counts.fEnd;
          stored = counts.fStoredEnd;
          indexBase += counts.fIndices;
          lineBase += counts.fLines;
        }
      }
      EXPECT_EQ(seen, whole);
      EXPECT_EQ(events, frames.DecompressedSize());
      EXPECT_EQ(stored, size);
      EXPECT_EQ(crc, fileCrc);
    }
    std::remove(path.c_str());
  }
  // One gzip member, as other tools write it, has no place to cut at: every piece says why.
  const std::string single = dir + "/one.jsonl.gz";
  {
    gzFile out = gzopen(single.c_str(), "wb");
    ASSERT_TRUE(out);
    const std::string text = Slurp(std::string(T3_SOURCE_DATA_DIR) + "/events/sample.jsonl");
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    // Closing writes out what zlib still holds and ends the member, so the file's size is taken
    // only afterwards.
    gzclose(out);
  }
  const uint64_t size = Slurp(single).size();
  // Both halves of a split into two are tried: the piece from byte 0 has to be refused as well, or
  // one share would succeed on a file the other cannot read.
  for (const uint64_t begin : {uint64_t{0}, size / 2}) {
    std::string error;
    EXPECT_FALSE(PieceReader::Open(single, begin, size, error));
    EXPECT_EQ(error, single +
                         ": cannot be cut into pieces: its gzip members do not carry their lengths (as gzip and "
                         "pigz write them)");
  }
  std::remove(single.c_str());
  rmdir(pattern);
}

}  // namespace
}  // namespace eyet3::run::test
