/// @file DumpCommand.cc
/// @brief `t3 dump`: a readable summary of each event of a file, for a person looking at it.

#include <cstdio>
#include <string>

#include "t3/Command.h"
#include "EventIO/EventReader.h"
#include "Run/ExitStatus.h"
#include "Kestrel/Fd.h"
#include "t3/IntegerRange.h"
#include "t3/Signals.h"
#include "Run/StandardOutput.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

namespace {

// Prints a text summary of an event file: one line for the file, then for each selected event its
// header, mirrors, pixel list and FADC traces. DumpCommand::Run() opens the reader, reads into one
// reused TEyeEvent, applies --index or --event and hands each match to PrintEvent(), which calls
// PrintMirror() for every mirror number and PrintTrace() for every trace. The print functions do
// not check for write errors; Run() does so after each event and once more after a final flush.
// Mirrors, columns and rows count from 1, bins from 0.
constexpr unsigned kMirrors = 6;

/// "11,12,13" for the rows a trigger word marks, "-" for none.
std::string RowList(const TPixelTriggerWord& word) {
  std::string rows;
  // Rows are numbered from 1 to 22, as the trigger word's accessor takes them.
  for (unsigned row = 1; row <= 22; ++row) {
    if (!word.IsRowTriggered(row)) continue;
    if (!rows.empty()) rows += ',';
    rows += std::to_string(row);
  }
  return rows.empty() ? "-" : rows;
}

/// Number of distinct pixels of a mirror marked in any bin.
unsigned CountTriggeredPixels(const TMirrorPixelData& data) {
  unsigned n = 0;
  for (unsigned col = 1; col <= TMirrorPixelData::kNColumns; ++col) {
    // The rows of a column are combined over the bins before counting, so a pixel marked in
    // several bins counts once. Masks 0x3 in one bin and 0x6 in another give 0x7, which is 3
    // pixels, not 4.
    uint32_t rows = 0;
    for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) rows |= data.GetPixelData(col, bin)->GetPixel();
    n += static_cast<unsigned>(__builtin_popcount(rows));
  }
  return n;
}

// Prints what one mirror has: time stamp, camera pointing and trigger words. Header and geometry
// are dereferenced unchecked and must be present, while the pixel data may be null.
void PrintMirror(const TEyeEvent& event, unsigned mirror) {
  const TEyeEventHeader& header = *event.GetEventHeader();
  const TEyeGeometryData& geometry = *event.GetGeometryData();
  const TTimeStamp* stamp = header.GetRawMirrorTimeStamp(mirror);
  const TEyePixelData* trigger = event.GetPixelData();
  const TMirrorPixelData* data = trigger ? trigger->GetPixelData(mirror) : nullptr;
  // A mirror with no time stamp, no trigger data and no pointing of its own took no part in the
  // event and gets no line.
  if (!stamp && !data && !geometry.HasCameraPointing(mirror)) return;

  std::printf("  mirror %u:", mirror);
  if (stamp) {
    std::printf(" time stamp %u s %09d ns;", stamp->GetSec(), stamp->GetNanoSec());
  } else {
    std::printf(" no time stamp;");
  }
  Kestrel::FdGeometry::_CameraPointingRec pointing;
  // The pointing is fetched whether or not the event carries one for this mirror; the label at the
  // end of the line tells the two cases apart, "own" or "station".
  geometry.GetCameraPointing(mirror, pointing);
  std::printf(" pointing azimuth %g elevation %g hash %u (%s)\n", pointing.fAzimuth, pointing.fElevation,
              pointing.fHashValue, geometry.HasCameraPointing(mirror) ? "own" : "station");
  if (!data) {
    std::printf("    no trigger data\n");
    return;
  }
  // Counts words with any bit set, not just pixel bits, so it differs from the pixel count: one
  // word can mark several pixels, and one pixel can appear in several words. The loop below lists
  // words by the same test, so this number is also the number of lines that follow.
  unsigned words = 0;
  for (unsigned col = 1; col <= TMirrorPixelData::kNColumns; ++col) {
    for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) words += data->GetPixelData(col, bin)->fWord != 0;
  }
  std::printf("    trigger data: triggered pixels %u, non-zero words %u\n", CountTriggeredPixels(*data), words);
  for (unsigned col = 1; col <= TMirrorPixelData::kNColumns; ++col) {
    for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) {
      const TPixelTriggerWord& word = *data->GetPixelData(col, bin);
      if (word.fWord == 0) continue;
      std::printf("      col %2u bin %2u: 0x%08x rows %s", col, bin, word.fWord, RowList(word).c_str());
      // Pattern class, parity and the other flags are printed only when set, which keeps ordinary
      // lines short.
      if (word.GetPatternClass() != 0) std::printf(" pattern class %u", word.GetPatternClass());
      if (word.GetParity()) std::printf(" parity");
      if (word.GetParityError()) std::printf(" parity-error");
      if (word.GetExtTrigger()) std::printf(" external");
      std::printf("\n");
    }
  }
}

