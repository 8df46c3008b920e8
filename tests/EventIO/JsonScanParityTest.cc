// The reader's scanning JSON Lines parser against the walk of a parsed document: the same events, the
// same words about refused lines (huge ones too), and the truth's canonical text byte for byte the
// document's minify.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <simdjson.h>

#include "EventFileHelpers.h"
#include "oracle/JsonDomEventParser.h"
#include "EventIO/JsonEventParser.h"
#include "EventIO/TruthJson.h"
#include "EventIO/TruthSerialiser.h"
#include "EventIO/detail/JsonScanner.h"

using namespace eyet3::eventio;
using namespace eyet3::eventio::test;

namespace {

// What a parser tells about one line. fEvent stays empty for a refused line, so a half-filled
// event never enters the comparison.
struct Outcome {
  bool fOk = false;
  std::string fEvent, fField, fMessage;
  bool fNotJson = false;
};

/// Parses `line` (followed by `after` and padding, as in the reader's buffer) with a parser of either kind.
template <typename Parser>
Outcome ParseWith(const std::string& line, char after = '\n') {
  // The byte after stands where the newline would be in the reader's buffer. The zeros behind it
  // are the bytes simdjson may read past the end of its input.
  std::string buffer = line;
  buffer.push_back(after);
  buffer.append(simdjson::SIMDJSON_PADDING, '\0');
  Parser parser;
  TEyeEvent event;
  Outcome o;
  // The length passed is that of the line alone, so neither after nor the padding is part of the
  // record. The parser is new for each call and brings no state from an earlier line.
  o.fOk = parser.Parse(buffer.data(), line.size(), event);
  if (o.fOk) o.fEvent = JsonOf(event);
  // Field and message are read for accepted lines too, so words left behind by a success would
  // show up as a difference.
  o.fField = parser.Field();
  o.fMessage = parser.Message();
  o.fNotJson = parser.NotJson();
  return o;
}

// Holds the scanning parser to the result of the document parser. ASSERT_EQ leaves just this
// function, not the test that called it, so loops over many lines have to ask HasFailure()
// themselves.
void ExpectSame(const std::string& line, char after = '\n') {
  const Outcome scan = ParseWith<JsonEventParser>(line, after);
  const Outcome doc = ParseWith<JsonDomEventParser>(line, after);
  // If one parser accepts and the other refuses, the remaining comparisons would add nothing; both
  // messages are printed instead.
  ASSERT_EQ(scan.fOk, doc.fOk) << line << "\nscan: " << scan.fMessage << "\ndocument: " << doc.fMessage;
  EXPECT_EQ(scan.fEvent, doc.fEvent) << line;
  EXPECT_EQ(scan.fField, doc.fField) << line;
  EXPECT_EQ(scan.fMessage, doc.fMessage) << line;
  EXPECT_EQ(scan.fNotJson, doc.fNotJson) << line;
}

// Words run from 0 to 699, inside the range of a trace word, and depend on n and seed alone:
// Trace(3, 1) starts at 7919 % 700 and gives [219,250,281].
std::string Trace(unsigned n, unsigned seed) {
  std::string out = "[";
  for (unsigned i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string((seed * 7919u + i * 31u) % 700u);
  return out + "]";
}

/// Trace(n, seed) with every word written as a float ("300.0").
std::string FloatTrace(unsigned n, unsigned seed) {
  std::string out;
  // Puts .0 in front of the comma or bracket that ends a word, so [219,250] becomes [219.0,250.0].
  // n must be at least 1, because an empty array would turn into [.0].
  for (char c : Trace(n, seed)) out += c == ',' || c == ']' ? std::string(".0") + c : std::string(1, c);
  return out;
}

/// Whole events of every shape the format has.
std::vector<std::string> SeedLines() {
  // These lines have to be valid, as WholeEventsAreReadAlike demands: a trace has the length its
  // resolution needs (1000, 2000 or 4000 words), and a mirror with trigger data has a time stamp.
  // Members also come in unusual order and with white space between tokens.
  return {
      R"({"event":1,"eye":1})",
      R"({"event":-7,"run":4294967295,"eye":5,"fadc_data":false,"pixels":null,"trigger":null})",
      R"({"event":42,"run":7,"eye":2,"times":[{"mirror":3,"sec":1356000000,"nsec":512345678}],)"
      R"("pointing":[{"mirror":3,"azimuth":75.0,"elevation":-0,"hash":0},{"mirror":4,"azimuth":-0,"elevation":1e-3,"hash":9}],)"
      R"("trigger":[{"mirror":3,"words":[[5,40,2048],[5,45,142608384]]}],)"
      R"("pixels":[{"mirror":3,"col":5,"row":12,"resolution":0,"trace":)" +
          Trace(1000, 1) + R"(},{"mirror":3,"col":5,"row":12},{"row":1,"col":2,"mirror":1,"trace":)" + Trace(1000, 2) +
          R"(}],"fadc_data":true,"truth":{"kind":"shower","energy":1.5e19,"xmax":[750.25,-0.0,1E2],"id":"a\u00e9\n"}})",
      R"( { "eye" : 3 , "event" : 9 , "pixels" : [ { "mirror" : 2 , "col" : 20 , "row" : 22 , "resolution" : 1 ,)"
      R"( "trace" : )" +
          Trace(2000, 3) + R"( } ] , "truth" : { "n" : null , "t" : true , "f" : false , "x" : { } , "y" : [ ] } } )",
      R"({"event":3,"eye":1,"trigger":[{"words":[],"mirror":2}],"times":[{"nsec":0,"sec":0,"mirror":2}],"truth":{}})",
      R"({"event":3,"eye":4,"pixels":[{"mirror":6,"col":1,"row":1,"resolution":2,"trace":)" + Trace(4000, 4) + "}]}",
      // Integers spelt as floats, as programs that hold traces in floats write them back.
      R"({"event":4.0,"eye":1e0,"pixels":[{"mirror":1.0,"col":2,"row":3,"trace":)" + FloatTrace(1000, 6) + "}]}",
  };
}

/// Small pieces a mutation inserts: the tokens and faults the reader must tell apart.
const char* const kTokens[] = {
    ",",
    ":",
    "[",
    "]",
    "{",
    "}",
    "\"",
    "\\",
    "\\u",
    "\\ud800",
    "\\udc00",
    "\\u00e9",
    "\\n",
    " ",
    "\t",
    "\r",
    "0",
    "-",
    "-0",
    "01",
    "1.",
    ".5",
    "1e",
    "1e400",
    "-1e400",
    "1e-400",
    "65535",
    "65536",
    "-1",
    "4294967296",
    "18446744073709551615",
    "18446744073709551616",
    "9223372036854775808",
    "-9223372036854775809",
    "2.5",
    "1E2",
    "1.0",
    "1e0",
    "-2.0E+1",
    "300.0",
    "6.5536e4",
    "1.00000000000000000001",
    "true",
    "tru",
    "false",
    "null",
    "nul",
    "\"kind\"",
    "\"muon\"",
    "\"event\"",
    "\"eye\"",
    "\"trace\"",
    "\"pixels\"",
    "\"truth\"",
    "\"mirror\"",
    "\"pointing\"",
    "\"azimu\\u0074h\"",
    "\"evn\"",
    "\x01",
    "\x7f",
    "\xff",
    "\xc3\xa9",
    "\xed\xa0\x80",
    "[[1,2,3]]",
    "[]",
    "{}",
    "\"x\"",
    "1000000",
    "00",
    "1,",
    ",]",
};

// Makes one to three random edits. The result may still be a valid event, for example after a
// blank is inserted between tokens, so callers compare two parsers and do not expect a refusal.
std::string Mutate(std::string line, std::mt19937& rng) {
  const unsigned edits = 1 + static_cast<unsigned>(rng() % 3);
  // A cut at position 0 empties the line. The loop must stop then, since the remainder by a size
  // of 0 is undefined.
  for (unsigned e = 0; e < edits && !line.empty(); ++e) {
    const std::size_t at = rng() % line.size();
    switch (rng() % 5) {
      // erase stops at the end of the string by itself, so the count may reach past it.
      case 0: line.erase(at, 1 + rng() % 4); break;
      case 1: line.insert(at, kTokens[rng() % std::size(kTokens)]); break;
      // Overwrites a single byte with the first byte of a token, which leaves the length as it is.
      case 2: line[at] = kTokens[rng() % std::size(kTokens)][0]; break;
      case 3: line.resize(at); break;
      default: {
        // Copies up to 40 bytes of the line to another place in it, which can repeat members,
        // brackets or parts of numbers. substr makes a copy first, so inserting into the same
        // string does no harm.
        const std::size_t n = std::min<std::size_t>(1 + rng() % 40, line.size() - at);
        line.insert(rng() % line.size(), line.substr(at, n));
      }
    }
  }
  return line;
}

TEST(JsonScanParity, WholeEventsAreReadAlike) {
  for (const std::string& line : SeedLines()) {
    SCOPED_TRACE(line.substr(0, 120));
    ExpectSame(line);
    // ExpectSame would also pass if both parsers refused the line, so acceptance is checked on its
    // own.
    const Outcome scan = ParseWith<JsonEventParser>(line);
    EXPECT_TRUE(scan.fOk) << scan.fField << ": " << scan.fMessage;
  }
}

TEST(JsonScanParity, DamagedLinesGetTheSameWords) {
  // Random edits of whole events: every outcome (event, field, message) the same on both paths.
  std::mt19937 rng(20261224);
  // Built once, because the traces make the seeds costly. The loop goes through them in turn, and
  // the generator's fixed seed gives the same edits on each run.
  const std::vector<std::string> seeds = SeedLines();
  for (unsigned n = 0; n < 40000; ++n) {
    const std::string line = Mutate(seeds[n % seeds.size()], rng);
    // A raw newline would end the record in a JSON Lines file, so such text is not one line.
    if (line.find('\n') != std::string::npos) continue;
    ExpectSame(line);
    // Stops at the first line that differs; otherwise the loop would go on and could report
    // thousands more.
    if (HasFailure()) return;
  }
}

// Lines this long must be refused in the same words as short ones, whether the fault lies before,
// in or after the huge array.
TEST(JsonScanParity, RefusedLinesOverAMebibyteGetTheDocumentsWords) {
  const std::string big = Trace(400000, 5);
  // Guards the premise of the test: 400000 words of up to three digits with their commas come to
  // about 1.5 million bytes.
  ASSERT_GT(big.size(), std::size_t{1} << 20);
  const std::string pixels = R"({"event":2,"eye":1,"pixels":[{"mirror":1,"col":1,"row":1,"trace":)";
  const std::string truth = R"({"event":2,"eye":1,"truth":{"kind":"noise","x":)";
  // The order matters, because entries 0, 4 and 7 are looked up by index below. The entry with bad
  // UTF-8 uses just the start of the array, and a mebibyte of blanks keeps it over the size.
  const std::string lines[] = {
      pixels + big + "}]}",                                                        // too many words
      pixels + big + "}],\"eye\":3}",                                              // given twice, after the words
      pixels + big + "}]",                                                         // cut
      pixels + big + "}]} x",                                                      // more after the event
      pixels + big.substr(0, 1000) + ",\"\xff\"]}]}" + std::string(1 << 20, ' '),  // bad UTF-8
      truth + big + ",\"y\":1e400}}",                                              // a number out of range
      truth + big + ",\"kind\":\"muon\"}}",                                        // kind given twice
      truth + big + "}}",                                                          // accepted
      truth + big + ",\"y\":tru}}",                                                // a bad atom
      R"({"event":2,"eye":9,"truth":{"kind":"noise","x":)" + big + "}}",           // a field before the array
  };
  std::vector<std::string> messages;
  for (const std::string& line : lines) {
    // The tail is shown, because the lines share their long beginnings. The comparison is spelt
    // out below, since ExpectSame would print the whole line on a failure.
    SCOPED_TRACE(line.substr(line.size() - 40));
    const Outcome own = ParseWith<JsonEventParser>(line);
    const Outcome doc = ParseWith<JsonDomEventParser>(line);
    EXPECT_EQ(own.fOk, doc.fOk);
    EXPECT_EQ(own.fEvent, doc.fEvent);
    EXPECT_EQ(own.fField, doc.fField);
    EXPECT_EQ(own.fMessage, doc.fMessage);
    EXPECT_EQ(own.fNotJson, doc.fNotJson);
    messages.push_back(own.fMessage);
  }
  // Agreement alone would also hold if both parsers gave the same wrong words, so three outcomes
  // are pinned to their text. An accepted line has an empty message.
  EXPECT_EQ(messages[0], "400000 words, more than the 4000 of the finest resolution");
  EXPECT_EQ(messages[4], "not valid JSON: The input is not valid UTF-8");
  EXPECT_EQ(messages[7], "");
}

// A parser that looked past the given length would take [1 followed by ] for a finished array, or
// a final 1 followed by x for a malformed number.
TEST(JsonScanParity, FaultsAtTheEndDoNotDependOnTheByteAfter) {
  // A number or atom cut by the end of the record, whatever byte follows it in the buffer.
  for (const char* line : {"{\"event\":1,\"eye\":1,\"run\":1", "{\"event\":1,\"eye\":1,\"fadc_data\":true", "[1", "5",
                           "true", "\"x\"", "{\"event\":1,\"eye\":1,\"truth\":{\"a\":[tru", "{\"a\" 1", "[[[]]]"})
    for (char after : {'\n', '\0', 'x', ' ', ']'}) {
      // The byte is shown as a number, since a newline or a zero byte would not be readable in the
      // message.
      SCOPED_TRACE(std::string(line) + " then byte " + std::to_string(after));
      ExpectSame(line, after);
    }
}

// Several lines carry two faults. In the first, eye 9 is out of range and comes before the bad
// byte; in the third, the control byte stands before the bad UTF-8; in the fourth, the bad UTF-8
// stands before the string left open. A scanner that reported whatever it met first would differ
// from the document on some of them.
TEST(JsonScanParity, FaultsFoundBeforeTheGrammarComeFirst) {
  // The document finds a string left open, control bytes in strings and bad UTF-8 before anything
  // else, in that order, wherever they are.
  const char* const lines[] = {
      "{\"event\":1,\"eye\":9,\"truth\":{\"x\":\"\xff\"}}",
      "{\"event\":01,\"eye\":1,\"truth\":{\"x\":\"\x01\"}}",
      "{\"event\":1,\"eye\":1,\"truth\":{\"x\":\"\x01\",\"y\":\"\xff\"}}",
      "{\"event\":1,\"eye\":1,\"x\":\"\xff\",\"y\":\"ab}",
      "{\"event\":1 \"eye\":1,\"truth\":{\"x\":\"\x01\"}}",
      "{\"event\":1,\"eye\":1} \\\"",
      "{\"event\":1,\"eye\":1,\"run\":18446744073709551616,\"x\":\"\xff\"}",
  };
  for (const char* line : lines) ExpectSame(line);
}

// --- The truth's canonical text.

/// A number spelt in one of the ways JSON allows, of any magnitude.
std::string RandomNumber(std::mt19937_64& rng) {
  // The longest spelling written here is about 25 characters, so 64 bytes are enough for each
  // format.
  char text[64];
  switch (rng() % 8) {
    // Takes any 64 random bits as a double. Infinities and NaN have no JSON spelling and are
    // replaced by 1.0; 17 significant digits are enough to give back the same double.
    case 0: {
      uint64_t bits = rng();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (!std::isfinite(d)) d = 1.0;
      std::snprintf(text, sizeof text, "%.17g", d);
      break;
    }
    // Powers of two from 2^-1000 to 2^999, rounded to between 0 and 16 digits after the point.
    case 1:
      std::snprintf(text, sizeof text, "%.*e", static_cast<int>(rng() % 17),
                    std::ldexp(1.0, static_cast<int>(rng() % 2000) - 1000));
      break;
    // The cast to a signed type makes about half of these negative; the next case keeps the same
    // bits unsigned, up to 2^64 - 1.
    case 2: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(rng())); break;
    case 3: std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(rng())); break;
    case 4: std::snprintf(text, sizeof text, "%d", static_cast<int>(rng() % 2000) - 1000); break;
    case 5: std::snprintf(text, sizeof text, "%g", static_cast<double>(rng() % 100000) / 1000.0); break;
    // Exponents run from -350 to 349, beyond what a double holds on both sides: 999E+349 is too
    // large, while 5E-350 comes out as zero. Not every number made here is therefore accepted, and
    // callers must allow for a refusal.
    case 6:
      std::snprintf(text, sizeof text, "%lldE%+d", static_cast<long long>(rng() % 1000),
                    static_cast<int>(rng() % 700) - 350);
      break;
    // Spellings at the limits: the largest double, the smallest subnormal, the ends of the signed
    // and unsigned 64-bit ranges, and magnitudes around which writers tend to switch between plain
    // and exponent form.
    default: {
      static const char* const kEdges[] = {"-0",
                                           "-0.0",
                                           "0",
                                           "0.0",
                                           "1e308",
                                           "1.7976931348623157e308",
                                           "5e-324",
                                           "2.2250738585072014e-308",
                                           "1e-400",
                                           "-1e-400",
                                           "4.9e-324",
                                           "1e22",
                                           "1e21",
                                           "1e15",
                                           "1e16",
                                           "123456789012345678901234567890",
                                           "0.1",
                                           "9223372036854775807",
                                           "-9223372036854775808",
                                           "9223372036854775808",
                                           "18446744073709551615",
                                           "1.0000000000000002",
                                           "0e999999999999999999999",
                                           "100",
                                           "1E+2",
                                           "1e-7",
                                           "0.000001",
                                           "-1.5e-300"};
      return kEdges[rng() % std::size(kEdges)];
    }
  }
  return text;
}

