/*
 * Feeds JSON Lines text with chosen faults to the event reader and checks what it reports:
 * message, field path, line, index and byte offset. Small builders make pixel lines whose traces
 * have an exact number of words, so a case can put its fault at a chosen word. Tests that judge a
 * whole text go through Read, which returns events and errors together; the last two drive an
 * EventReader step by step, because they need an error handler or a stream that fails midway.
 * Unusual spellings that must be accepted, such as integers written as floats, are tested beside
 * the refused ones.
 */
#include <gtest/gtest.h>

#include "EventFileHelpers.h"

using namespace eyet3::eventio::test;

namespace {

// Joins n copies of word into a JSON array, with a comma before each but the first: Words(3) gives
// [300,300,300] and Words(0) gives [].
std::string Words(unsigned n, const std::string& word = "300") {
  std::string out = "[";
  for (unsigned i = 0; i < n; ++i) out += (i ? "," : "") + word;
  return out + "]";
}

/// n words of 300, then one more word.
std::string WordsThen(unsigned n, const std::string& last) {
  // The closing bracket is taken off to make room for one more word. n must be at least 1, or the
  // comma would directly follow the opening bracket. WordsThen(999, "65536") holds 1000 words and
  // its last one has index 999, the index the cases expect in the field path.
  std::string out = Words(n);
  out.pop_back();
  return out + "," + last + "]";
}

// Puts trace into the line unquoted, so a case can pass another JSON value, such as {}, in its
// place. extra goes between row and trace and has to bring its own leading comma, as in
// ,"resolution":1.
std::string Pixel(const std::string& trace, const std::string& extra = "") {
  return R"({"event":2,"eye":1,"pixels":[{"mirror":1,"col":1,"row":1)" + extra + R"(,"trace":)" + trace + "}]}";
}

// An empty field stands for an error that belongs to the line as a whole. message is searched for
// inside the reported message, so a case may give just a part of it.
struct Damage {
  std::string line, field, message;
};

// Each damaged line stands between two good ones: it is reported with its line, event index, byte
// offset and field, and the good events around it are still read.
TEST(JsonLinesDamage, EachDamagedLineIsReportedAndSkipped) {
  // A time stamp for mirror 1. Trigger cases carry it because trigger data of a mirror without a
  // time stamp is an error of its own, which could hide the fault under test.
  const std::string t = R"("times":[{"mirror":1,"sec":5,"nsec":6}])";
  // Traces with a bad word at index 999 have the 1000 words that resolution 0 needs, so their
  // length is right and the word alone is at fault. The trace with 300.5 at index 500 has 501
  // words and must still name the word, so a bad word is told before a wrong length. The length
  // cases follow the rule of 1000, 2000 and 4000 words for resolutions 0, 1 and 2; a pixel without
  // a resolution counts as 0.
  const Damage cases[] = {
      // Not an event at all.
      {R"({"event":2,"eye":1)", "", "not valid JSON"},
      {R"({"event":2,"eye":1} {"event":3,"eye":1})", "", "not valid JSON"},
      {"{\"event\":2,\"eye\":1,\"truth\":{\"kind\":\"muon\",\"x\":\"\xff\"}}", "", "not valid JSON"},
      {"[1,2]", "", "must be an event object, not an array"},
      // Required, unknown and repeated fields.
      {R"({"eye":1})", "event", "missing"},
      {R"({"event":2})", "eye", "missing"},
      {R"({"event":2,"eye":1,"evnt":3})", "evnt", "unknown field"},
      {R"({"event":2,"eye":1,"event":2})", "event", "given twice"},
      {R"({"event":2,"eye":1,"times":[{"mirror":1,"sec":5,"nsecs":6}]})", "times[0].nsecs", "unknown field"},
      {R"({"event":2,"eye":1,"times":[{"mirror":1,"sec":5}]})", "times[0].nsec", "missing"},
      {R"({"event":2,"eye":1,"pointing":[{"mirror":1,"azimuth":1,"elevation":2}]})", "pointing[0].hash", "missing"},
      {R"({"event":2,"eye":1,"pixels":[{"mirror":1,"col":1}]})", "pixels[0].row", "missing"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1}],)" + t + "}", "trigger[0].words", "missing"},
      // Ranges of every validated field.
      {R"({"event":2147483648,"eye":1})", "event", "out of range: 2147483648 (-2147483648..2147483647)"},
      {R"({"event":-2147483649,"eye":1})", "event", "out of range: -2147483649"},
      {R"({"event":2,"run":-1,"eye":1})", "run", "out of range: -1 (0..4294967295)"},
      {R"({"event":2,"run":4294967296,"eye":1})", "run", "out of range: 4294967296"},
      {R"({"event":2,"run":18446744073709551615,"eye":1})", "run", "out of range: 18446744073709551615"},
      {R"({"event":2,"eye":0})", "eye", "out of range: 0 (1..5)"},
      {R"({"event":2,"eye":6})", "eye", "out of range: 6 (1..5)"},
      {R"({"event":2,"eye":1,"times":[{"mirror":7,"sec":5,"nsec":6}]})", "times[0].mirror", "out of range: 7 (1..6)"},
      {R"({"event":2,"eye":1,"times":[{"mirror":1,"sec":4294967296,"nsec":6}]})", "times[0].sec", "out of range"},
      {R"({"event":2,"eye":1,"times":[{"mirror":1,"sec":5,"nsec":1000000000}]})", "times[0].nsec",
       "out of range: 1000000000 (0..999999999)"},
      {R"({"event":2,"eye":1,"pointing":[{"mirror":0,"azimuth":1,"elevation":2,"hash":0}]})", "pointing[0].mirror",
       "out of range: 0 (1..6)"},
      {R"({"event":2,"eye":1,"pointing":[{"mirror":1,"azimuth":1,"elevation":2,"hash":-1}]})", "pointing[0].hash",
       "out of range: -1 (0..4294967295)"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":7,"words":[]}]})", "trigger[0].mirror", "out of range: 7 (1..6)"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[[21,0,1]]}],)" + t + "}", "trigger[0].words[0][0]",
       "out of range: 21 (1..20)"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[[0,0,1]]}],)" + t + "}", "trigger[0].words[0][0]",
       "out of range: 0 (1..20)"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[[1,100,1]]}],)" + t + "}", "trigger[0].words[0][1]",
       "out of range: 100 (0..99)"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[[1,0,4294967296]]}],)" + t + "}", "trigger[0].words[0][2]",
       "out of range: 4294967296 (0..4294967295)"},
      {R"({"event":2,"eye":1,"pixels":[{"mirror":0,"col":1,"row":1}]})", "pixels[0].mirror", "out of range: 0 (1..6)"},
      {R"({"event":2,"eye":1,"pixels":[{"mirror":1,"col":21,"row":1}]})", "pixels[0].col", "out of range: 21 (1..20)"},
      {R"({"event":2,"eye":1,"pixels":[{"mirror":1,"col":1,"row":23}]})", "pixels[0].row", "out of range: 23 (1..22)"},
      {R"({"event":2,"eye":1,"pixels":[{"mirror":1,"col":1,"row":1,"resolution":3}]})", "pixels[0].resolution",
       "out of range: 3 (0..2)"},
      {Pixel(WordsThen(999, "65536")), "pixels[0].trace[999]", "out of range: 65536 (0..65535)"},
      {Pixel(WordsThen(999, "-1")), "pixels[0].trace[999]", "out of range: -1 (0..65535)"},
      // Numbers with a fraction in integer fields, quoted as written; integral ones out of range.
      {R"({"event":2.50,"eye":1})", "event", "must be an integer, not 2.50"},
      {R"({"event":1.00000000000000000001,"eye":1})", "event", "must be an integer, not 1.00000000000000000001"},
      {R"({"event":2,"eye":1e-400})", "eye", "must be an integer, not 1e-400"},
      {R"({"event":2,"eye":15E-1})", "eye", "must be an integer, not 15E-1"},
      {R"({"event":2.147483648e9,"eye":1})", "event", "out of range: 2.147483648e9 (-2147483648..2147483647)"},
      {R"({"event":2,"eye":-0.0})", "eye", "out of range: -0.0 (1..5)"},
      {R"({"event":2,"run":1e300,"eye":1})", "run", "out of range: 1e300 (0..4294967295)"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[[1,0,0.5]]}],)" + t + "}", "trigger[0].words[0][2]",
       "must be an integer, not 0.5"},
      {Pixel(WordsThen(500, "300.5")), "pixels[0].trace[500]", "must be an integer, not 300.5"},
      {Pixel(WordsThen(999, "6.5536e4")), "pixels[0].trace[999]", "out of range: 6.5536e4 (0..65535)"},
      {Pixel(WordsThen(999, "93300.0")), "pixels[0].trace[999]", "out of range: 93300.0 (0..65535)"},
      // Wrong types.
      {R"({"event":"2","eye":1})", "event", "must be an integer, not a string"},
      {R"({"event":2.5,"eye":1})", "event", "must be an integer, not 2.5"},
      {R"({"event":2,"eye":null})", "eye", "must be an integer, not null"},
      {R"({"event":2,"eye":1,"times":{}})", "times", "must be an array, not an object"},
      {R"({"event":2,"eye":1,"times":[5]})", "times[0]", "must be an object, not an integer"},
      {R"({"event":2,"eye":1,"pointing":[{"mirror":1,"azimuth":"75","elevation":2,"hash":0}]})", "pointing[0].azimuth",
       "must be a number, not a string"},
      {R"({"event":2,"eye":1,"trigger":{}})", "trigger", "must be an array or null, not an object"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[[1,2]]}],)" + t + "}", "trigger[0].words[0]",
       "must hold 3 integers [column, bin, word], not 2"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[7]}],)" + t + "}", "trigger[0].words[0]",
       "must be an array [column, bin, word], not an integer"},
      {R"({"event":2,"eye":1,"pixels":"all"})", "pixels", "must be an array or null, not a string"},
      {Pixel("{}"), "pixels[0].trace", "must be an array, not an object"},
      {R"({"event":2,"eye":1,"fadc_data":1})", "fadc_data", "must be a boolean, not an integer"},
      {R"({"event":2,"eye":1,"truth":[]})", "truth", "must be an object"},
      {R"({"event":2,"eye":1,"truth":null})", "truth", "must be an object"},
      // Truth.
      {R"({"event":2,"eye":1,"truth":{"kind":"proton"}})", "truth", "unknown kind \"proton\""},
      {R"({"event":2,"eye":1,"truth":{"kind":5}})", "truth", "kind must be a string"},
      {R"({"event":2,"eye":1,"truth":{"kind":"muon","kind":"noise"}})", "truth", "kind is given twice"},
      // Traces: exact lengths, one per pixel, only with FADC data.
      {Pixel(Words(999)), "pixels[0].trace", "999 words, but resolution 0 needs 1000"},
      {Pixel(Words(1000), R"(,"resolution":1)"), "pixels[0].trace", "1000 words, but resolution 1 needs 2000"},
      {Pixel(Words(2000), R"(,"resolution":2)"), "pixels[0].trace", "2000 words, but resolution 2 needs 4000"},
      {Pixel(Words(4001)), "pixels[0].trace", "4001 words, more than the 4000"},
      {R"({"event":2,"eye":1,"pixels":[{"mirror":1,"col":1,"row":1,"trace":)" + Words(1000) +
           R"(},{"mirror":1,"col":1,"row":1,"trace":)" + Words(1000) + "}]}",
       "pixels[1].trace", "a second trace for the pixel of mirror 1, column 1, row 1"},
      {R"({"event":2,"fadc_data":false,"eye":1,"pixels":[{"mirror":1,"col":1,"row":1,"trace":)" + Words(1000) + "}]}",
       "fadc_data", "false, but pixels carry traces"},
      // Duplicates and the time stamp of a mirror with trigger data.
      {R"({"event":2,"eye":1,"times":[{"mirror":1,"sec":5,"nsec":6},{"mirror":1,"sec":5,"nsec":7}]})",
       "times[1].mirror", "mirror 1 is listed twice"},
      {R"({"event":2,"eye":1,"pointing":[{"mirror":2,"azimuth":1,"elevation":2,"hash":0},)"
       R"({"mirror":2,"azimuth":1,"elevation":2,"hash":0}]})",
       "pointing[1].mirror", "mirror 2 is listed twice"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[]},{"mirror":1,"words":[]}],)" + t + "}",
       "trigger[1].mirror", "mirror 1 is listed twice"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[[5,40,1],[5,41,1],[5,40,2]]}],)" + t + "}",
       "trigger[0].words[2]", "column 5 and bin 40 are listed twice"},
      {R"({"event":2,"eye":1,"trigger":[{"mirror":1,"words":[]},{"mirror":4,"words":[]}],)" + t + "}",
       "trigger[1].mirror", "mirror 4 has trigger data but no time stamp in times"},
  };
  // This line is 19 bytes long. With its own newline and that of the blank line after it, the
  // damaged line starts at byte 21.
  const std::string before = R"({"event":1,"eye":1})";
  const std::string after = R"({"event":3,"eye":1})";
  for (const Damage& c : cases) {
    const ReadAll r = Read(before + "\n\n" + c.line + "\n" + after + "\n", "damaged.jsonl");
    // Lines with a trace run to thousands of characters, so a failure shows the first 160.
    SCOPED_TRACE(c.line.substr(0, 160));
    ASSERT_TRUE(r.fOpened) << r.fOpenError;
    // Both neighbours must be read: a refused line neither ends the reading nor takes the next
    // line with it.
    EXPECT_EQ(r.fRead, 2u);
    EXPECT_EQ(r.fSkipped, 1u);
    // One fault gives one report, with no follow-up errors from the same line. ASSERT is needed
    // because the element is used right below.
    ASSERT_EQ(r.fErrors.size(), 1u);
    const ReadError& e = r.fErrors[0];
    EXPECT_EQ(e.fFile, "damaged.jsonl");
    EXPECT_EQ(e.fLine, 3u);
    // Indexes count from 0 and a refused line takes one too, so the good event before it has index
    // 0 and the damaged line has 1.
    EXPECT_EQ(e.fIndex, 1u);
    EXPECT_EQ(e.fOffset, before.size() + 2);
    // The path has to match in full, unlike the message, so a case cannot pass on the right words
    // about the wrong element.
    EXPECT_EQ(e.fField, c.field);
    EXPECT_NE(e.fMessage.find(c.message), std::string::npos) << e.fMessage;
  }
}

