/*
 * Builds small event streams byte by byte, damages them in chosen places, and checks both what the
 * reader reports and what it still delivers. Low-level helpers write numbers low byte first,
 * section builders join them into a payload, and a frame adds the sync marker, length and
 * checksums. Several builders take the count apart from the entries, so a payload can contradict
 * itself while its checksums stay correct; that lets a case get past the checksum tests to the
 * check it is meant for. The finished string goes through Read, whose result holds the events,
 * errors and counters that are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EventFileHelpers.h"
#include "EventIO/EventStreamLayout.h"

using namespace eyet3::eventio::test;
using eyet3::eventio::Crc32;
using L = eyet3::eventio::StreamLayout;

namespace {

std::string U8(unsigned v) { return std::string(1, static_cast<char>(v)); }
// Low byte first: 300 is 0x012C and becomes 2C 01. The cast in U8 drops bits above the sixteenth,
// so a larger value is cut without notice.
std::string U16(unsigned v) { return U8(v & 0xFF) + U8(v >> 8); }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string F64(double d) {
  uint64_t bits;
  // Copying the bits instead of converting the value lets a NaN reach the stream unchanged.
  std::memcpy(&bits, &d, sizeof bits);
  return U32(static_cast<uint32_t>(bits)) + U32(static_cast<uint32_t>(bits >> 32));
}
// The length counts the body only, not the 8 bytes of tag, reserved zero and length before it.
// Cases that need a wrong length or a nonzero reserved field write these 8 bytes by hand.
std::string Section(unsigned tag, const std::string& body) {
  return U16(tag) + U16(0) + U32(static_cast<uint32_t>(body.size())) + body;
}
std::string Sync() { return std::string(reinterpret_cast<const char*>(L::kSync), sizeof L::kSync); }

/// A frame around a payload, with correct checksums.
std::string Frame(const std::string& payload) {
  // The header checksum covers the marker, the length and the payload checksum, so it can only be
  // computed once these are joined. An 8-byte marker and three 4-byte fields make the 20-byte
  // frame header that the offsets below rely on.
  std::string head = Sync() + U32(static_cast<uint32_t>(payload.size())) + U32(Crc32(payload.data(), payload.size()));
  return head + U32(Crc32(head.data(), head.size())) + payload;
}

std::string FileHeader(unsigned major = 1, unsigned minor = 0) {
  // The checksum covers the 16 bytes before it and is computed after the version is set, so a
  // header with another version is still intact and can be refused for its version alone.
  std::string h =
      std::string(reinterpret_cast<const char*>(L::kMagic), sizeof L::kMagic) + U16(major) + U16(minor) + U32(20);
  return h + U32(Crc32(h.data(), h.size()));
}

// The body is 12 bytes and the whole section 20, which is why a section placed after it is
// reported at payload byte 20.
std::string Head(int32_t event, unsigned eye = 1) {
  return Section(L::kHead, U32(static_cast<uint32_t>(event)) + U32(0) + U8(eye) + U8(0) + U16(0));
}
// An entry takes 12 bytes, so a count of 2 needs 4 + 2 * 12 = 28 bytes of body, whatever is really
// there.
std::string Time(unsigned mirror, uint32_t nsec) { return U8(mirror) + U8(0) + U16(0) + U32(5) + U32(nsec); }
std::string Times(const std::string& entries, unsigned n) { return Section(L::kTimes, U32(n) + entries); }
std::string Word(unsigned col, unsigned bin, uint32_t word) { return U8(col) + U8(bin) + U32(word); }
// Writes one trigger entry; n is its announced word count and need not match the 6-byte words
// given.
std::string Trigger(unsigned mirror, const std::string& words, unsigned n) {
  return Section(L::kTrigger, U32(1) + U8(mirror) + U8(0) + U16(0) + U32(n) + words);
}
// The count is taken from the list and is therefore right; the case with a false count builds its
// section directly.
std::string Pixels(const std::vector<unsigned>& numbers) {
  std::string body = U32(static_cast<uint32_t>(numbers.size()));
  for (unsigned no : numbers) body += U16(no);
  return Section(L::kPixels, body);
}
// The number of words is independent of the resolution. Resolution 0 calls for 1000 words, so 999
// or 1001 gives a trace that is too short or leaves 2 bytes over.
std::string Trace(unsigned pixel, unsigned resolution, unsigned words) {
  std::string body = U16(pixel) + U8(resolution) + U8(0);
  for (unsigned i = 0; i < words; ++i) body += U16(300);
  return body;
}
std::string Traces(const std::string& entries, unsigned n) { return Section(L::kTraces, U32(n) + entries); }

/// A good event: trigger data, a time stamp, two listed pixels, one with a trace.
std::string GoodPayload(int32_t event) {
  // The sections depend on each other: trigger data for mirror 1 needs its time stamp, and the
  // trace of pixel 1 needs that pixel in the list. The payload is 20 + 24 + 26 + 16 + 2016 = 2102
  // bytes, its frame 2122.
  return Head(event) + Times(Time(1, 6), 1) + Trigger(1, Word(5, 40, 2048), 1) + Pixels({1, 2}) +
         Traces(Trace(1, 0, 1000), 1);
}

struct Damage {
  const char* what;
  std::string middle;  // the bytes between the frames of events 1 and 3
  // The field must match exactly, the message need only occur in the reported text. An empty field
  // is expected where the fault lies in the frame and not in a named part of it.
  std::string field, message;
};

// Each damaged event stands between two good ones: it is reported with its index, byte offset and
// field, and the events around it are still read.
TEST(EventStreamDamage, EachDamagedEventIsReportedAndTheStreamResynchronises) {
  const std::string good = Frame(GoodPayload(2));
  std::string flippedPayload = good;
  // Hits the high byte of a sample near the end of the trace: 300 (0x012C) becomes 0x112C. The
  // sections stay well formed, so it is the payload checksum that gives the damage away.
  flippedPayload[good.size() - 7] ^= 0x10;
  std::string badHeader = good;
  badHeader[9] ^= 0x01;  // the length, which the frame header checksum covers
  // The header checksum is computed over the huge length, so the header is intact and the length
  // itself has to be refused.
  std::string hugeLength = Sync() + U32(0x7FFFFFFF) + U32(0);
  hugeLength += U32(Crc32(hugeLength.data(), hugeLength.size())) + "rest of a damaged event";
  const double nan = std::nan("");

  // The cut-short frame keeps 20 payload bytes but announces 2102, so its claim reaches into the
  // frame of event 3. That event is only found if the search resumes inside the claim and not
  // after it. Pixel 0x4001 would be the valid number 1 if its high bits were masked off; it must
  // be refused as 16385. The false pixel count needs 4 + 2 * 1073741824 = 2147483652 bytes, more
  // than a signed 32-bit integer holds.
  const Damage cases[] = {
      {"payload checksum", flippedPayload, "", "checksum mismatch (stored"},
      {"frame header checksum", badHeader, "frame header", "checksum mismatch"},
      {"impossible length", hugeLength, "frame header", "impossible length 2147483647 (more than 64 MiB)"},
      {"stray bytes", "stray bytes", "", "no sync marker; 11 bytes skipped to the next event"},
      {"cut short", good.substr(0, 40), "", "checksum mismatch"},
      {"eye", Frame(Head(2, 0)), "eye", "out of range: 0 (1..5)"},
      {"HEAD length", Frame(Section(L::kHead, U32(2))), "HEAD section", "length 4, not 12"},
      {"HEAD missing", Frame(Times(Time(1, 6), 1)), "HEAD section", "missing"},
      {"HEAD twice", Frame(Head(2) + Head(2)), "HEAD section", "given twice"},
      {"section reserved", Frame(U16(L::kHead) + U16(1) + U32(12) + std::string(12, '\1')), "HEAD section",
       "reserved bytes are not zero"},
      {"section past the end", Frame(Head(2) + U16(L::kPixels) + U16(0) + U32(100) + U32(0)), "PIXL section",
       "length 100 runs past the end of the event (4 bytes left)"},
      {"section header cut", Frame(Head(2) + U16(9)), "section at payload byte 20", "ends inside a section header"},
      {"time count", Frame(Head(2) + Times(Time(1, 6), 2)), "TIME section", "length 16, but 2 entries take 28 bytes"},
      {"too many times", Frame(Head(2) + Times("", 7)), "TIME section", "7 entries, more than 6"},
      {"time mirror", Frame(Head(2) + Times(Time(7, 6), 1)), "times[0].mirror", "out of range: 7 (1..6)"},
      {"nsec", Frame(Head(2) + Times(Time(1, 1000000000), 1)), "times[0].nsec", "out of range: 1000000000"},
      {"time twice", Frame(Head(2) + Times(Time(2, 6) + Time(2, 7), 2)), "times[1].mirror", "mirror 2 is listed twice"},
      {"pointing", Frame(Head(2) + Section(L::kPointing, U32(1) + U8(1) + U8(0) + U16(0) + U32(0) + F64(nan) + F64(1))),
       "pointing[0].azimuth", "not a finite number"},
      {"trigger column", Frame(Head(2) + Times(Time(1, 6), 1) + Trigger(1, Word(21, 0, 1), 1)), "trigger[0].words[0]",
       "column out of range: 21 (1..20)"},
      {"trigger bin", Frame(Head(2) + Times(Time(1, 6), 1) + Trigger(1, Word(1, 100, 1), 1)), "trigger[0].words[0]",
       "bin out of range: 100 (0..99)"},
      {"duplicate column and bin",
       Frame(Head(2) + Times(Time(1, 6), 1) + Trigger(1, Word(5, 40, 1) + Word(5, 40, 2), 2)), "trigger[0].words[1]",
       "column 5 and bin 40 are listed twice"},
      {"word count", Frame(Head(2) + Times(Time(1, 6), 1) + Trigger(1, Word(5, 40, 1), 3)), "trigger[0].words",
       "3 words run past the end of the TRIG section"},
      {"trigger without time stamp", Frame(Head(2) + Trigger(1, "", 0)), "trigger[0].mirror",
       "mirror 1 has trigger data but no time stamp in times"},
      {"pixel number", Frame(Head(2) + Pixels({2641})), "pixels[0]", "pixel number out of range: 2641 (1..2640)"},
      {"pixel flag bits", Frame(Head(2) + Pixels({0x4001})), "pixels[0]", "pixel number out of range: 16385"},
      {"pixel count", Frame(Head(2) + Section(L::kPixels, U32(0x40000000) + U16(1))), "PIXL section",
       "length 6, but 1073741824 entries take 2147483652 bytes"},
      {"trace length", Frame(Head(2) + Pixels({1}) + Traces(Trace(1, 0, 999), 1)), "traces[0].words",
       "1000 words (resolution 0) run past the end of the TRAC section"},
      {"trace resolution", Frame(Head(2) + Pixels({1}) + Traces(Trace(1, 3, 1000), 1)), "traces[0].resolution",
       "out of range: 3 (0..2)"},
      {"trace of an unlisted pixel", Frame(Head(2) + Pixels({1}) + Traces(Trace(2, 0, 1000), 1)), "traces[0].pixel",
       "a trace for pixel 2, which is not in the pixel list"},
      {"second trace", Frame(Head(2) + Pixels({1, 1}) + Traces(Trace(1, 0, 1000) + Trace(1, 0, 1000), 2)),
       "traces[1].pixel", "a second trace for pixel 1"},
      {"trailing trace bytes", Frame(Head(2) + Pixels({1}) + Traces(Trace(1, 0, 1001), 1)), "TRAC section",
       "length 2010, but its traces take 2008 bytes"},
      {"truth JSON", Frame(Head(2) + Section(L::kTruth, "{\"kind\":")), "truth", "is not valid JSON"},
      {"truth kind", Frame(Head(2) + Section(L::kTruth, "{\"kind\":\"proton\"}")), "truth", "unknown kind"},
  };
  const std::string first = Frame(GoodPayload(1)), last = Frame(GoodPayload(3));
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadAll r = Read(FileHeader() + first + c.middle + last, "damaged.evs");
    ASSERT_TRUE(r.fOpened) << r.fOpenError;
    // Stops the test here on a wrong count, because the next lines index both events.
    ASSERT_EQ(r.fEvents.size(), 2u);
    EXPECT_NE(r.fEvents[0].find("\"event\":1,"), std::string::npos);
    EXPECT_NE(r.fEvents[1].find("\"event\":3,"), std::string::npos);
    EXPECT_EQ(r.fSkipped, 1u);
    ASSERT_EQ(r.fErrors.size(), 1u);
    const ReadError& e = r.fErrors[0];
    EXPECT_EQ(e.fFile, "damaged.evs");
    // Indices start at 0 and the damaged stretch takes one of its own, even when it is only stray
    // bytes.
    EXPECT_EQ(e.fIndex, 1u);
    EXPECT_EQ(e.fLine, 0u);
    // The damage starts right after the 20-byte file header and the first frame: 20 + 2122 = 2142.
    EXPECT_EQ(e.fOffset, 20 + first.size());
    EXPECT_EQ(e.fField, c.field);
    EXPECT_NE(e.fMessage.find(c.message), std::string::npos) << e.fMessage;
  }
}

TEST(EventStreamDamage, UnknownSectionsAreSkipped) {
  // The pixel list stands behind the unknown section, so it is read correctly only if the reader
  // steps over exactly the announced length. Minor version 3 must be accepted as well.
  const std::string payload = Head(2) + Section(77, "from a later minor version") + Pixels({5});
  const ReadAll r = Read(FileHeader(1, 3) + Frame(payload));
  // The streamed text is evaluated only on failure, when there is an error to index.
  ASSERT_TRUE(r.fErrors.empty()) << r.fErrors[0].ToString();
  ASSERT_EQ(r.fEvents.size(), 1u);
  EXPECT_NE(r.fEvents[0].find(R"("pixels":[{"mirror":1,"col":1,"row":5}])"), std::string::npos) << r.fEvents[0];
}

TEST(EventStreamDamage, StrayBytesBeforeAnEventCostNoEvent) {
  // Both frames are intact, so the junk adds an error but both events arrive.
  const ReadAll r = Read(FileHeader() + Frame(GoodPayload(1)) + "junk" + Frame(GoodPayload(2)));
  EXPECT_EQ(r.fEvents.size(), 2u);
  ASSERT_EQ(r.fErrors.size(), 1u);
  EXPECT_NE(r.fErrors[0].fMessage.find("4 bytes skipped"), std::string::npos);
}

TEST(EventStreamDamage, TruncatedLastEventIsReported) {
  const std::string head = FileHeader() + Frame(GoodPayload(1));
  const std::string last = Frame(GoodPayload(2));
  struct Case {
    std::size_t keep;
    const char* message;
  };
  const std::size_t length = last.size() - 20;
  // This string must outlive the cases, which keep only a pointer into it. For the 2102-byte
  // payload it says 2102 announced and 2101 present.
  const std::string cut = "truncated event: the frame announces " + std::to_string(length) +
                          " bytes, the file ends after " + std::to_string(length - 1);
  // Keeping 3 bytes leaves less than the sync marker, yet this too must count as a cut header and
  // not as stray bytes.
  const Case cases[] = {
      {last.size() - 1, cut.c_str()},
      {12, "truncated event: the file ends inside the frame header (12 of 20 bytes)"},
      {3, "truncated event: the file ends inside the frame header (3 of 20 bytes)"},
  };
  for (const Case& c : cases) {
    const ReadAll r = Read(head + last.substr(0, c.keep), "cut.evs");
    EXPECT_EQ(r.fRead, 1u);
    ASSERT_EQ(r.fErrors.size(), 1u);
    EXPECT_EQ(r.fErrors[0].fIndex, 1u);
    EXPECT_EQ(r.fErrors[0].fOffset, head.size());
    EXPECT_EQ(r.fErrors[0].fMessage, c.message);
    EXPECT_EQ(r.fErrors[0].ToString(), "cut.evs: index 1, byte " + std::to_string(head.size()) + ": " + c.message);
  }
}

// Frames counted inside a damaged claim are reported even when the file then ends inside a frame header
// within that claim (before, that last report took their place and they were never told).
TEST(EventStreamDamage, FramesCountedInsideDamageAreReportedBeforeACutHeader) {
  // A bare 20-byte header with a correct checksum of its own, so its claim of 70 payload bytes is
  // believed until the payload checksum fails.
  std::string bad = Sync() + U32(70) + U32(0x12345678u);
  bad += U32(Crc32(bad.data(), bad.size()));
  // The first frame claims bytes 40 to 110: the two after it and the cut header at 100 start inside.
  const std::string file = FileHeader() + bad + bad + bad + std::string(20, '\0') + bad.substr(0, 12);
  const ReadAll r = Read(file, "cut.evs");
  ASSERT_EQ(r.fErrors.size(), 3u);
  EXPECT_EQ(r.fErrors[0].fMessage.rfind("checksum mismatch", 0), 0u) << r.fErrors[0].fMessage;
  EXPECT_EQ(r.fErrors[1].fMessage,
            "2 more damaged frames (from byte 40 to byte 60) inside the bytes claimed by a damaged frame before, "
            "reported together");
  EXPECT_EQ(r.fErrors[2].fMessage, "truncated event: the file ends inside the frame header (12 of 20 bytes)");
  EXPECT_EQ(r.fErrors[2].fOffset, 100u);
  EXPECT_EQ(r.fSkipped, 3u);
}

TEST(EventStreamDamage, FileHeaderErrorsRefuseTheFile) {
  std::string badCrc = FileHeader();
  // Byte 19 is the last byte of the stored checksum; the fields it covers stay right.
  badCrc[19] ^= 1;
  std::string badMagic = FileHeader();
  badMagic[3] = 'X';
  // Keeps magic and version and replaces the size. The case adds a zero checksum, and the size is
  // the error expected.
  std::string bigHeader = FileHeader().substr(0, 12) + U32(1 << 20);
  struct Case {
    const char* what;
    std::string bytes, error;
  };
  const Case cases[] = {
      {"bad magic", badMagic + Frame(GoodPayload(1)), "f.evs: byte 0: bad magic number: not an event stream"},
      {"unknown version", FileHeader(2, 0) + Frame(GoodPayload(1)),
       "f.evs: byte 0: unknown version 2.0 (this reader reads version 1.x)"},
      {"truncated header", FileHeader().substr(0, 13), "f.evs: byte 0: truncated file header: 13 of 20 bytes"},
      {"header checksum", badCrc, "f.evs: byte 0: file header checksum mismatch (stored"},
      {"header size", bigHeader + U32(0), "f.evs: byte 0: impossible file header size 1048576"},
  };
  for (const Case& c : cases) {
    const ReadAll r = Read(c.bytes, "f.evs");
    EXPECT_FALSE(r.fOpened) << c.what;
    // Compares only the beginning, since a message may go on with details such as the checksum
    // values.
    EXPECT_EQ(r.fOpenError.substr(0, c.error.size()), c.error) << c.what << ": " << r.fOpenError;
  }
}

}  // namespace