std::string RandomString(std::mt19937_64& rng) {
  static const char* const kPieces[] = {"a",
                                        "kind",
                                        "\\\"",
                                        "\\\\",
                                        "\\/",
                                        "\\b",
                                        "\\f",
                                        "\\n",
                                        "\\r",
                                        "\\t",
                                        "\\u0000",
                                        "\\u001f",
                                        "\\u007f",
                                        "\\u00e9",
                                        "\\u20AC",
                                        "\\uD83D\\uDE00",
                                        "\xc3\xa9",
                                        "\xe2\x82\xac",
                                        "\xf0\x9f\x98\x80",
                                        "\x7f",
                                        " ",
                                        "muon",
                                        "\\u0022",
                                        "\\u005c",
                                        "\\u002f",
                                        "/"};
  std::string s = "\"";
  const unsigned n = static_cast<unsigned>(rng() % 6);
  // A string made of the single piece kind is possible. As a key it gives the truth a kind with a
  // random value, which leads to the errors about kind.
  for (unsigned i = 0; i < n; ++i) s += kPieces[rng() % std::size(kPieces)];
  return s + "\"";
}

std::string RandomValue(std::mt19937_64& rng, unsigned depth) {
  // Beyond depth 6 the pick is limited to 0 to 4, the scalars, which ends the recursion:
  // containers nest at most seven levels deep.
  const unsigned pick = static_cast<unsigned>(rng() % (depth > 6 ? 5 : 8));
  switch (pick) {
    case 0:
    case 1: return RandomNumber(rng);
    case 2: return RandomString(rng);
    case 3: return rng() % 2 ? "true" : "false";
    case 4: return "null";
    case 5:
    case 6: {
      std::string s = "{";
      const unsigned n = static_cast<unsigned>(rng() % 5);
      // The blanks around commas and colons have to vanish in the canonical text.
      for (unsigned i = 0; i < n; ++i) s += (i ? ", " : " ") + RandomString(rng) + " :" + RandomValue(rng, depth + 1);
      return s + "}";
    }
    default: {
      std::string s = "[";
      const unsigned n = static_cast<unsigned>(rng() % 5);
      for (unsigned i = 0; i < n; ++i) s += (i ? "," : "") + RandomValue(rng, depth + 1);
      // The blank before the bracket also gives an empty array the spelling [ ].
      return s + " ]";
    }
  }
}

