#include "Run/Classification.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

#include "Run/ErrorReports.h"
#include "EventIO/EventReader.h"
#include "Simulation/EventSimulator.h"
#include "Run/ExitStatus.h"
#include "Run/EyeTally.h"
#include "Run/RunWatcher.h"
#include "Run/PieceReader.h"
#include "Run/SampleSource.h"
#include "Run/EventCount.h"
#include "Run/OutputCapture.h"
#include "Run/StandardOutput.h"

namespace eyet3::run {

const char* const kSampleName = "<sample>";

namespace {

/// One run over the inputs: the event being classified, the counts and the status.
class ClassificationRun {
 public:
  ClassificationRun(const ClassifyInputs& inputs, EyeEventClassifier& classifier,
                    const std::vector<ClassifyObserver*>& observers, RunControl& control)
      : fInputs(inputs), fClassifier(classifier), fObservers(observers), fControl(control) {}

  int Run() {
    if (fInputs.fShard) {
      ClassifyPieces();
    } else if (fInputs.fFollower) {
      FollowInputs();
    } else if (fInputs.fFiles.empty()) {
      ClassifySample();
    } else {
      for (std::size_t i = 0; i < fInputs.fFiles.size() && !fStop; ++i) ClassifyFile(fInputs.fFiles[i], i);
    }
    fControl.ClearProgress();
    if (fTotals.fInterrupted && fInputs.fShard) {
      fInputs.fShard->fOutcome = ShardRecord::kFailed;
      fInputs.fShard->fFailure = "interrupted";
    }
    if (fTotals.fInterrupted && fInputs.fSummary) fInputs.fSummary->fInterrupted = true;
    if (fTotals.fInterrupted) {
      std::fprintf(stderr, "t3: interrupted (%s) after %s\n", fControl.InterruptName(),
                   EventCount(fTotals.fClassified).c_str());
      // A partial run must not pass for a whole one: `classify && next-step` stops here.
      fStatus = WorseStatus(fStatus, fControl.InterruptedStatus());
    }
    for (const std::string& line : fSummaries) std::printf("%s\n", line.c_str());
    for (ClassifyObserver* observer : fObservers) {
      // An observer that failed during the run has said why already.
      if (!observer->OnFinish(fTotals) && observer != fFailedObserver) Fail(observer->Error());
    }
    std::fflush(stdout);
    CheckStandardOutput();
    return fStatus;
  }

 private:
  void ClassifySample() {
    SimOptions options;
    options.seed = kSampleSeed;
    options.eye = fInputs.fSampleEye;
    SampleSource sample(options, EventSimulator::kDefaultSampleSize);
    uint64_t n = 0;
    for (; !fStop; ++n) {
      TEyeEvent* event = sample.Next();
      if (!event) break;
      if (!Selected(n, *event)) {
        if (fInputs.fSelection.PastLastIndex(n)) break;
        continue;
      }
      Classify(*event, kSampleName, n, nullptr);
    }
    fSummaries.push_back(std::string(kSampleName) + ": " + FormatReadSummary(n, 0));
    if (fInputs.fSummary) {
      SummaryInput input;
      input.fPath = kSampleName;
      input.fOpened = true;
      input.fEventsRead = n;
      fInputs.fSummary->fInputs.push_back(input);
    }
    fTotals.fInputs.push_back({kSampleName, {}, n, 0, fTotals.fClassified});
  }

  // One shard: its pieces of the files, their events numbered from each piece's start (the merge numbers them
  // for the whole files), the per-event reports kept for the merge.
  void ClassifyPieces() {
    ShardRecord& shard = *fInputs.fShard;
    OutputCapture reports(1);
    std::string error;
    if (!reports.Start(fInputs.fReportsPath, error)) {
      Fail(error);
      return;
    }
    if (!fWarnings.Start(fInputs.fWarningsPath, error)) {
      Fail(error);
      return;
    }
    for (std::size_t p = 0; p < shard.fPieces.size() && !fStop; ++p) ClassifyPiece(p);
    if (!fWarnings.Stop(&error)) Fail(error);
    if (!reports.Stop(&error)) Fail(error);
    const std::string kept = KeptMessagesNote(shard);
    if (!kept.empty()) std::fprintf(stderr, "t3: %s\n", kept.c_str());
  }