// Pins the whole text of an error, which the table above checks in parts.
TEST(JsonLinesDamage, ErrorTextNamesFileLineEventOffsetAndField) {
  const ReadAll r = Read("{\"event\":1,\"eye\":1}\n{\"event\":2,\"eye\":9}\n", "run7.jsonl");
  ASSERT_EQ(r.fErrors.size(), 1u);
  // The line number counts from 1, index and byte from 0. The first line is 19 bytes and a
  // newline, so the second starts at byte 20.
  EXPECT_EQ(r.fErrors[0].ToString(), "run7.jsonl: line 2 (index 1, byte 20): eye: out of range: 9 (1..5)");
}

// A last line that is cut off gets words of its own, so that a file that ends too early can be
// told from a badly written line.
TEST(JsonLinesDamage, TruncatedLastLineIsReported) {
  const ReadAll r = Read("{\"event\":1,\"eye\":1}\n{\"event\":2,\"ey", "cut.jsonl");
  EXPECT_EQ(r.fRead, 1u);
  ASSERT_EQ(r.fErrors.size(), 1u);
  EXPECT_EQ(r.fErrors[0].fLine, 2u);
  // rfind from position 0 can match at the very start alone, so this checks a prefix and leaves
  // the parser's own words after it open.
  EXPECT_EQ(r.fErrors[0].fMessage.rfind("the file ends inside the line (not valid JSON", 0), 0u)
      << r.fErrors[0].fMessage;
  // A whole last line without its newline is judged as any other line.
  const ReadAll whole = Read("{\"event\":1,\"eye\":9}", "cut.jsonl");
  // This line lacks its newline but is complete JSON, so the error is the plain range error of
  // eye, without the words about the file's end.
  ASSERT_EQ(whole.fErrors.size(), 1u);
  EXPECT_EQ(whole.fErrors[0].fMessage, "out of range: 9 (1..5)");
}

