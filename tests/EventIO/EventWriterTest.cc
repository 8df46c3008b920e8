/*
 * Checks how an EventWriter behaves when it cannot do what is asked, and how a reader judges the
 * files it leaves. Events that break a rule are offered in both formats, output is sent to places
 * that fail, and finished streams are cut at chosen bytes. SmallEvent and StreamOf supply valid
 * events and streams, and Read turns the output back into counts of events, errors and warnings. A
 * refused event leaves the writer usable, while a failed output does not.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <vector>
#include <unistd.h>

#include "EventFileHelpers.h"
#include "Kestrel/Fd.h"

using namespace eyet3::eventio::test;
using Kestrel::Fd;

namespace {

// An event with just a number and an eye, which the writer accepts. The number 9 appears again in
// the expected error texts.
TEyeEvent SmallEvent() {
  TEyeEvent event;
  event.GetEventHeader()->SetEventNo(9);
  event.SetEyeNo(1);
  return event;
}

// What the files cannot hold is refused, not written with a loss; the writer goes on afterwards.
TEST(EventWriter, RefusesEventsTheFilesCannotHold) {
  struct Case {
    const char* what;
    // Turns a valid SmallEvent into one the writer must refuse; `error` is a part of the message
    // expected for it.
    std::function<void(TEyeEvent&)> spoil;
    const char* error;
  };
  // A trace of 1000 words suits resolution 0 but not resolution 1, which needs 2000. The cases
  // capture it by reference, so it has to be declared before them.
  const std::vector<uint16_t> trace(1000, 300);
  const Case cases[] = {
      {"eye", [](TEyeEvent& e) { e.SetEyeNo(6); }, "eye 6 is not 1..5"},
      {"geometry eye", [](TEyeEvent& e) { e.GetGeometryData()->SetEyeNo(2); },
       "the geometry data is of eye 2, the header of eye 1"},
      {"nanoseconds", [](TEyeEvent& e) { e.GetEventHeader()->SetRawMirrorTimeStamp(1, TTimeStamp(0, 1000000000)); },
       "has 1000000000 ns"},
      {"pointing",
       [](TEyeEvent& e) {
         Kestrel::FdGeometry::_CameraPointingRec p;
         p.fAzimuth = std::numeric_limits<double>::infinity();
         e.GetGeometryData()->SetCameraPointing(2, p);
       },
       "the pointing of mirror 2 is not finite"},
      {"trigger without time", [](TEyeEvent& e) { e.CreatePixelData().AddMirror(3); },
       "mirror 3 has trigger data but no time stamp"},
      {"pixel flag bits",
       [](TEyeEvent& e) {
         Kestrel::_FdPixelNumber p = Fd::MakeFdPixelNumber(1, 1, 1);
         // Sets bit 14 on top of a valid pixel number, which makes the entry more than a plain
         // number.
         p.fWord |= 0x4000;
         e.CreatePixelList().AddPixel(p);
       },
       "pixel list entry 0 is not a plain pixel number"},
      {"trace without entry",
       [&](TEyeEvent& e) {
         // The list names one pixel and the trace belongs to another, so the trace has no entry to
         // be written with.
         e.CreatePixelList().AddPixel(Fd::MakeFdPixelNumber(1, 1, 2));
         const auto p = Fd::MakeFdPixelNumber(1, 1, 1);
         e.CreateFADCData().AddFADCData(p)->Set(p, 0, trace.data(), trace.size());
       },
       "the trace of pixel 1 belongs to no pixel list entry"},
      {"trace length",
       [&](TEyeEvent& e) {
         const auto p = Fd::MakeFdPixelNumber(1, 1, 1);
         // The pixel is listed here, so that the length is what is wrong with the trace, not a
         // missing entry.
         e.CreatePixelList().AddPixel(p);
         e.CreateFADCData().AddFADCData(p)->Set(p, 1, trace.data(), trace.size());
       },
       "has 1000 words, but resolution 1 needs 2000"},
      {"truth", [](TEyeEvent& e) { e.SetTruth("{\"kind\":\"shower\"", "shower"); }, "the truth is not valid JSON"},
      {"truth kind", [](TEyeEvent& e) { e.SetTruth("{\"kind\":\"shower\"}", "muon"); },
       "the truth's kind is \"shower\", but the event says \"muon\""},
      {"kind alone", [](TEyeEvent& e) { e.SetTruth("", "muon"); }, "a truth kind but no truth"},
  };
  for (EventFormat format : {EventFormat::kJsonLines, EventFormat::kEventStream}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(GetEventFormatName(format)) + ": " + c.what);
      TEyeEvent bad = SmallEvent();
      c.spoil(bad);
      // CheckWritable gives the reason without needing a writer; Write must refuse for the same
      // reason, with the output's name and the event number in front.
      EXPECT_NE(EventWriter::CheckWritable(bad).find(c.error), std::string::npos) << EventWriter::CheckWritable(bad);
      std::ostringstream out;
      auto writer = EventWriter::ToStream(out, "out", format);
      EXPECT_FALSE(writer->Write(bad));
      EXPECT_NE(writer->Error().find("out: event 9 not written: "), std::string::npos) << writer->Error();
      EXPECT_NE(writer->Error().find(c.error), std::string::npos) << writer->Error();
      // Failed stays false for a refused event, so the next Write is accepted. It turns true only
      // when the output itself fails, as the next test shows.
      EXPECT_FALSE(writer->Failed());
      EXPECT_TRUE(writer->Write(SmallEvent()));
      EXPECT_TRUE(writer->Close());
      // Exactly one event and no error must come back: a refused event may leave no bytes behind.
      const ReadAll r = Read(out.str());
      EXPECT_EQ(r.fRead, 1u);
      EXPECT_TRUE(r.fErrors.empty());
    }
  }
}

TEST(EventWriter, ReportsFailedWrites) {
  // A full disk.
  std::string error;
  // On Linux /dev/full can be opened, but every write to it fails for lack of space. The small
  // event stays in the buffer, so Write succeeds and the failure appears only at Close. From then
  // on Write returns false.
  auto full = EventWriter::Create("/dev/full", EventFormat::kEventStream, error);
  ASSERT_TRUE(full) << error;
  EXPECT_TRUE(full->Write(SmallEvent()));  // buffered
  EXPECT_FALSE(full->Close());
  EXPECT_TRUE(full->Failed());
  EXPECT_EQ(full->Error(), "/dev/full: write failed: No space left on device");
  EXPECT_FALSE(full->Write(SmallEvent()));

  // A pipe whose reader has gone.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // By default SIGPIPE would end the test program at the first write to a pipe without a reader.
  // Ignored, it lets the write fail with an error the writer can report; the former handler is put
  // back afterwards.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  // Create takes a path, so the open write end of the pipe is named through /dev/fd.
  const std::string path = "/dev/fd/" + std::to_string(fds[1]);
  auto piped = EventWriter::Create(path, EventFormat::kJsonLines, error);
  ASSERT_TRUE(piped) << error;
  // The result is not checked here, because the failure has to show at Close whether or not the
  // event was buffered.
  piped->Write(SmallEvent());
  EXPECT_FALSE(piped->Close());
  EXPECT_NE(piped->Error().find("write failed: Broken pipe"), std::string::npos) << piped->Error();
  std::signal(SIGPIPE, previous);
  close(fds[1]);

  // A file that cannot be created.
  EXPECT_FALSE(EventWriter::Create("/nonexistent-dir/x.evs", EventFormat::kEventStream, error));
  EXPECT_EQ(error, "/nonexistent-dir/x.evs: No such file or directory");
}

TEST(EventWriter, EmptyStreamIsAValidFile) {
  std::ostringstream out;
  // Closing without a single event must still write the file header and the end marker; without
  // the marker the reader would give a warning.
  EventWriter::ToStream(out, "out", EventFormat::kEventStream)->Close();
  const ReadAll r = Read(out.str());
  EXPECT_TRUE(r.fOpened) << r.fOpenError;
  EXPECT_EQ(r.fRead, 0u);
  EXPECT_TRUE(r.fErrors.empty());
  EXPECT_TRUE(r.fWarnings.empty());
}

// Numbers the events from 1, so a shorter stream and a longer one begin with the same events. The
// test below relies on this when it finds a frame boundary in one stream from the size of the
// other.
std::string StreamOf(int events) {
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "out", EventFormat::kEventStream);
  for (int i = 1; i <= events; ++i) {
    TEyeEvent event;
    event.GetEventHeader()->SetEventNo(static_cast<unsigned>(i));
    event.SetEyeNo(1);
    EXPECT_TRUE(writer->Write(event));
  }
  EXPECT_TRUE(writer->Close());
  return out.str();
}

// The last frame of a closed stream carries the end marker, so a stream cut at a frame boundary (an
// interrupted or killed writer) is told from a whole one, with a warning that loses no event.
TEST(EventWriter, StreamCutShortIsToldFromAWholeOne) {
  const std::string two = StreamOf(2), three = StreamOf(3);
  const std::size_t endSection = 8;
  // The second frame is the last one in `two` and carries the 8 bytes of the end marker, but in
  // `three` it does not. Taking them off the size of `two` gives the place in `three` where its
  // second frame ends.
  const std::string cutAtFrame = three.substr(0, two.size() - endSection);
  const std::string emptyWhole = StreamOf(0);
  const std::string cutAfterHeader = three.substr(0, 20);
  // Three bytes less damage the third frame and take the end marker with it, hence two events
  // read, one error and one warning.
  const std::string cutInsideFrame = three.substr(0, three.size() - 3);
  const struct {
    const char* what;
    std::string file;
    uint64_t read, errors, warnings;
  } cases[] = {
      {"whole", three, 3, 0, 0},
      {"empty and whole", emptyWhole, 0, 0, 0},
      {"cut at a frame boundary", cutAtFrame, 2, 0, 1},
      {"cut after the file header", cutAfterHeader, 0, 0, 1},
      {"cut inside the last frame", cutInsideFrame, 2, 1, 1},
  };
  for (const auto& c : cases) {
    const ReadAll r = Read(c.file, "cut.evs");
    EXPECT_EQ(r.fRead, c.read) << c.what;
    EXPECT_EQ(r.fErrors.size(), c.errors) << c.what;
    // An assertion, not an expectation, because the first warning is accessed below.
    ASSERT_EQ(r.fWarnings.size(), c.warnings) << c.what;
    if (c.warnings) {
      // The warning stands at the end of the file and counts damaged frames too: the cut inside
      // the last frame gives 2 + 1 = 3 frames.
      EXPECT_EQ(r.fWarnings[0].ToString(), "cut.evs: byte " + std::to_string(c.file.size()) +
                                               ": warning: the stream ends without its end marker: the file may "
                                               "have been cut short (" +
                                               std::to_string(c.read + c.errors) +
                                               (c.read + c.errors == 1 ? " frame" : " frames") + " read)")
          << c.what;
      EXPECT_TRUE(r.fWarnings[0].fWarning);
    }
  }
  // The end marker is a section an older reader skips, and the stream converts back to itself.
  EXPECT_EQ(Convert(Convert(three, EventFormat::kJsonLines), EventFormat::kEventStream), three);
  EXPECT_EQ(Convert(emptyWhole, EventFormat::kEventStream), emptyWhole);
}

// The counts of errors and warnings are of everything reported, whether the lists keep it, a handler takes it
// or the list is emptied on the way: a stream cut inside its last frame has one of each.
TEST(EventWriter, ReaderCountsWhatItReportedWhereverItWent) {
  const std::string three = StreamOf(3);
  const std::string cut = three.substr(0, three.size() - 3);
  for (const bool handled : {false, true}) {
    std::istringstream in(cut);
    std::string error;
    auto reader = EventReader::FromStream(in, "cut.evs", error);
    ASSERT_TRUE(reader) << error;
    std::vector<ReadError> taken, takenWarnings;
    if (handled) {
      // With handlers set, each report goes to them and the reader's own lists stay empty. They
      // are set before the first Next, so that they receive everything.
      reader->SetErrorHandler([&taken](const ReadError& e) { taken.push_back(e); });
      reader->SetWarningHandler([&takenWarnings](const ReadError& e) { takenWarnings.push_back(e); });
    }
    TEyeEvent event;
    while (reader->Next(event)) {
    }
    EXPECT_EQ(reader->ErrorCount(), 1u) << handled;
    EXPECT_EQ(reader->WarningCount(), 1u) << handled;
    EXPECT_EQ(reader->Errors().size(), handled ? 0u : 1u);
    EXPECT_EQ(reader->Warnings().size(), handled ? 0u : 1u);
    EXPECT_EQ(taken.size(), handled ? 1u : 0u);
    EXPECT_EQ(takenWarnings.size(), handled ? 1u : 0u);
    // Empties the list but leaves the count at 1, so the count can still be used after the reports
    // have been dealt with.
    reader->ClearErrors();
    EXPECT_TRUE(reader->Errors().empty());
    EXPECT_EQ(reader->ErrorCount(), 1u) << handled;
    EXPECT_EQ(reader->EventsRead(), 2u) << handled;
  }
}

}  // namespace