  void ClassifyPiece(std::size_t p) {
    ShardRecord& shard = *fInputs.fShard;
    PieceRecord& record = shard.fPieces[p];
    const std::string& path = fInputs.fFiles[record.fPiece.fInput];
    std::string error;
    std::unique_ptr<PieceReader> piece = PieceReader::Open(path, record.fPiece.fBegin, record.fPiece.fEnd, error);
    fEyes.clear();
    if (!piece) {
      // Only the piece that starts a file says why it cannot be read, as the whole file's reader would once.
      if (!error.empty()) {
        const std::string message = error.find(path) == std::string::npos ? path + ": " + error : error;
        ShardMessage text;
        text.fText = message;
        text.fWarningsOffset = fWarnings.Offset();
        shard.fMessages.push_back(text);
        fStatus = WorseStatus(fStatus, kExitFailure);
      }
      return;
    }
    EventReader& reader = piece->Reader();
    // Positions here count from the piece: the merge reports the event as the whole file's reader does.
    const auto keep = [this, &shard, &piece, p](const ReadError& damage) {
      ShardMessage message;
      message.fReadError = true;
      message.fPiece = p;
      message.fError = damage;
      message.fError.fOffset = piece->FileOffset(damage.fOffset);
      message.fWarningsOffset = fWarnings.Offset();
      shard.fMessages.push_back(message);
    };
    piece->SetErrorHandler(keep);
    // A warning about the whole file (a stream cut short) holds only at the file's end: a piece that ends before it
    // ends where the next piece goes on.
    reader.SetWarningHandler([&piece, keep](const ReadError& warning) {
      if (piece->HoldsFileEnd()) keep(warning);
    });
    reader.SetInterruptCheck([this]() { return fControl.Interrupted(); });
    const uint64_t eventRows = fInputs.fEventTable ? fInputs.fEventTable->Rows() : 0;
    const uint64_t pixelRows = fInputs.fPixelTable ? fInputs.fPixelTable->Rows() : 0;
    while (!fStop && reader.Next(fEvent)) {
      const int eventNo = static_cast<int>(fEvent.GetEventHeader()->GetEventNo());
      if (!shard.fHasEvents) {
        shard.fHasEvents = true;
        shard.fFirstEventNo = eventNo;
        std::ostringstream geometry;
        fEvent.GetGeometryData()->Print(geometry, 1);
        shard.fFirstGeometry = geometry.str();
      }
      shard.fLastEventNo = eventNo;
      Classify(fEvent, path, reader.Index(), &reader);
    }
    if (reader.WasInterrupted()) {
      fTotals.fInterrupted = true;
      fStop = true;
    }
    record.fOpened = true;
    record.fEyes = fEyes;
    if (piece->HoldsFileEnd()) {
      // Where one run warns of the file's eyes; the merge knows them once it has every piece of the file.
      ShardMessage end;
      end.fFileEnd = true;
      end.fPiece = p;
      end.fWarningsOffset = fWarnings.Offset();
      shard.fMessages.push_back(end);
    }
    record.fCounts = piece->Counts();
    record.fEventsRead = reader.EventsRead();
    record.fEventsSkipped = reader.EventsSkipped();
    record.fEventRows = (fInputs.fEventTable ? fInputs.fEventTable->Rows() : 0) - eventRows;
    record.fPixelRows = (fInputs.fPixelTable ? fInputs.fPixelTable->Rows() : 0) - pixelRows;
    fTotals.fSkipped += reader.EventsSkipped();
    if (reader.EventsSkipped() > 0) fStatus = WorseStatus(fStatus, kExitSkipped);
    fSummaries.push_back(path + " (bytes " + std::to_string(record.fCounts.fBegin) + " to " +
                         std::to_string(record.fCounts.fEnd) + "): " + reader.Summary());
  }

  // The inputs of a follow, as they come; the run ends where the follow does.
  void FollowInputs() {
    std::string path;
    if (fInputs.fWatcher) fInputs.fFollower->WhileWaiting([this] { Watch(); });
    for (std::size_t i = 0; !fStop && fInputs.fFollower->NextInput(path); ++i) {
      if (fInputs.fSummary && i >= fInputs.fSummary->fInputs.size()) {
        SummaryInput input;
        input.fPath = path;
        fInputs.fSummary->fInputs.push_back(input);
      }
      ClassifyFile(path, i);
    }
    if (fControl.Interrupted()) fTotals.fInterrupted = true;
  }

  // Whether a reader's report is of the event a followed file was still being written with when it ended: that
  // one is not damaged, and is neither reported nor counted.
  bool Unfinished(const ReadError& report) {
    if (!fInputs.fFollower || !fInputs.fFollower->CutShort()) return false;
    if (fUnfinished++ == 0) {
      fControl.ClearProgress();
      std::fprintf(stderr, "t3: %s: byte %llu: %s while an event was being written; it is not classified\n",
                   report.fFile.c_str(), static_cast<unsigned long long>(report.fOffset),
                   fInputs.fFollower->CutShortReason());
    }
    if (!report.fWarning) ++fUnfinishedSkips;
    return true;
  }