constexpr unsigned kSamplesPerLine = 20;

/// The 12-bit values of a trace, kSamplesPerLine to a line after the number of the line's first bin.
void PrintSamples(const TFADCData& trace) {
  const unsigned n = trace.GetNFADCBins();
  const TFADCWord* words = trace.GetFADCTrace();
  // The last line may be shorter: 45 bins give lines starting at 0, 20 and 40, the last with 5
  // values.
  for (unsigned first = 0; first < n; first += kSamplesPerLine) {
    std::printf("      %5u:", first);
    for (unsigned i = first; i < n && i < first + kSamplesPerLine; ++i) std::printf(" %4u", words[i].GetData());
    std::printf("\n");
  }
}

// Prints one summary line for a trace, gathered in a single pass over its bins, and the samples
// themselves on request.
void PrintTrace(const TFADCData& trace, bool samples) {
  const Kestrel::_FdPixelNumber pixel = trace.GetPixelNumber();
  const Kestrel::_PixelNumber* camera = Kestrel::Fd::GetPixelNumber(&pixel);
  const unsigned n = trace.GetNFADCBins();
  const TFADCWord* words = trace.GetFADCTrace();
  unsigned low = 0, high = 0, highBin = 0, triggered = 0;
  double sum = 0;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned v = words[i].GetData();
    // Bin 0 sets both extremes; without that, low would stay at its initial 0.
    if (i == 0 || v < low) low = v;
    // The comparison is strict, so the first of several equal maxima is reported: 100, 250, 250
    // gives max 250 at bin 1.
    if (i == 0 || v > high) {
      high = v;
      highBin = i;
    }
    sum += v;
    triggered += words[i].GetPixelTrigger();
  }
  std::printf("    mirror %u col %2u row %2u: resolution %u, %u bins of %u ns", Kestrel::Fd::GetEyeMirrorNo(&pixel),
              Kestrel::Fd::GetColumnNo(camera), Kestrel::Fd::GetRowNo(camera), trace.GetTraceResolution(), n,
              TFADCData::GetBinWidth(trace.GetTraceResolution()));
  // An empty trace has no extremes, and its mean would divide by zero, so its line ends after the
  // bin count.
  if (n > 0) {
    std::printf(", min %u, max %u at bin %u, mean %.1f, %u with the trigger bit", low, high, highBin, sum / n,
                triggered);
  }
  std::printf("\n");
  if (samples) PrintSamples(trace);
}

void PrintEvent(const EventReader& reader, const TEyeEvent& event, bool samples) {
  const TEyeEventHeader& header = *event.GetEventHeader();
  std::printf("index %llu", static_cast<unsigned long long>(reader.Index()));
  // The line number is shown only when the reader has one, that is, when it is not zero.
  if (reader.Line() > 0) std::printf(" (line %llu)", static_cast<unsigned long long>(reader.Line()));
  std::printf(" at byte %llu: event number %d, run %u, eye %u\n", static_cast<unsigned long long>(reader.Offset()),
              static_cast<int32_t>(header.GetEventNo()), header.GetRunNo(), header.GetEyeNo());
  if (!event.GetTruth().empty()) std::printf("  truth: %s\n", event.GetTruth().c_str());
  if (!event.GetPixelData()) std::printf("  no trigger data\n");
  // The mirrors are visited even without trigger data, because time stamps and pointings are
  // stored apart from it.
  for (unsigned mirror = 1; mirror <= kMirrors; ++mirror) PrintMirror(event, mirror);

  const TEyePixelList* list = event.GetPixelList();
  const TEyeFADCData* fadc = event.GetFADCData();
  if (list) {
    unsigned withoutTrace = 0;
    for (unsigned i = 0; i < list->GetNumPixels(); ++i) {
      // Without FADC data each listed pixel counts as lacking a trace, so a list of 12 then reads
      // "12 entries, 12 without a trace". The test for null comes first and guards the lookup.
      withoutTrace += !fadc || !fadc->GetFADCData(list->GetPixel(i));
    }
    std::printf("  pixel list: %u entries, %u without a trace\n", list->GetNumPixels(), withoutTrace);
  } else {
    std::printf("  no pixel list\n");
  }
  if (!fadc) {
    std::printf("  no FADC data\n");
    return;
  }
  std::printf("  FADC data: %u traces\n", fadc->GetNTraces());
  for (unsigned i = 0; i < fadc->GetNTraces(); ++i) PrintTrace(*fadc->GetTrace(i), samples);
}

