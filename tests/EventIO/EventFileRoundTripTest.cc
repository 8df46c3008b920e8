/*
 * Reads event files in their two forms, JSON lines and the binary stream, and checks that each
 * converts to the other byte for byte and that the fields reach the event record. Text or bytes go
 * through an EventReader into a TEyeEvent, and from there into an EventWriter or straight into
 * comparisons. The later tests look at the reader itself: its positions, what it leaves in an
 * event that it fills again, and whether events stay whole once the reader that filled them is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "EventFileHelpers.h"
#include "Kestrel/Fd.h"

using namespace eyet3::eventio::test;
using Kestrel::Fd;

namespace {

// The corpus covers every field and every absence: all three inputs present and each one absent,
// a trigger mirror without words, traces of all three resolutions, a pixel listed twice, pixels
// without traces, extreme numbers, -0.0 and subnormal pointings, and truths of several shapes.
TEST(EventFiles, CorpusConvertsToTheStreamAndBackByteForByte) {
  const std::string json = DataFile("events/corpus.jsonl");
  const std::string stream = DataFile("events/corpus.evs");
  // DataFile records a failure and returns an empty string when the file cannot be read, but does
  // not stop the test. These assertions do, so that two empty conversions are not compared as if
  // they were data.
  ASSERT_FALSE(json.empty());
  ASSERT_FALSE(stream.empty());

  const ReadAll fromJson = Read(json);
  ASSERT_TRUE(fromJson.fOpened) << fromJson.fOpenError;
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(fromJson.fErrors.empty()) << fromJson.fErrors.front().ToString();
  EXPECT_EQ(fromJson.fRead, 6u);

  EXPECT_EQ(Convert(json, EventFormat::kEventStream), stream) << "JSON to stream";
  EXPECT_EQ(Convert(stream, EventFormat::kJsonLines), json) << "stream to JSON";
  // Convert ignores what Write returns, so an event lost on the way shows only as a difference in
  // the bytes compared here.
  EXPECT_EQ(Convert(Convert(stream, EventFormat::kJsonLines), EventFormat::kEventStream), stream);
  EXPECT_EQ(Convert(Convert(json, EventFormat::kEventStream), EventFormat::kJsonLines), json);

  // A stream of version 1.0 (no end marker) reads as before, without a warning.
  const std::string old = DataFile("events/corpus-v1.0.evs");
  ASSERT_FALSE(old.empty());
  EXPECT_EQ(Convert(old, EventFormat::kJsonLines), json) << "version 1.0 to JSON";
  const ReadAll fromOld = Read(old);
  EXPECT_TRUE(fromOld.fErrors.empty());
  EXPECT_TRUE(fromOld.fWarnings.empty());
}

TEST(EventFiles, JsonFieldsReachTheEventRecord) {
  // Makes 1000 words: 300 first, then 301 up to the end, except 65535, the largest 16-bit value,
  // at index 500. The checks on words 0 and 500 below rely on these places.
  std::string trace = "[300";
  for (int i = 1; i < 1000; ++i) trace += i == 500 ? ",65535" : ",301";
  trace += "]";
  const std::string line =
      R"({"event": -5, "run": 7, "eye": 2,)"
      R"( "times": [{"mirror": 3, "sec": 1356000000, "nsec": 512345678}],)"
      R"( "pointing": [{"mirror": 3, "azimuth": 75, "elevation": 16.5, "hash": 9}],)"
      R"( "trigger": [{"mirror": 3, "words": [[5, 40, 2048], [5, 45, 142608384]]}],)"
      R"( "pixels": [{"mirror": 3, "col": 5, "row": 12}, {"mirror": 3, "col": 5, "row": 12, "trace": )" +
      trace +
      R"(}, {"mirror": 3, "col": 6, "row": 1}],)"
      R"( "truth": {"kind": "muon", "note": "hand-made"}})";
  std::istringstream in(line + "\n");
  std::string error;
  auto reader = EventReader::FromStream(in, "hand.jsonl", error);
  ASSERT_TRUE(reader) << error;
  TEyeEvent event;
  ASSERT_TRUE(reader->Next(event)) << reader->Errors().front().ToString();

  const TEyeEventHeader& header = *event.GetEventHeader();
  // The cast compares the number as signed: as 32 unsigned bits, -5 would be 4294967291.
  EXPECT_EQ(static_cast<int>(header.GetEventNo()), -5);
  EXPECT_EQ(header.GetRunNo(), 7u);
  EXPECT_EQ(header.GetEyeNo(), 2u);
  ASSERT_NE(header.GetRawMirrorTimeStamp(3), nullptr);
  EXPECT_EQ(header.GetRawMirrorTimeStamp(3)->GetNanoSec(), 512345678);
  EXPECT_EQ(header.GetRawMirrorTimeStamp(4), nullptr);

  Kestrel::FdGeometry::_CameraPointingRec pointing;
  event.GetGeometryData()->GetCameraPointing(3, pointing);
  EXPECT_EQ(pointing.fAzimuth, 75.0);
  EXPECT_EQ(pointing.fElevation, 16.5);
  EXPECT_EQ(pointing.fHashValue, 9u);
  // A mirror without a pointing of its own points as the station geometry of the eye says.
  event.GetGeometryData()->GetCameraPointing(1, pointing);
  const auto station = Kestrel::FdGeometry::GetDefaultPointing(2, 1);
  EXPECT_EQ(pointing.fAzimuth, station.fAzimuth);
  EXPECT_EQ(pointing.fHashValue, 0u);

  ASSERT_NE(event.GetPixelData(), nullptr);
  const TMirrorPixelData* words = event.GetPixelData()->GetPixelData(3);
  ASSERT_NE(words, nullptr);
  // The second word, 142608384, is 17 * 2^23 + 2048: the same low bits as the first word, with 17
  // above them, which is the pattern class expected next. Column 41 was not listed and reads as 0,
  // while mirror 2, which has no words, has no record at all.
  EXPECT_EQ(words->GetPixelData(5, 40)->fWord, 2048u);
  EXPECT_EQ(words->GetPixelData(5, 45)->GetPatternClass(), 17u);
  EXPECT_EQ(words->GetPixelData(5, 41)->fWord, 0u);
  EXPECT_EQ(event.GetPixelData()->GetPixelData(2), nullptr);

  // Both entries of the pixel listed twice find the one trace; the third entry has none.
  ASSERT_NE(event.GetPixelList(), nullptr);
  // The list keeps the repeated pixel as an entry of its own, so two distinct pixels make three
  // entries.
  ASSERT_EQ(event.GetPixelList()->GetNumPixels(), 3u);
  ASSERT_NE(event.GetFADCData(), nullptr);
  const TFADCData* first = event.GetFADCData()->GetFADCData(event.GetPixelList()->GetPixel(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, event.GetFADCData()->GetFADCData(event.GetPixelList()->GetPixel(1)));
  EXPECT_EQ(event.GetFADCData()->GetFADCData(event.GetPixelList()->GetPixel(2)), nullptr);
  EXPECT_EQ(first->GetTraceResolution(), 0u);
  ASSERT_EQ(first->GetNFADCBins(), 1000u);
  EXPECT_EQ(first->GetFADCTrace()[0].fWord, 300u);
  EXPECT_EQ(first->GetFADCTrace()[500].fWord, 65535u);

  EXPECT_EQ(event.GetTruthKind(), "muon");
  // The truth comes back without the spaces that followed the colons and the comma in the input,
  // so it is compared with the compact text, not with the original one.
  EXPECT_EQ(event.GetTruth(), R"({"kind":"muon","note":"hand-made"})");

  // The canonical writer moves the trace to the pixel's first entry and writes the integer azimuth as 75.0.
  const std::string json = JsonOf(event);
  // The searched entry closes right after its row, so it matches only the entry for pixel 5, 12
  // that has no trace. In the input that entry came first; here it must come after the trace.
  EXPECT_LT(json.find("\"trace\""), json.find("{\"mirror\":3,\"col\":5,\"row\":12}"));
  EXPECT_NE(json.find("\"azimuth\":75.0"), std::string::npos);
  // Reading the canonical line and writing it again must change nothing.
  EXPECT_EQ(JsonOf(event), Read(json).fEvents.at(0));
}

TEST(EventFiles, AbsentInputsAndDefaults) {
  struct Case {
    const char* line;
    bool pixelList, fadc, trigger;
  };
  // A missing key and an empty array differ: without "pixels" there is no pixel list, with []
  // there is an empty one. FADC data is present unless "fadc_data" is false, and null counts as
  // absent.
  const Case cases[] = {
      {R"({"event":1,"eye":1})", false, true, false},
      {R"({"event":1,"eye":1,"trigger":null,"pixels":null,"fadc_data":false})", false, false, false},
      {R"({"event":1,"eye":1,"trigger":[],"pixels":[]})", true, true, true},
  };
  for (const Case& c : cases) {
    std::istringstream in(std::string(c.line) + "\n");
    std::string error;
    auto reader = EventReader::FromStream(in, "t", error);
    TEyeEvent event;
    ASSERT_TRUE(reader && reader->Next(event)) << c.line;
    EXPECT_EQ(event.GetPixelList() != nullptr, c.pixelList) << c.line;
    EXPECT_EQ(event.GetFADCData() != nullptr, c.fadc) << c.line;
    EXPECT_EQ(event.GetPixelData() != nullptr, c.trigger) << c.line;
    EXPECT_EQ(event.GetEventHeader()->GetRunNo(), 0u);
    EXPECT_TRUE(event.GetTruth().empty());
  }
}

TEST(EventFiles, FormIsToldByContentNotByName) {
  const std::string stream = DataFile("events/corpus.evs");
  // The name ends in .jsonl but the bytes are a stream, and all six events must still be read.
  const ReadAll asNamedJson = Read(stream, "events.jsonl");
  ASSERT_TRUE(asNamedJson.fOpened);
  EXPECT_EQ(asNamedJson.fRead, 6u);

  // The reverse case: JSON under a stream's name, behind an empty line and one of spaces only,
  // which must not hide the form.
  std::istringstream in(std::string("\n  \n") + R"({"event":1,"eye":1})" + "\n");
  std::string error;
  auto reader = EventReader::FromStream(in, "events.evs", error);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Format(), EventFormat::kJsonLines);

  // Empty input still gives a reader, one without events, whereas text of neither form below gives
  // no reader and an error that starts with the name.
  std::istringstream empty("");
  reader = EventReader::FromStream(empty, "empty", error);
  ASSERT_TRUE(reader);
  TEyeEvent event;
  EXPECT_FALSE(reader->Next(event));
  EXPECT_EQ(reader->Summary(), "0 events read, 0 skipped");

  std::istringstream text("event 1\n");
  EXPECT_FALSE(EventReader::FromStream(text, "notes.txt", error));
  EXPECT_NE(error.find("notes.txt: not an event file"), std::string::npos) << error;
}

TEST(EventFiles, ReaderReportsPositionsAndReusesTheCallersEvent) {
  const std::string json = DataFile("events/corpus.jsonl");
  const std::string file = testing::TempDir() + "/positions.jsonl";
  std::ofstream(file, std::ios::binary) << "\n" << json;
  std::string error;
  auto reader = EventReader::Open(file, error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->FileSize(), json.size() + 1);
  TEyeEvent event;
  ASSERT_TRUE(reader->Next(event));
  EXPECT_EQ(reader->Index(), 0u);
  EXPECT_EQ(reader->Line(), 2u);
  EXPECT_EQ(reader->Offset(), 1u);
  ASSERT_NE(event.GetFADCData(), nullptr);
  ASSERT_TRUE(reader->Next(event));  // the second event has no FADC data, no pixel list, no truth
  // The same event held FADC data a moment ago, so a null pointer here shows that Next removes
  // what the new event lacks.
  EXPECT_EQ(event.GetFADCData(), nullptr);
  EXPECT_EQ(event.GetPixelList(), nullptr);
  EXPECT_TRUE(event.GetTruth().empty());
  EXPECT_EQ(event.GetEventHeader()->GetRawMirrorTimeStamp(3), nullptr);
  int more = 0;
  while (reader->Next(event)) ++more;
  // Two of the six events were read above. After the end, Index stays at the last event, 5, and a
  // further Next returns false again.
  EXPECT_EQ(more, 4);
  EXPECT_EQ(reader->Index(), 5u);
  EXPECT_EQ(reader->BytesRead(), json.size() + 1);
  EXPECT_EQ(reader->Summary(), "6 events read, 0 skipped");
  EXPECT_FALSE(reader->Next(event));
  std::remove(file.c_str());
}

TEST(EventFiles, RefilledEventReusesItsTraceStorage) {
  // The first and the last corpus events both start with a 1000-word trace.
  std::istringstream in(DataFile("events/corpus.jsonl"));
  std::string error;
  auto reader = EventReader::FromStream(in, "corpus", error);
  TEyeEvent event;
  ASSERT_TRUE(reader->Next(event));
  // Kept only to compare addresses; the words behind it are not read after the event has been
  // filled again.
  const TFADCWord* firstWords = event.GetFADCData()->GetTrace(0)->GetFADCTrace();
  for (int i = 1; i < 6; ++i) ASSERT_TRUE(reader->Next(event));
  ASSERT_EQ(event.GetFADCData()->GetTrace(0)->GetNFADCBins(), 1000u);
  EXPECT_EQ(event.GetFADCData()->GetTrace(0)->GetFADCTrace(), firstWords);
}

// Events read from a stream keep the bytes their traces refer to: events kept while the reader reads on
// (its buffer refilled, moved and grown), and after the reader is gone and another one reuses its memory,
// still hold their words; frames lie at even and odd offsets (truths of either length).
TEST(EventFiles, KeptEventsOutliveTheReadersBuffer) {
  constexpr unsigned kEvents = 60, kTraces = 60;  // frames of some 480 kB: a mapped buffer
  // The first and third arguments hold t % 6 and t / 6, which together determine t, so the 60
  // pixels are distinct: t = 59 gives 6, 20, 10.
  const auto pixel = [](unsigned t) { return Fd::MakeFdPixelNumber(1 + t % 6, 1 + t % 20, 1 + t / 6); };
  // The factor 7919 is odd, so for the same trace and word no two of the 60 events give the same
  // value, even after the cut to 16 bits: event 9 adds 71271, which becomes 5735. Words taken from
  // another event's memory therefore cannot pass.
  const auto word = [](unsigned e, unsigned t, unsigned w) {
    return static_cast<uint16_t>((e * 7919 + t * 31 + w) & 0xFFFF);
  };
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "kept.evs", EventFormat::kEventStream);
  std::vector<uint16_t> words(TFADCData::GetNFADCBins(2));
  for (unsigned e = 0; e < kEvents; ++e) {
    TEyeEvent event;
    event.GetEventHeader()->SetEventNo(e + 1);
    event.SetEyeNo(1);
    TEyePixelList& list = event.CreatePixelList();
    TEyeFADCData& fadc = event.CreateFADCData();
    for (unsigned t = 0; t < kTraces; ++t) {
      list.AddPixel(pixel(t));
      // The one buffer is filled again for the next trace before the event is written, so this
      // works only if Set takes a copy.
      for (unsigned w = 0; w < words.size(); ++w) words[w] = word(e, t, w);
      fadc.AddFADCData(pixel(t))->Set(pixel(t), 2, words.data(), words.size());
    }
    // The two truths are 23 and 24 bytes long, the longer one in every third event, which moves
    // the frames after it between even and odd offsets.
    event.SetTruth(e % 3 ? "{\"kind\":\"shower\",\"n\":1}" : "{\"kind\":\"shower\",\"n\":10}", "shower");
    ASSERT_TRUE(writer->Write(event)) << e;
  }
  ASSERT_TRUE(writer->Close());
  const std::string bytes = out.str();
  const std::string file = testing::TempDir() + "/kept.evs";
  std::ofstream(file, std::ios::binary) << bytes;

  // A failed ASSERT inside this lambda leaves only the lambda, so the test goes on to the next
  // event.
  const auto expectEvent = [&](const TEyeEvent& event, unsigned e, const char* what) {
    const TEyeFADCData* fadc = event.GetFADCData();
    ASSERT_NE(fadc, nullptr) << what << " " << e;
    ASSERT_EQ(fadc->GetNTraces(), kTraces) << what << " " << e;
    for (unsigned t = 0; t < kTraces; ++t) {
      const TFADCData* trace = fadc->GetFADCData(pixel(t).GetPixelNo());
      ASSERT_NE(trace, nullptr);
      ASSERT_EQ(trace->GetNFADCBins(), words.size());
      for (unsigned w = 0; w < words.size(); ++w)
        ASSERT_EQ(trace->GetFADCTrace()[w].fWord, word(e, t, w)) << what << " event " << e << " trace " << t;
    }
  };
  for (const bool fromFile : {false, true}) {
    const char* what = fromFile ? "file" : "stream";
    std::istringstream in(bytes);
    std::string error;
    std::unique_ptr<EventReader> reader =
        fromFile ? EventReader::Open(file, error) : EventReader::FromStream(in, "kept", error);
    ASSERT_TRUE(reader) << error;
    std::vector<std::unique_ptr<TEyeEvent>> kept;
    TEyeEvent refilled;  // every other event refilled into one, as the tool reads
    for (unsigned e = 0; e < kEvents; ++e) {
      // Even events each get an object of their own and odd ones share `refilled`, so kept[k]
      // holds event 2k: kept[3] is event 6.
      TEyeEvent& into = e % 2 ? refilled : *kept.emplace_back(std::make_unique<TEyeEvent>());
      ASSERT_TRUE(reader->Next(into)) << what << " " << e;
      // Checked at once, because the next odd event overwrites it.
      if (e % 2) expectEvent(refilled, e, what);
    }
    EXPECT_FALSE(reader->Next(refilled));
    // The kept events are checked only after this, so whatever their traces refer to has to live
    // without the reader.
    reader.reset();
    // Another reader takes the memory let go, and writes over it.
    std::istringstream again(bytes);
    auto next = EventReader::FromStream(again, "again", error);
    // The body is empty because only the memory that these reads take and overwrite matters.
    while (next->Next(refilled)) {
    }
    for (unsigned k = 0; k < kept.size(); ++k) expectEvent(*kept[k], 2 * k, what);
  }
  std::remove(file.c_str());
}

}  // namespace
