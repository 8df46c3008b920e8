// The run summary's JSON form: every field there, and read back as written.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Run/PictureBytes.h"
#include "Run/PictureJson.h"
#include "Run/RunSummary.h"

namespace eyet3::run::test {
namespace {

// The tests fill a summary, an event picture and a trace picture by hand, write them out and read
// them back. Results are mostly compared as JSON, which covers whole structures at once and avoids
// comparing NaN members directly. Summaries and pictures go through JSON; the picture pair also
// goes through a byte form, which has to refuse truncated input.
TEST(RunSummaryTest, WritesEveryFieldAndReadsItBack) {
  RunSummary s;
  s.fProgram = ThisProgram();
  s.fCommandLine = {"t3", "classify", "a.evs"};
  s.fOptions = {{"eye", "1"}};
  s.fHost = "node1";
  s.fStartTime = "2026-01-01T00:00:00Z";
  s.fEndTime = "2026-01-01T00:00:01Z";
  s.fInputs = {{"a.evs", 10, 7, "0000abcd", true, 3, 1}};
  s.fStatistics.fCounts[2] = 2;
  s.fStatistics.fCounts[9] = 1;
  // Over the 3 timed events below, 0.003 s real and 0.006 s CPU give means of 1 ms and 2 ms.
  s.fStatistics.fRealSeconds = 0.003;
  s.fStatistics.fCpuSeconds = 0.006;
  s.fStatistics.fNTimed = 3;
  s.fClassified = 3;
  s.fSkipped = 1;
  // Five errors more than the limit: the count goes on, while the list of texts stops at the
  // limit.
  for (std::size_t i = 0; i < kSummaryErrorLimit + 5; ++i) s.AddReaderError("error " + std::to_string(i));
  s.CountTruth("muon", 2);
  // The same kind and class again raises the existing confusion entry to 2 instead of adding
  // another.
  s.CountTruth("muon", 2);
  s.CountTruth("noise", 9);
  s.fExitStatus = 1;
  const nlohmann::json j = SummaryToJson(s);
  EXPECT_EQ(j["schema_version"], kRunSummaryVersion);
  EXPECT_EQ(j["program"]["version"], ThisProgram().fVersion);
  EXPECT_FALSE(j["program"]["git_commit"].get<std::string>().empty());
  for (const char* library : {"simdjson", "zlib", "CLI11"}) EXPECT_TRUE(j["program"]["libraries"].contains(library));
  // Classes without events are listed too, so the position in the array is the class number.
  EXPECT_EQ(j["classes"].size(), 10u);
  EXPECT_EQ(j["classes"][2]["name"], "Noise");
  EXPECT_EQ(j["classes"][2]["events"], 2);
  EXPECT_DOUBLE_EQ(j["mean_time_ms"]["real"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(j["mean_time_ms"]["cpu"].get<double>(), 2.0);
  EXPECT_EQ(j["reader_errors"]["count"], kSummaryErrorLimit + 5);
  EXPECT_EQ(j["reader_errors"]["first"].size(), kSummaryErrorLimit);
  EXPECT_EQ(j["confusion"][0]["events"], 2);
  EXPECT_EQ(j["inputs"][0]["crc32"], "0000abcd");
  EXPECT_EQ(j["run"]["host"], "node1");
  EXPECT_EQ(SummaryToJson(SummaryFromJson(j)), j);
}

// With no timed events a mean would divide by zero, so null is written. An empty checksum also
// becomes null, and both must survive reading back.
TEST(RunSummaryTest, NoMeanTimeWithoutEventsAndNoChecksumWhenNotRead) {
  RunSummary s;
  s.fInputs = {{"missing.evs", 0, 0, "", false, 0, 0}};
  const nlohmann::json j = SummaryToJson(s);
  EXPECT_TRUE(j["mean_time_ms"].is_null());
  EXPECT_TRUE(j["inputs"][0]["crc32"].is_null());
  EXPECT_EQ(SummaryToJson(SummaryFromJson(j)), j);
}

// A picture with every kind of value: a large event number, quotes, non-finite numbers, a signed zero.
display::EventPicture OddPicture() {
  display::EventPicture p;
  p.eye = 2;
  // Above 2147483647, the largest signed 32-bit value, but within the unsigned range; a signed int
  // on the way would turn it negative.
  p.eventNo = 4000000000u;
  p.eventClass = 11;
  p.className = "Shower candidates";
  p.truthKind = "shower, \"odd\"";
  display::PictureMirror m;
  m.mirror = 3;
  // The last value is the next double above 16, so it is lost if fewer than 17 significant digits
  // are written.
  m.pointing = {77, -75.0, 16.000000000000004};
  m.azimuth[1] = 0.1;
  m.elevation[440] = -0.0;
  m.triggered.set(17);
  m.hasTimeStamp = true;
  m.nanoSec = 999999999;
  p.mirrors.push_back(m);
  display::PicturePixel pixel;
  pixel.azimuth = 1.0f / 3.0f;
  pixel.timeNs = -1234567890123LL;
  pixel.peak = std::numeric_limits<double>::infinity();
  pixel.signOvSigm = std::numeric_limits<float>::quiet_NaN();
  p.selected.push_back(pixel);
  p.removed.push_back(pixel);
  p.hasPlane = true;
  p.sdpTheta = -std::numeric_limits<float>::infinity();
  p.totalSignal = 3.4028235e38f;
  // The empty second step has to come back as an entry, not be dropped.
  p.decisiveSteps = {"muon: 3 pixels in a line", ""};
  return p;
}

TEST(PictureJsonTest, EveryValueComesBackExactlyNonFiniteOnesToo) {
  const display::EventPicture p = OddPicture();
  const nlohmann::json j = PictureToJson(p);
  // Going through text matters: nlohmann::json writes a non-finite number as null, so such values
  // need another representation to survive.
  const display::EventPicture back = PictureFromJson(nlohmann::json::parse(j.dump()));
  EXPECT_EQ(PictureToJson(back), j);
  EXPECT_EQ(back.eventNo, p.eventNo);
  EXPECT_EQ(back.truthKind, p.truthKind);
  EXPECT_EQ(back.mirrors[0].azimuth[1], 0.1);
  // -0.0 == 0.0 holds, so the sign bit is what shows that the zero kept its sign.
  EXPECT_TRUE(std::signbit(back.mirrors[0].elevation[440]));
  EXPECT_TRUE(back.mirrors[0].triggered.test(17));
  EXPECT_EQ(back.mirrors[0].triggered.count(), 1u);
  EXPECT_EQ(back.selected[0].azimuth, 1.0f / 3.0f);
  EXPECT_EQ(back.selected[0].timeNs, -1234567890123LL);
  EXPECT_TRUE(std::isinf(back.selected[0].peak));
  EXPECT_TRUE(std::isnan(back.selected[0].signOvSigm));
  EXPECT_EQ(back.sdpTheta, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(back.totalSignal, 3.4028235e38f);
  EXPECT_EQ(back.decisiveSteps, p.decisiveSteps);
}

TEST(PictureBytesTest, EveryFieldComesBackAsItWasAndCutBytesAreRefused) {
  const display::EventPicture p = OddPicture();
  display::TracePicture t;
  t.eventNo = 7;
  t.className = "Noise";
  t.pulsesFound = true;
  t.nPixels = 9;
  display::TracePixel x;
  x.mirror = 2;
  x.removed = true;
  x.samples = {1, 4095, 0};
  x.pedestal = std::numeric_limits<double>::quiet_NaN();
  x.pulseNs = -1;
  x.integral = 1.5f;
  // A default pixel follows the filled one, so values carried over from one pixel to the next
  // would show.
  t.pixels = {x, display::TracePixel()};
  std::string bytes;
  AppendPictureBytes(p, t, bytes);
  display::EventPicture back;
  display::TracePicture traces;
  ASSERT_TRUE(ReadPictureBytes(bytes, back, traces));
  // The NaN in the pedestal and in the pixels is not equal to itself, so the pictures are compared
  // in their JSON form.
  EXPECT_EQ(PictureToJson(back), PictureToJson(p));
  EXPECT_EQ(TracesToJson(traces), TracesToJson(t));
  // No bytes, one byte, half, and all but the last byte: even the smallest loss at the end must be
  // noticed.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(ReadPictureBytes(bytes.substr(0, cut), back, traces)) << cut;
}

}  // namespace
}  // namespace eyet3::run::test