  void ClassifyFile(const std::string& path, std::size_t input) {
    std::string error;
    std::unique_ptr<EventReader> reader =
        fInputs.fFollower ? fInputs.fFollower->Open(path, error) : EventReader::Open(path, error);
    fTotals.fInputs.push_back({path, {}, 0, 0, 0});
    fEyes.clear();
    fUnfinished = fUnfinishedSkips = 0;
    if (!reader && fInputs.fFollower && fInputs.fFollower->CutShort()) {
      // A file whose first bytes were still to come: nothing of it is read yet.
      fTotals.fInputs.pop_back();
      return;
    }
    if (!reader) {
      fTotals.fInputs.back().fOpenError = error.find(path) == std::string::npos ? path + ": " + error : error;
      Fail(fTotals.fInputs.back().fOpenError);
      return;
    }
    fErrorReports.Reset();
    fReader = reader.get();
    reader->SetErrorHandler([this](const ReadError& damaged) {
      if (Unfinished(damaged)) return;
      ++fDamaged;
      const std::string text = damaged.ToString();
      if (fErrorReports.Report()) {
        fControl.ClearProgress();
        std::fprintf(stderr, "t3: %s\n", text.c_str());
      }
      if (fInputs.fSummary) fInputs.fSummary->AddReaderError(text);
      Watch();
    });
    reader->SetWarningHandler([this](const ReadError& warning) {  // e.g. a stream cut short
      if (Unfinished(warning)) return;
      fControl.ClearProgress();
      std::fprintf(stderr, "t3: %s\n", warning.ToString().c_str());
    });
    reader->SetInterruptCheck(
        [this]() { return fControl.Interrupted(); });  // also while the reader passes over damage or blank lines
    while (!fStop && reader->Next(fEvent)) {
      if (!Selected(reader->Index(), fEvent)) {
        if (fInputs.fSelection.PastLastIndex(reader->Index())) break;
        continue;
      }
      Classify(fEvent, path, reader->Index(), reader.get());
    }
    if (reader->WasInterrupted()) {
      fTotals.fInterrupted = true;
      fStop = true;
    }
    const std::string rest = fErrorReports.Rest(path);
    if (!rest.empty()) {
      fControl.ClearProgress();
      std::fprintf(stderr, "t3: %s\n", rest.c_str());
    }
    const std::string eyes = EyeWarning(path, fEyes, {fInputs.fSampleEye, fInputs.fEyeGiven});
    if (!eyes.empty()) {
      fControl.ClearProgress();
      std::fprintf(stderr, "t3: %s\n", eyes.c_str());
    }
    const uint64_t skipped = reader->EventsSkipped() - fUnfinishedSkips;
    fReader = nullptr;
    fReadBefore += reader->EventsRead();
    fSkippedBefore += skipped;
    fTotals.fInputs.back().fRead = reader->EventsRead();
    fTotals.fInputs.back().fSkipped = skipped;
    fTotals.fSkipped += skipped;
    if (skipped > 0) fStatus = WorseStatus(fStatus, kExitSkipped);
    fSummaries.push_back(path + ": " + FormatReadSummary(reader->EventsRead(), skipped));
    if (fInputs.fSummary && input < fInputs.fSummary->fInputs.size()) {
      SummaryInput& in = fInputs.fSummary->fInputs[input];
      in.fOpened = true;
      in.fEventsRead = reader->EventsRead();
      in.fEventsSkipped = skipped;
    }
  }

  void Classify(TEyeEvent& event, const std::string& file, uint64_t index, const EventReader* reader) {
    ++fEyes[event.GetEventHeader()->GetEyeNo()];
    fClassifier.DoClassification(&event);
    if (fInputs.fShowPixels) fClassifier.ShowShowerPixels();
    ++fTotals.fClassified;
    if (!fTotals.fInputs.empty() && fTotals.fInputs.back().fName == file) ++fTotals.fInputs.back().fClassified;
    // Checked before anything else runs, while errno still tells why a report could not be written.
    if (!CheckStandardOutput()) fStop = true;
    const bool taken = fInputs.fSelection.TakesClass(fClassifier.GetEventClass());
    for (ClassifyObserver* observer : fObservers) {
      if (!taken) break;
      if (!observer->OnEvent(file, index, event, fClassifier)) {
        Fail(observer->Error());
        fFailedObserver = observer;
        fStop = true;
        return;
      }
    }
    if (fStop) return;
    if (fInputs.fFollower) fInputs.fFollower->EventDone();
    if (fInputs.fWatcher)
      Watch();
    else
      fControl.Progress(fTotals.fClassified, reader);
    if (fControl.Interrupted()) {
      fTotals.fInterrupted = true;
      fStop = true;
    }
  }