// A number that is well-formed but does not fit must not be called invalid JSON, and an invalid
// line must not be blamed on a number.
TEST(JsonLinesDamage, NumbersTooLargeAreToldFromInvalidJson) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {R"({"event":1,"eye":1,"run":18446744073709551616})",
       "the number 18446744073709551616 is out of range (valid JSON, but beyond a 64-bit integer or a double)"},
      {R"({"event":1,"eye":1,"truth":{"kind":"noise","x":-1e400}})",
       "the number -1e400 is out of range (valid JSON, but beyond a 64-bit integer or a double)"},
      {R"({"event":1,"eye":1,"note":"1e400","run":01})", "not valid JSON: Problem while parsing a number"},
      {R"({"event":1,"eye":1,"run":18446744073709551615})", "out of range: 18446744073709551615 (0..4294967295)"},
  };
  for (const auto& c : cases) {
    const ReadAll r = Read(std::string(c.line) + "\n");
    ASSERT_EQ(r.fErrors.size(), 1u) << c.line;
    // Compared in full, since the cases differ in exactly these words.
    EXPECT_EQ(r.fErrors[0].fMessage, c.message) << c.line;
  }
}

// Other programs write integers back as 1.0 or 1e0 (a column of floats): every integer field takes
// them as the integer, the same event as the plain spelling.
TEST(JsonLinesDamage, IntegralNumbersAreTheirIntegers) {
  // Pairs of spellings for the same event: -2.0E+1 is -20, 0.3e1 is 3, 1.2e1 is 12, and -0.0 for
  // run is plain 0. Some values sit on the edge of their range, such as 4294967295.0, to show that
  // the way through a float loses nothing there. The trace pair adds four words to 996, which
  // makes the 1000 of resolution 0.
  const struct {
    std::string integral, plain;
  } cases[] = {
      {R"({"event":1.0,"eye":1e0,"run":-0.0})", R"({"event":1,"eye":1,"run":0})"},
      {R"({"event":-2.0E+1,"eye":5.00,"run":4294967295.0})", R"({"event":-20,"eye":5,"run":4294967295})"},
      {R"({"event":-2.147483648E9,"eye":0.3e1})", R"({"event":-2147483648,"eye":3})"},
      {R"({"event":2,"eye":1,"times":[{"mirror":1.0,"sec":5E0,"nsec":999999999.0}],)"
       R"("trigger":[{"mirror":1e0,"words":[[5.0,4e1,2048.0],[20.0,99e0,4294967295.0]]}]})",
       R"({"event":2,"eye":1,"times":[{"mirror":1,"sec":5,"nsec":999999999}],)"
       R"("trigger":[{"mirror":1,"words":[[5,40,2048],[20,99,4294967295]]}]})"},
      {R"({"event":2,"eye":1,"pointing":[{"mirror":2.0,"azimuth":1,"elevation":2,"hash":1.2e1}]})",
       R"({"event":2,"eye":1,"pointing":[{"mirror":2,"azimuth":1,"elevation":2,"hash":12}]})"},
      {Pixel(WordsThen(996, "300.0,3e2,0.0,65535.0"), R"(,"resolution":0.0)"),
       Pixel(WordsThen(996, "300,300,0,65535"), R"(,"resolution":0)")},
      {R"({"event":2,"eye":1,"pixels":[{"mirror":1.0,"col":2e1,"row":22.0}]})",
       R"({"event":2,"eye":1,"pixels":[{"mirror":1,"col":20,"row":22}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.integral.substr(0, 160));
    const ReadAll integral = Read(c.integral + "\n");
    const ReadAll plain = Read(c.plain + "\n");
    // The streamed text is evaluated on failure alone, so front() is not reached while the error
    // list is empty.
    ASSERT_EQ(integral.fErrors.size(), 0u) << integral.fErrors.front().ToString();
    // Without this check two empty event lists would compare equal and the pair would prove
    // nothing.
    ASSERT_EQ(plain.fEvents.size(), 1u);
    EXPECT_EQ(integral.fEvents, plain.fEvents);
  }
}

// An integer type has no minus zero, so a -0 read as an integer would come out as 0.0. Azimuth and
// elevation are real numbers and must keep the sign.
TEST(JsonLinesDamage, IntegerMinusZeroPointingKeepsItsSign) {
  const ReadAll r = Read(R"({"event":1,"eye":1,"pointing":[{"mirror":2,"azimuth":0,"elevation":-0,"hash":0},)"
                         R"({"mirror":3, "hash":0, "azimuth" : -0 ,"elevation":-0.0}]})"
                         "\n");
  ASSERT_EQ(r.fEvents.size(), 1u) << r.fErrors.front().ToString();
  // The comma at the end of the searched text makes sure that -0.0 is the whole number and not the
  // start of a longer one.
  EXPECT_NE(r.fEvents[0].find(R"("mirror":2,"azimuth":0.0,"elevation":-0.0,)"), std::string::npos) << r.fEvents[0];
  EXPECT_NE(r.fEvents[0].find(R"("mirror":3,"azimuth":-0.0,"elevation":-0.0,)"), std::string::npos) << r.fEvents[0];
}

// Checks that the reader finds the next line again after one that exceeds the size limit, and that
// an error handler receives the report.
TEST(JsonLinesDamage, OverlongLineIsSkippedWithoutParsing) {
  std::string text = "{\"event\":1,\"eye\":1}\n{\"event\":2,\"eye\":1,\"truth\":{\"kind\":\"noise\",\"pad\":\"";
  // The padding alone is as long as the limit, so together with the JSON around it the line is
  // over.
  text.append(EventFileLimits::kMaxEventBytes, 'x');
  text += "\"}}\n{\"event\":3,\"eye\":1}\n";
  std::vector<ReadError> seen;
  std::istringstream in(text);
  std::string error;
  auto reader = EventReader::FromStream(in, "big.jsonl", error);
  ASSERT_TRUE(reader);
  // The handler writes to seen by reference. seen is declared before the reader and therefore
  // outlives it.
  reader->SetErrorHandler([&](const ReadError& e) { seen.push_back(e); });
  TEyeEvent event;
  std::vector<int> numbers;
  while (reader->Next(event)) numbers.push_back(static_cast<int>(event.GetEventHeader()->GetEventNo()));
  // Event 3 is read although the line before it was too long, so reading resumes behind that
  // line's newline.
  EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
  EXPECT_TRUE(reader->Errors().empty());  // the handler took them
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].fLine, 2u);
  EXPECT_NE(seen[0].fMessage.find("longer than 64 MiB"), std::string::npos) << seen[0].fMessage;
  // The skipped line is still counted here, although the handler took its error and Errors() stays
  // empty.
  EXPECT_EQ(reader->Summary(), "2 events read, 1 skipped");
}