/// `t3 dump FILE [--index I | --event N] [--traces]`.
class DumpCommand : public Command {
 public:
  explicit DumpCommand(CLI::App& parent)
      : Command(parent.add_subcommand("dump", "Print a readable summary of each event of a file")) {
    CLI::App& app = App();
    app.footer(
        "FILE: JSON Lines or event stream, told by content; - is standard input.\n"
        "--index and --event select as in `t3 display`: a position in the file, or an event number.\n"
        "--traces prints each trace's samples (the 12-bit ADC values) after its summary line,\n" +
        std::to_string(kSamplesPerLine) +
        " to a line after the number of the line's first bin.\n"
        "Exit status: 0 all went well, 1 a damaged event was skipped, 2 a usage error, no such event,\n"
        "a file that cannot be opened or a failed write; 128 + signal when interrupted.");
    app.add_option("FILE", fInput, "The event file")->type_name("FILE")->required();
    fIndexOption = app.add_option("--index", fIndex, "Only the event at this position in the file, from 0")
                       ->type_name("I")
                       ->check(IntegerRangeOf<uint64_t>());
    fEventOption = app.add_option("--event", fEventNo, "Only the first event with this event number")
                       ->type_name("N")
                       ->check(IntegerRangeOf<int32_t>());
    // The two selectors exclude each other, but unlike in `t3 display` both may be missing; then
    // the whole file is printed.
    fEventOption->excludes(fIndexOption);
    fIndexOption->excludes(fEventOption);
    app.add_flag("--traces", fTraces, "Print the samples of every FADC trace");
  }

  int Run() override {
    // With the broken-pipe signal ignored, writing to a closed pipe comes back as an error that
    // StandardOutputWorks() can report, instead of killing the process.
    IgnoreBrokenPipes();
    CatchInterrupts();
    std::string error;
    std::unique_ptr<EventReader> reader = EventReader::Open(fInput, error);
    if (!reader) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    reader->SetErrorHandler([](const ReadError& damaged) {
      // Standard output is flushed first so that, when both streams go to the same place, the
      // message appears after the events printed before it.
      std::fflush(stdout);
      std::fprintf(stderr, "t3: %s\n", damaged.ToString().c_str());
    });
    const bool byIndex = fIndexOption->count() > 0;
    const bool one = byIndex || fEventOption->count() > 0;
    bool found = false;
    bool outputFailed = false;
    TEyeEvent event;
    const bool compressed = reader->Compression() != EventCompression::kNone;
    std::printf("%s: %s%s%s\n", fInput.c_str(), compressed ? GetEventCompressionName(reader->Compression()) : "",
                compressed ? "-compressed " : "", GetEventFormatName(reader->Format()));
    while (!Interrupted() && reader->Next(event)) {
      // Past the wanted position nothing can match any more, for example when the reader steps
      // from 4 to 6 under --index 5; found stays false and the event is reported as missing.
      if (byIndex && reader->Index() > fIndex) break;
      // Without a selector no event is skipped here. With --event the search goes on until the
      // first match.
      if (one && (byIndex ? reader->Index() != fIndex : EventNumber(event) != fEventNo)) continue;
      found = true;
      PrintEvent(*reader, event, fTraces);
      // A closed pipe (`t3 dump F | head`) ends the run at once instead of reading on for nobody.
      if (!StandardOutputWorks(error)) {
        outputFailed = true;
        break;
      }
      // Only the first match is printed, even if a later event carries the same number.
      if (one) break;
    }
    int status = reader->EventsSkipped() > 0 ? kExitSkipped : kExitOk;
    if (!outputFailed) {
      // The last output may still be buffered, so a full disk can show up only at this flush.
      // After an earlier failure the test is skipped to keep the first error message.
      std::fflush(stdout);
      outputFailed = !StandardOutputWorks(error);
    }
    // A failed write is reported ahead of an interruption or a missing event, since the output is
    // incomplete in any case.
    if (outputFailed) {
      std::fprintf(stderr, "t3: %s\n", error.c_str());
      return kExitFailure;
    }
    if (Interrupted()) {
      std::fprintf(stderr, "t3: interrupted (%s)\n", InterruptName());
      return WorseStatus(status, InterruptedStatus());
    }
    // This overrides kExitSkipped: a requested event that was not found is a failure even if
    // damaged events were skipped on the way.
    if (one && !found) {
      const std::string what =
          byIndex ? "at position " + std::to_string(fIndex) : "with number " + std::to_string(fEventNo);
      std::fprintf(stderr, "t3: %s: no valid event %s\n", fInput.c_str(), what.c_str());
      status = kExitFailure;
    }
    return status;
  }

 private:
  static int64_t EventNumber(const TEyeEvent& event) {
    // The cast to 32 bits gives the sign and the widening keeps it, so a stored 4294967295
    // compares equal to --event -1.
    return static_cast<int32_t>(event.GetEventHeader()->GetEventNo());
  }

  std::string fInput;
  uint64_t fIndex = 0;
  int64_t fEventNo = 0;
  bool fTraces = false;
  CLI::Option* fIndexOption = nullptr;
  CLI::Option* fEventOption = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeDumpCommand(CLI::App& parent) { return std::make_unique<DumpCommand>(parent); }

}  // namespace eyet3::tool