  // Tells the watcher how far the reading is, and shows its status line.
  void Watch() {
    if (!fInputs.fWatcher) return;
    ReadProgress progress;
    progress.fRead = fReadBefore + (fReader ? fReader->EventsRead() : 0);
    if (!fReader && fInputs.fFiles.empty() && !fInputs.fFollower) progress.fRead = fTotals.fClassified;  // the sample
    progress.fDamaged = fDamaged;
    progress.fSkipped = fSkippedBefore + (fReader ? fReader->EventsSkipped() - fUnfinishedSkips : 0);
    if (fReader && fReader->Compression() == EventCompression::kNone) {
      // A growing file's size is asked again at most every tenth of a second: the lag is shown, not acted on.
      const auto now = std::chrono::steady_clock::now();
      if (fInputs.fFollower && (fSizeAskedFor != fReader || now - fSizeAskedAt >= std::chrono::milliseconds(100))) {
        fSizeNow = fInputs.fFollower->SizeNow();
        fSizeAskedFor = fReader;
        fSizeAskedAt = now;
      }
      const uint64_t size = fInputs.fFollower ? fSizeNow : fReader->FileSize();
      progress.fLagKnown = size > 0;
      progress.fLagBytes = size > fReader->BytesRead() ? size - fReader->BytesRead() : 0;
    }
    fInputs.fWatcher->OnProgress(progress);
    fControl.ShowStatus([this] { return fInputs.fWatcher->StatusLine(); });
  }

  bool Selected(uint64_t index, const TEyeEvent& event) {
    if (fControl.Interrupted()) {  // also while events are passed over
      fTotals.fInterrupted = true;
      fStop = true;
    }
    return fInputs.fSelection.TakesEvent(index, static_cast<int32_t>(event.GetEventHeader()->GetEventNo()));
  }

  // The reports go to standard output; once it fails (a closed pipe) the run stops instead of working for nobody.
  bool CheckStandardOutput() {
    if (fStdoutFailed) return false;
    std::string error;
    if (StandardOutputWorks(error)) return true;
    fStdoutFailed = true;
    Fail(error);
    return false;
  }

  void Fail(const std::string& message) {
    // A shard whose own work failed (not one whose input did) cannot be merged: it must run again.
    if (fInputs.fShard && fInputs.fShard->fOutcome == ShardRecord::kComplete) {
      fInputs.fShard->fOutcome = ShardRecord::kFailed;
      fInputs.fShard->fFailure = message;
    }
    fControl.ClearProgress();
    std::fprintf(stderr, "t3: %s\n", message.c_str());
    fStatus = WorseStatus(fStatus, kExitFailure);
  }

  const ClassifyInputs& fInputs;
  EyeEventClassifier& fClassifier;
  const std::vector<ClassifyObserver*>& fObservers;
  TEyeEvent fEvent;  // one event for the whole run of the files: the readers reuse its storage
  RunControl& fControl;
  OutputCapture fWarnings{2};  // a shard's standard error while it classifies
  ClassifyTotals fTotals;
  EyeTally fEyes;                   // the events of the file (or piece) being read, by their eye
  InputErrorReports fErrorReports;  // of the file being read
  std::vector<std::string> fSummaries;
  int fStatus = kExitOk;
  bool fStop = false;
  bool fStdoutFailed = false;
  uint64_t fUnfinished = 0;       // reports of the event a followed file was cut short in (Unfinished)
  uint64_t fUnfinishedSkips = 0;  // those of them that counted as a skipped event
  const ClassifyObserver* fFailedObserver = nullptr;
  const EventReader* fReader = nullptr;  // of the file being read
  uint64_t fReadBefore = 0;              // events read from the files before it
  uint64_t fSkippedBefore = 0;           // and skipped in them
  uint64_t fDamaged = 0;                 // damaged events reported
  uint64_t fSizeNow = 0;                 // of a followed file, asked for fSizeAskedFor at fSizeAskedAt
  const EventReader* fSizeAskedFor = nullptr;
  std::chrono::steady_clock::time_point fSizeAskedAt{};
};

}  // namespace

int RunClassification(const ClassifyInputs& inputs, EyeEventClassifier& classifier,
                      const std::vector<ClassifyObserver*>& observers, RunControl& control) {
  return ClassificationRun(inputs, classifier, observers, control).Run();
}

}  // namespace eyet3::run