/// The scanner's canonical text and error for a truth, and the document's.
struct TruthOutcome {
  // fJson tells of text that is not valid JSON; fError tells of valid JSON that breaks a rule for
  // truths, such as an unknown kind. The two are kept apart because they are compared one after
  // the other.
  std::string fCompact, fKind, fError;
  simdjson::error_code fJson = simdjson::SUCCESS;
};

TruthOutcome ScanTruth(const std::string& text) {
  TruthOutcome o;
  detail::JsonScanner scan(text);
  // Success takes three things: the serialiser returns true, it leaves no error text, and nothing
  // but the value was in the text. Without AtEnd(), {} x would pass.
  const bool ok = SerialiseTruth(scan, o.fCompact, o.fKind, o.fError) && o.fError.empty() && scan.AtEnd();
  // A refusal does not say whether the JSON or a rule for truths was at fault, so FirstError
  // decides. Accepted text is put to FirstError as well; if it finds a fault, the code set here is
  // not SUCCESS and the disagreement shows in ExpectSameTruth.
  if (!ok)
    o.fJson = detail::FirstError(text);
  else if (detail::FirstError(text) != simdjson::SUCCESS)
    o.fJson = simdjson::UNINITIALIZED;  // accepted what the document refuses
  return o;
}

TruthOutcome DocumentTruth(const std::string& text) {
  TruthOutcome o;
  simdjson::dom::parser parser;
  // The false passed to parse tells simdjson not to copy the input to a padded buffer of its own,
  // so the padding has to be supplied here. The length passed leaves it out.
  std::string padded = text + std::string(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::element root;
  o.fJson = parser.parse(padded.data(), text.size(), false).get(root);
  // root refers to memory of the parser and is set on success alone, so the canonical text is made
  // here, while the parser is alive.
  if (o.fJson == simdjson::SUCCESS) CanonicalTruth(root, o.fCompact, o.fKind, o.fError);
  return o;
}

// Compares in stages: first the JSON fault, then the truth's own error, then the text and kind.
void ExpectSameTruth(const std::string& text) {
  const TruthOutcome scan = ScanTruth(text);
  const TruthOutcome doc = DocumentTruth(text);
  ASSERT_EQ(scan.fJson, doc.fJson) << text;
  // After a refusal the scanner may have written part of the text already, which the document's
  // side never does, so the texts are not compared.
  if (doc.fJson != simdjson::SUCCESS) return;
  ASSERT_EQ(scan.fError, doc.fError) << text;
  if (!doc.fError.empty()) return;
  ASSERT_EQ(scan.fCompact, doc.fCompact) << text;
  ASSERT_EQ(scan.fKind, doc.fKind) << text;
  // The writers' check: a canonical text is confirmed without a copy, any other canonicalised.
  static TruthText check;
  // The second round gives back the canonical text itself, which must be recognised as canonical.
  // The checker is static and serves all calls, so something left over from an earlier text would
  // show as well.
  for (const std::string& given : {text, doc.fCompact}) {
    bool canonical = false;
    std::string compact, kind, error;
    check.Check(given, canonical, compact, kind, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(kind, doc.fKind);
    // Random text can happen to be canonical already, so the expectation comes from comparing the
    // texts and not from the round.
    EXPECT_EQ(canonical, given == doc.fCompact) << given;
    // For canonical text compact stays empty, since the caller can use the text it gave.
    EXPECT_EQ(compact, canonical ? "" : doc.fCompact) << given;
  }
}

TEST(JsonScanParity, TruthTextIsTheDocumentsMinifyByteForByte) {
  std::mt19937_64 rng(7);
  for (unsigned n = 0; n < 30000; ++n) {
    std::string truth = "{";
    // Up to five members, about a quarter of them a kind of muon. Two of those in one truth give
    // the error for a kind given twice, and none at all gives a truth without a kind.
    const unsigned members = static_cast<unsigned>(rng() % 6);
    for (unsigned i = 0; i < members; ++i) {
      truth += i ? "," : "";
      if (rng() % 4 == 0)
        truth += R"("kind":"muon")";
      else
        truth += RandomString(rng) + ":" + RandomValue(rng, 0);
    }
    truth += "}";
    ExpectSameTruth(truth);
    if (HasFailure()) return;
  }
}

TEST(JsonScanParity, TruthFaultsAreTheDocumentsFaults) {
  std::mt19937_64 rng(11);
  // Mutate takes the 32-bit generator, so the edits need one of their own beside the 64-bit one
  // for the values.
  std::mt19937 edits(12);
  for (unsigned n = 0; n < 30000; ++n) {
    std::string truth = "{\"kind\":\"noise\",\"v\":" + RandomValue(rng, 0) + "}";
    ExpectSameTruth(Mutate(truth, edits));
    if (HasFailure()) return;
  }
  // Fixed texts at the edges: nothing at all, blanks, values that are not objects, and text after
  // the end. The one with escapes in key and value spells kind and muon, so names must be decoded
  // before they are compared.
  for (const char* text : {"", " ", "5", "[]", "{\"kind\":5}", "{\"kind\":\"x\"}", "{\"kind\":\"muon\",\"kind\":1}",
                           "{\"ki\\u006ed\":\"mu\\u006fn\"}", "{} x", "{\"a\":1,}", "{\"a\":\"\\ud800\"}"})
    ExpectSameTruth(text);
}

// --- Long runs of plain integers, which the scanner reads 64 and 16 bytes at a time.

/// An array of `n` plain integers of 1 to `digits` digits, with now and then (`odd` in 1000) one of the
/// spellings a bulk read must leave to the element-by-element read, at any place, block edges included.
std::string IntegerArray(std::mt19937_64& rng, unsigned n, unsigned digits, unsigned odd) {
  // The entries cover leading zeros, an empty element, values on both sides of 65535, runs of 15,
  // 16 and 20 digits, 2^64, and values that are not plain integers. The last entry brings a comma
  // of its own, which leaves an empty element behind it.
  static const char* const kOdd[] = {"01",
                                     "00",
                                     "",
                                     "-1",
                                     "-0",
                                     "0",
                                     "65535",
                                     "65536",
                                     "99999",
                                     "100000",
                                     "123456789012345",
                                     "1234567890123456",
                                     "12345678901234567890",
                                     "18446744073709551616",
                                     "1.5",
                                     "1e3",
                                     " 7",
                                     "7 ",
                                     "\"x\"",
                                     "[1,2]",
                                     "{}",
                                     "true",
                                     "0x1",
                                     "1,"};
  std::string out = "[";
  for (unsigned i = 0; i < n; ++i) {
    if (i) out += ',';
    // With odd at 0 this is never true and the array is plain throughout; 30 would replace about
    // three elements in a hundred.
    if (rng() % 1000 < odd) {
      out += kOdd[rng() % std::size(kOdd)];
      continue;
    }
    // digits must be at least 1, as it is the divisor here.
    const unsigned length = 1 + static_cast<unsigned>(rng() % digits);
    // The first digit is 1 to 9, so no number gets a leading zero by accident. A 0 can appear as a
    // number of one digit only, put in below.
    out += static_cast<char>('1' + rng() % 9);
    for (unsigned d = 1; d < length; ++d) out += static_cast<char>('0' + rng() % 10);
    if (length == 1 && rng() % 3 == 0) out.back() = '0';
  }
  return out + "]";
}

TEST(JsonScanParity, IntegerRunsInTruthsAreCheckedAndWrittenAsOneByOne) {
  std::mt19937_64 rng(31);
  std::mt19937 edits(32);
  for (unsigned n = 0; n < 6000; ++n) {
    // Every third round allows up to 18 digits, which still fit in 64 bits and are longer than a
    // 16-byte block; the others stay at one to five.
    const unsigned digits = n % 3 == 0 ? 18 : 1 + static_cast<unsigned>(rng() % 5);
    // White space of any length before the array moves it across the blocks' edges.
    const std::string truth = "{\"kind\":\"noise\"," + std::string(rng() % 70, ' ') + "\"v\":" +
                              IntegerArray(rng, 1 + static_cast<unsigned>(rng() % 300), digits,
                                           static_cast<unsigned>(rng() % 3 == 0 ? 0 : rng() % 30)) +
                              "}";
    ExpectSameTruth(truth);
    // The same text with random edits, so that faults also fall inside a run that is otherwise
    // read in bulk.
    ExpectSameTruth(Mutate(truth, edits));
    if (HasFailure()) return;
  }
}

TEST(JsonScanParity, LongTraceArraysGetTheDocumentsWords) {
  // Past the 4000 words a trace can hold, words are counted in bulk; a refused line's JSON is then told
  // without reading that array again (JsonEventScanner::Checked): faults before and after it, and in it.
  std::mt19937_64 rng(41);
  std::mt19937 edits(42);
  for (unsigned n = 0; n < 1500; ++n) {
    // From 3990 to 4289 words, so the count lands on both sides of 4000. The pixel gives no
    // resolution and would need 1000 words, so these lines are refused in either case and the
    // words of the refusal are what is tested.
    const unsigned words = 3990 + static_cast<unsigned>(rng() % 300);
    // Numbers of up to four digits fit a trace word. Every fourth round allows five digits, and so
    // values over 65535.
    const unsigned digits = n % 4 == 0 ? 5 : 1 + static_cast<unsigned>(rng() % 4);
    // Half the rounds have plain words alone; the others replace at most about 2 in 1000.
    const std::string trace = IntegerArray(rng, words, digits, static_cast<unsigned>(rng() % 2 == 0 ? 0 : rng() % 3));
    const std::string line = "{\"event\":" + std::to_string(n) + ",\"eye\":1," + std::string(rng() % 70, ' ') +
                             "\"pixels\":[{\"mirror\":1,\"col\":1,\"row\":1,\"trace\":" + trace +
                             "}],\"truth\":{\"kind\":\"muon\",\"w\":" + IntegerArray(rng, 40, 3, 0) + "}}";
    ExpectSame(line);
    // An edit in the last part of the line: after the array, or in its end.
    const std::size_t keep = line.size() - 200 - rng() % 400;
    // The line is several thousand bytes long, so keep cannot wrap below zero. What follows the
    // trace is under 200 bytes, so the tail also takes in the end of the array, while the edits
    // leave the long part before it alone.
    ExpectSame(line.substr(0, keep) + Mutate(line.substr(keep), edits));
    if (HasFailure()) return;
  }
}

// --- Long strings, which the scanner reads 16 bytes at a time up to their first byte that is not plain.

/// A string of plain text of any length with, now and then, a byte or escape that stops a bulk read:
/// a quote, an escape, a control byte, UTF-8 (valid or not), DEL.
std::string LongString(std::mt19937_64& rng) {
  // Some entries are valid content, others are faults: bytes that are not UTF-8, raw control
  // bytes, an unknown escape, and a bare quote that ends the string too early.
  static const char* const kOdd[] = {
      "\\\"", "\\\\", "\\n",          "\\u00e9", "\\uD83D\\uDE00", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "\x7f", "\xff", "\xed\xa0\x80", "\x01",    "\x1f",           "\t",       "\\x",          "\""};
  std::string s = "\"";
  const unsigned n = static_cast<unsigned>(rng() % 120);
  for (unsigned i = 0; i < n; ++i) {
    // About one piece in forty, so strings of up to 119 pieces have long plain stretches between
    // the odd ones, and many have none.
    if (rng() % 40 == 0) {
      s += kOdd[rng() % std::size(kOdd)];
    } else {
      // Printable ASCII from the blank to the tilde. A quote or backslash is replaced by q,
      // because it would end the string or begin an escape in text meant to be plain.
      const char c = static_cast<char>(' ' + rng() % 95);
      s += c == '"' || c == '\\' ? 'q' : c;
    }
  }
  return s + "\"";
}

TEST(JsonScanParity, LongStringsAreReadAsByteByByte) {
  std::mt19937_64 rng(51);
  std::mt19937 edits(52);
  for (unsigned n = 0; n < 20000; ++n) {
    // Up to 19 blanks shift the first string over all offsets within a block of 16 bytes. Long
    // strings appear as a key, a value and an array element, so each place where a string is read
    // gets one.
    const std::string truth = "{\"kind\":\"noise\"," + std::string(rng() % 20, ' ') + LongString(rng) + ":" +
                              LongString(rng) + ",\"t\":[" + LongString(rng) + "]}";
    ExpectSameTruth(truth);
    ExpectSameTruth(Mutate(truth, edits));
    // Every eighth truth is also read as part of a whole event line, through the event parsers.
    if (n % 8 == 0) ExpectSame("{\"event\":1,\"eye\":1,\"truth\":" + truth + "}");
    if (HasFailure()) return;
  }
}

// The depths step across simdjson's default limit of 1024 levels.
TEST(JsonScanParity, DeepNestingStopsAtTheDocumentsLimit) {
  // Empty containers do not count.
  for (const unsigned depth : {1021u, 1022u, 1023u, 1024u}) {
    // In an event the arrays lie inside two objects, the event and the truth, so 1022 arrays
    // around a number make 1024 levels. With nothing inside, the innermost array is empty and the
    // count is one less. The third line leaves the arrays open, so two faults compete.
    const std::string open(depth, '[');
    ExpectSame("{\"event\":1,\"eye\":1,\"truth\":{\"x\":" + open + std::string(depth, ']') + "}}");
    ExpectSame("{\"event\":1,\"eye\":1,\"truth\":{\"x\":" + open + "1" + std::string(depth, ']') + "}}");
    ExpectSame("{\"event\":1,\"eye\":1,\"truth\":{\"x\":" + open + "}}");
    std::string objects;
    // Here the objects are the whole truth, with no event around them, so a depth of 1022 means
    // 1022 levels and the limit falls at another step of the loop than above.
    for (unsigned i = 0; i < depth; ++i) objects += "{\"a\":";
    ExpectSameTruth(objects + "1" + std::string(depth, '}'));
    ExpectSameTruth(objects + "{}" + std::string(depth, '}'));
  }
}

}  // namespace