/// Hands out its text, then fails as a device would.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string text) : fText(std::move(text)) {}

 protected:
  // Called when the get area is used up. The first call exposes the whole text, the second throws;
  // the input functions of std::istream catch such an exception and set badbit.
  int_type underflow() override {
    if (fGiven) throw std::runtime_error("device error");
    fGiven = true;
    // The get area points into fText, so the string must not change from here on. It must not be
    // empty either, because underflow promises a character that can be read.
    setg(fText.data(), fText.data(), fText.data() + fText.size());
    // to_int_type keeps a byte such as 0xFF apart from the end-of-file value.
    return traits_type::to_int_type(fText[0]);
  }

 private:
  std::string fText;
  bool fGiven = false;
};

// A device failure must not look like a normal end of the file, or lost events would go unnoticed.
TEST(JsonLinesDamage, ReadErrorIsReportedOnceNotTakenForTheEnd) {
  // More than the reader's first read, so that the failure comes after the first event.
  FailingBuffer buffer("{\"event\":1,\"eye\":1}\n" + std::string(100000, ' '));
  std::istream in(&buffer);
  std::string error;
  auto reader = EventReader::FromStream(in, "disk.jsonl", error);
  ASSERT_TRUE(reader) << error;
  TEyeEvent event;
  EXPECT_TRUE(reader->Next(event));
  EXPECT_FALSE(reader->Next(event));
  // Asking again after the failure gives false once more and, as the count below shows, adds no
  // second error.
  EXPECT_FALSE(reader->Next(event));
  ASSERT_EQ(reader->Errors().size(), 1u);
  EXPECT_EQ(reader->Errors()[0].fLine, 2u);
  EXPECT_EQ(reader->Errors()[0].fMessage, "read error: the stream cannot be read");
}

}  // namespace
