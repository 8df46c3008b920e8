#include "Run/ParallelClassification.h"

#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "Run/EventCount.h"
#include "Run/EventPositions.h"
#include "EventIO/EventStreamLayout.h"
#include "Simulation/EventSimulator.h"
#include "Run/ExitStatus.h"
#include "Run/Frames.h"
#include "Run/InputCutter.h"
#include "Run/JoinedCrc32.h"
#include "Run/PartJob.h"
#include "Run/PartMerger.h"
#include "Run/PartWorker.h"
#include "Run/PieceReader.h"
#include "Run/RunPart.h"
#include "Run/RunSummary.h"
#include "Run/StandardOutput.h"

namespace eyet3::run {

namespace {

// Parts handed to a worker at once: the next one waits in its socket while it works on the first, so that it
// goes on at once, without waiting for the parent to take its results and hand out more (a parent that a
// busy machine schedules late idled workers that had parts of a few milliseconds).
constexpr std::size_t kPartsInFlightPerWorker = 2;
// Parts cut ahead of the oldest one not yet written, per worker: those in flight, and as many more to keep
// every worker busy while one part is slow; the bound of what the parent holds (results waiting for an
// earlier part).
constexpr uint64_t kPartsAheadPerWorker = 2 * kPartsInFlightPerWorker;
// Sizes of a part when the inputs' size does not choose: at least a few events, at most about a hundred
// (some ten milliseconds of work, long against handing it out and taking its results).
constexpr uint64_t kMinPartBytes = uint64_t{256} << 10;
constexpr uint64_t kMaxPartBytes = uint64_t{32} << 20;
constexpr uint64_t kSpoolPartBytes = uint64_t{4} << 20;
constexpr uint64_t kSampleEventsPerPart = 16;

std::string DescribeStatus(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
  return "stopped";
}

class ParallelRun {
 public:
  ParallelRun(const ClassifyInputs& inputs, const ParallelOptions& options, const ParallelOutputs& outputs,
              EyeEventClassifier& classifier, RunControl& control)
      : fInputs(inputs),
        fOptions(options),
        fOutputs(outputs),
        fClassifier(classifier),
        fControl(control),
        fMerger({outputs.fEvents, outputs.fPixels, outputs.fLog, outputs.fConfusion, &control, outputs.fObservers,
                 inputs.fSummary, inputs.fShard, &fWarnings},
                {inputs.fSampleEye, inputs.fEyeGiven}) {}

  int Run() {
    if (!StartWorkers()) return kExitFailure;
    if (fInputs.fShard && !StartCaptures()) {
      StopWorkers();
      return kExitFailure;
    }
    // The parts' results come as strings of megabytes, one after the other: kept in the heap rather than mapped
    // and unmapped for each, their pages are faulted in once (the workers, forked before, do the same).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    ChoosePartSize();
    while (!fEnded) {
      if (fControl.Interrupted() && !fStop) {
        fStop = fInterrupted = true;
        fStopFlag->store(1);
      }
      const uint64_t made = fNextSeq, accepted = fNextAccept, dispatched = fDispatched;
      MakeUnits();
      Dispatch();
      AcceptReady();
      if (fEnded) break;
      if (!AnyBusy() && (fStop || fInputsDone) && fQueue.empty()) break;
      if (fStop && !AnyBusy()) break;
      // Work that became ready (units written make room for more parts) is handed out before any wait: a
      // worker never idles for the poll's timeout while there is work.
      if (fNextSeq != made || fNextAccept != accepted || fDispatched != dispatched) continue;
      WaitForResults();
    }
    StopWorkers();
    return Finish();
  }

 private:
  struct Worker {
    pid_t fPid = -1;
    int fFd = -1;
    std::deque<uint64_t> fSeqs;  // the parts handed to it whose results have not come, in the order sent
  };
  struct Unit {
    enum Kind { kBegin, kEnd, kMessage, kPart } fKind = kPart;
    std::string fText;       // the input's name, or the message
    std::string fInputName;  // an input that could not be opened, with fText why
    std::size_t fInput = 0;  // the input's place among those given
    bool fSample = false;
    uint64_t fStart = 0;  // where the walk enters the input (a part's fBegin when all went well)
    PartJob fJob;
    /// The steps of the part's input, when the selection takes events by their position in it.
    std::shared_ptr<const EventPositions> fPositions;
    bool fQueued = false, fDone = false;
    RunPart fPart;
    std::string fLost;           // why the part's results will never come
    bool fKept = false;          // a shard's message, kept for the merge (else the run failed with it)
    uint64_t fFileSize = 0;      // a shard's piece: the bytes its file's reader takes
    bool fStoredSummed = false;  // a shard's piece: its stored bytes were summed when it was opened
  };

  static Unit MakeUnit(Unit::Kind kind, std::string text) {
    Unit unit;
    unit.fKind = kind;
    unit.fText = std::move(text);
    return unit;
  }

  bool StartWorkers() {
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
      fMerger.Message(std::string("cannot start workers: ") + std::strerror(errno));
      return false;
    }
    fStopFlag = new (shared) std::atomic<int>(0);
    for (const std::string& path : fInputs.fFiles) {
      if (InputCutter::NeedsSpool(path) && !fSpool) {
        fSpool = std::make_unique<Spool>();
        if (fSpool->Fd() < 0) {
          fMerger.Message(fSpool->Error());
          return false;
        }
      }
    }
    WorkerSettings settings;
    settings.fShowPixels = fInputs.fShowPixels;
    settings.fEventCsv = fOutputs.fEvents != nullptr;
    settings.fPixelCsv = fOutputs.fPixels != nullptr;
    settings.fLog = fOutputs.fLog != nullptr;
    settings.fLogLevelSet = fOptions.fLogLevelSet;
    settings.fLogLevel = fOptions.fLogLevel;
    settings.fSampleEye = fInputs.fSampleEye;
    settings.fSum = fInputs.fSummary != nullptr;
    settings.fSpoolFd = fSpool ? fSpool->Fd() : -1;
    settings.fStop = fStopFlag;
    settings.fControl = &fControl;
    settings.fObservers = fOutputs.fObservers;
    settings.fSelection = &fInputs.fSelection;
    for (unsigned i = 0; i < fOptions.fJobs; ++i) {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        fMerger.Message(std::string("cannot start workers: ") + std::strerror(errno));
        return false;
      }
      // Nothing buffered may be written twice, by the parent and by a worker.
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid < 0) {
        fMerger.Message(std::string("cannot start workers: ") + std::strerror(errno));
        close(ends[0]);
        close(ends[1]);
        return false;
      }
      if (pid == 0) {
        close(ends[0]);
        for (const Worker& other : fWorkers) close(other.fFd);
        RunPartWorker(ends[1], settings, fClassifier);
      }
      close(ends[1]);
      fWorkers.push_back(Worker{pid, ends[0], {}});
    }
    return true;
  }

  void ChoosePartSize() {
    fPartBytes = fOptions.fPartBytes;
    if (fPartBytes > 0) return;
    uint64_t total = 0;
    for (const std::string& path : fInputs.fFiles) {
      if (InputCutter::NeedsSpool(path)) {
        total += kSpoolPartBytes * 8 * fOptions.fJobs;
        continue;
      }
      struct stat st {};
      if (stat(path.c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
    }
    fPartBytes = std::min(kMaxPartBytes, std::max(kMinPartBytes, total / (8 * uint64_t{fOptions.fJobs})));
  }

  uint64_t AddUnit(Unit unit) {
    const uint64_t seq = fNextSeq++;
    unit.fJob.fSeq = seq;
    fUnits.emplace(seq, std::move(unit));
    return seq;
  }

  void AddPart(const PartJob& job, bool sample) {
    Unit unit;
    unit.fKind = Unit::kPart;
    unit.fJob = job;
    unit.fPositions = fPositions;
    unit.fSample = sample;
    unit.fStart = job.fBegin;
    const uint64_t seq = AddUnit(std::move(unit));
    fUnits[seq].fQueued = true;
    fQueue.push_back(seq);
    ++fPartsAhead;
  }

  // Cuts the inputs into units, in order, as far as the bound on parts ahead allows. Only parts count: the
  // beginning and end of each of many small run files would otherwise take the places of parts, and
  // leave workers without any; the other units are bounded too, more loosely, as they hold next to nothing.
  void MakeUnits() {
    const uint64_t ahead = kPartsAheadPerWorker * fWorkers.size() + 2;
    while (!fStop && !fInputsDone && fPartsAhead < ahead && fNextSeq - fNextAccept < 4 * ahead) {
      if (fInputs.fFiles.empty()) {
        if (fSamplePos == 0) AddUnit(MakeUnit(Unit::kBegin, kSampleName));  // input 0
        // A selection by position ends the sample after the event past its last position.
        if (fSamplePos >= EventSimulator::kDefaultSampleSize ||
            (fSamplePos > 0 && fInputs.fSelection.PastLastIndex(fSamplePos - 1))) {
          AddUnit(MakeUnit(Unit::kEnd, kSampleName));
          fInputsDone = true;
          break;
        }
        PartJob job;
        job.fSource = PartJob::kSample;
        job.fPath = kSampleName;
        job.fBegin = fSamplePos;
        job.fEnd = std::min<uint64_t>(fSamplePos + kSampleEventsPerPart, EventSimulator::kDefaultSampleSize);
        fSamplePos = job.fEnd;
        AddPart(job, true);
        continue;
      }
      if (!fCutter && fInputs.fShard) {
        if (fNextFile >= fInputs.fShard->fPieces.size()) {
          fInputsDone = true;
          break;
        }
        OpenNextPiece();
        continue;
      }
      if (!fCutter) {
        if (fNextFile >= fInputs.fFiles.size()) {
          fInputsDone = true;
          break;
        }
        const std::string& path = fInputs.fFiles[fNextFile++];
        auto cutter = std::make_unique<InputCutter>(fControl);
        std::string error;
        fPositions = WalkForPositions(path);
        if (!cutter->Open(path, fSpool.get(), fSpoolEnd, error)) {
          if (cutter->Spooled()) fSpoolEnd = cutter->SpoolEnd();
          Unit failed = MakeUnit(Unit::kMessage, error.find(path) == std::string::npos ? path + ": " + error : error);
          failed.fInputName = path;
          AddUnit(std::move(failed));
          continue;
        }
        fCutter = std::move(cutter);
        Unit begin = MakeUnit(Unit::kBegin, path);
        begin.fStart = fCutter->Position();
        begin.fInput = fNextFile - 1;
        AddUnit(std::move(begin));
      }
      PartJob job;
      const InputCutter::Cut cut = fCutter->Next(fCutter->Spooled() ? kSpoolPartBytes : fPartBytes, job);
      if (cut == InputCutter::kPart) {
        if (fPositions) fPositions->WalkTo(job.fEnd);
        AddPart(job, false);
        // The one reader of the input stops in this part: nothing after it is read.
        if (fPositions && fPositions->StopOffset() < job.fEnd) {
          AddUnit(MakeUnit(Unit::kEnd, fCutter->Name()));
          fCutter.reset();
        }
      } else if (cut == InputCutter::kNeedData) {
        // A pipe is read as the parts need it; while its writer is silent the results are collected.
        if (fCutter->Stalled()) break;
        if (!fCutter->ReadMore() && !fCutter->Error().empty())
          AddUnit(MakeUnit(Unit::kMessage, fCutter->Name() + ": read error: " + fCutter->Error()));
      } else {
        if (fCutter->Spooled()) fSpoolEnd = fCutter->SpoolEnd();
        AddUnit(MakeUnit(Unit::kEnd, fCutter->Name()));
        fCutter.reset();
      }
    }
  }

  // A selection by position needs the position of each part's first step: the input is walked once here, without
  // classifying, just ahead of the parts cut, up to the event after the last position taken.
  std::shared_ptr<EventPositions> WalkForPositions(const std::string& path) const {
    if (!fInputs.fSelection.ByIndex()) return nullptr;
    auto positions = std::make_shared<EventPositions>();
    std::string error;  // the cutter says why the input cannot be read
    if (!positions->Open(path, fInputs.fSelection, error)) return nullptr;
    return positions;
  }

  // A shard's piece: its bounds as its one-process reader finds them (PieceReader), then cut like a file of its own.
  void OpenNextPiece() {
    const std::size_t p = fNextFile++;
    PieceRecord& record = fInputs.fShard->fPieces[p];
    const std::string& path = fInputs.fFiles[record.fPiece.fInput];
    std::string error;
    std::unique_ptr<PieceReader> piece = PieceReader::Open(path, record.fPiece.fBegin, record.fPiece.fEnd, error);
    if (!piece) {
      // Only the piece that starts a file says why it cannot be read, as the whole file's reader would once.
      if (!error.empty()) {
        Unit failed = MakeUnit(Unit::kMessage, error.find(path) == std::string::npos ? path + ": " + error : error);
        failed.fKept = true;
        AddUnit(std::move(failed));
      }
      return;
    }
    record.fCounts = piece->Counts();
    Unit begin = MakeUnit(Unit::kBegin, path);
    begin.fInput = p;
    begin.fFileSize = piece->FileSize();
    begin.fStoredSummed = piece->Compressed();
    piece.reset();
    auto cutter = std::make_unique<InputCutter>(fControl);
    if (!cutter->Open(path, nullptr, 0, error)) {
      AddUnit(MakeUnit(Unit::kMessage, error.find(path) == std::string::npos ? path + ": " + error : error));
      return;
    }
    cutter->Restrict(record.fCounts.fBegin, record.fCounts.fEnd);
    fCutter = std::move(cutter);
    begin.fStart = fCutter->Position();
    AddUnit(std::move(begin));
  }

  // A shard's per-event reports and the library's lines on standard error go to its directory, as in one process.
  bool StartCaptures() {
    std::string error;
    if (fReports.Start(fInputs.fReportsPath, error) && fWarnings.Start(fInputs.fWarningsPath, error)) return true;
    fMerger.Message(error);
    return false;
  }

  void StopCaptures() {
    std::string error;
    if (!fWarnings.Stop(&error)) fMerger.Message(error);
    if (!fReports.Stop(&error)) fMerger.Message(error);
    const std::string kept = KeptMessagesNote(*fInputs.fShard);
    if (!kept.empty()) std::fprintf(stderr, "t3: %s\n", kept.c_str());
  }

  // Hands out the queued parts, the idle workers first, then a second part to each of the others.
  void Dispatch() {
    for (std::size_t held = 0; held < kPartsInFlightPerWorker; ++held) {
      for (Worker& worker : fWorkers) {
        if (fQueue.empty() || fStop) return;
        if (worker.fFd < 0 || worker.fSeqs.size() != held) continue;
        const uint64_t seq = fQueue.front();
        fQueue.pop_front();
        Unit& unit = fUnits[seq];
        unit.fQueued = false;
        // Known only now: a part done again begins where the walk of the part before it left off.
        if (unit.fSample)
          unit.fJob.fIndexBase = unit.fJob.fBegin;
        else if (unit.fPositions)
          unit.fJob.fIndexBase = unit.fPositions->PositionAt(unit.fJob.fBegin);
        if (!SendFrame(worker.fFd, EncodePartJob(unit.fJob))) {
          Lose(worker, &unit);
          continue;
        }
        worker.fSeqs.push_back(seq);
        ++fDispatched;
      }
    }
  }

  bool AnyBusy() const {
    for (const Worker& worker : fWorkers)
      if (!worker.fSeqs.empty()) return true;
    return false;
  }

  // A worker is gone: the parts it held (and `sending`, the one it could not be handed) are lost, and so is
  // everything after the first of them.
  void Lose(Worker& worker, Unit* sending) {
    int status = 0;
    close(worker.fFd);
    worker.fFd = -1;
    waitpid(worker.fPid, &status, 0);
    worker.fPid = -1;
    const std::string lost = "a worker process " + DescribeStatus(status);
    if (fDeath.empty()) fDeath = lost;
    std::vector<Unit*> units;
    for (const uint64_t seq : worker.fSeqs) units.push_back(&fUnits[seq]);
    worker.fSeqs.clear();
    if (sending) units.push_back(sending);
    for (Unit* unit : units) {
      unit->fLost = lost;
      unit->fDone = true;
    }
    fStop = true;
    fStopFlag->store(1);
  }

  void WaitForResults() {
    std::vector<pollfd> fds;
    std::vector<Worker*> owners;
    // Idle workers too: one that dies between parts is noticed at once.
    for (Worker& worker : fWorkers) {
      if (worker.fFd < 0) continue;
      fds.push_back(pollfd{worker.fFd, POLLIN, 0});
      owners.push_back(&worker);
    }
    // A pipe that has more bytes wakes the loop too.
    if (fCutter && fCutter->InputFd() >= 0 && !fCutter->Ended() && !fStop)
      fds.push_back(pollfd{fCutter->InputFd(), POLLIN, 0});
    if (fds.empty()) return;
    // A bounded wait: an interrupt is noticed even while every worker is busy.
    if (poll(fds.data(), fds.size(), 200) <= 0) return;
    for (std::size_t i = 0; i < owners.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Worker& worker = *owners[i];
      if (worker.fSeqs.empty()) {
        // An idle worker has nothing to say: it has ended.
        Lose(worker, nullptr);
        continue;
      }
      // Results come in the order the parts were handed out.
      const uint64_t seq = worker.fSeqs.front();
      std::string bytes;
      RunPart part;
      if (!ReceiveFrame(worker.fFd, bytes) || !DecodeRunPart(bytes, part) || part.fSeq != seq) {
        Lose(worker, nullptr);
        continue;
      }
      worker.fSeqs.pop_front();
      Unit& unit = fUnits[seq];
      unit.fPart = std::move(part);
      unit.fDone = true;
    }
  }

  // Joins the checksum of a file's part, as its worker summed it, to those of the parts before it.
  void JoinChecksum(const Unit& unit) {
    const PartJob& job = unit.fJob;
    if (!fInputs.fSummary || unit.fSample || job.fSource != PartJob::kFile) {
      fCrc.Lose();
      return;
    }
    if (!fCrcStarted && job.fFormat == EventFormat::kEventStream && fCrcFrom == 0) {
      // The file header, read by the cutter and put before every part, is no part's own.
      fCrc.Add(0, job.fHeader.size(), eventio::Crc32(job.fHeader.data(), job.fHeader.size()), true);
    }
    fCrcStarted = true;
    fCrc.Add(job.fBegin, job.fEnd, unit.fPart.fCrc32, unit.fPart.fSummed);
  }

  // The summary's checksum of the input that ends, when its parts covered all of it; else the run reads the
  // file again for it at the end.
  void KeepChecksum() {
    if (fInputs.fShard) return;  // a shard's pieces keep theirs (EndPiece)
    if (!fInputs.fSummary || fInputs.fFiles.empty() || fCrcInput >= fInputs.fSummary->fInputs.size()) return;
    SummaryInput& input = fInputs.fSummary->fInputs[fCrcInput];
    if (fCrcStarted && fCrc.Covers(input.fSize)) input.fCrc32 = Crc32Hex(fCrc.Value());
  }

  // A shard's piece is read: the checksum of its bytes, joined from its parts' (a compressed file's stored bytes
  // were summed when it was opened), and whether all of them were read.
  void EndPiece() {
    PieceCounts& counts = fInputs.fShard->fPieces[fCrcInput].fCounts;
    if (!fStoredSummed) counts.fCrc32 = fCrc.Value();
    counts.fComplete = fPieceWhole && fWalk >= counts.fEnd && (fStoredSummed || fCrc.Covers(counts.fEnd));
  }

  // Writes the units that are ready, in order.
  void AcceptReady() {
    while (!fEnded) {
      auto found = fUnits.find(fNextAccept);
      if (found == fUnits.end()) {
        // Nothing before it is waiting; after a stop nothing more will come.
        if (fStop) fEnded = true;
        return;
      }
      Unit& unit = found->second;
      if (unit.fKind == Unit::kPart && !unit.fDone) {
        // Under an interrupt a part not yet handed out is where the prefix ends.
        if (fStop && unit.fQueued) fEnded = true;
        return;
      }
      if (!Take(unit)) return;
      if (unit.fKind == Unit::kPart && fSpool && unit.fJob.fSource == PartJob::kSpool)
        fSpool->Release(unit.fJob.fBase + unit.fJob.fEnd);
      if (unit.fKind == Unit::kPart) --fPartsAhead;
      fUnits.erase(found);
      ++fNextAccept;
    }
  }

  // Writes one unit; false when it must wait (its part is being done again from where the walk truly is).
  bool Take(Unit& unit) {
    switch (unit.fKind) {
      case Unit::kBegin:
        fCrcFrom = 0;
        if (fInputs.fShard) {
          fMerger.BeginPiece(unit.fText, unit.fInput, unit.fFileSize);
          fCrcFrom = fInputs.fShard->fPieces[unit.fInput].fCounts.fBegin;
          fStoredSummed = unit.fStoredSummed;
          fPieceWhole = true;
          fInPiece = true;
        } else {
          fMerger.BeginInput(unit.fText, unit.fInput);
        }
        fWalk = unit.fStart;
        fCrc = JoinedCrc32(fCrcFrom);
        fCrcInput = unit.fInput;
        fCrcStarted = false;
        return true;
      case Unit::kEnd:
        KeepChecksum();
        if (fInPiece) EndPiece();
        fInPiece = false;
        fMerger.EndInput();
        return true;
      case Unit::kMessage:
        if (unit.fKept)
          fMerger.KeepMessage(unit.fText);
        else if (unit.fInputName.empty())
          fMerger.Message(unit.fText);
        else
          fMerger.NotOpened(unit.fInputName, unit.fText);
        fStatus = WorseStatus(fStatus, kExitFailure);
        return true;
      case Unit::kPart: break;
    }
    PartJob& job = unit.fJob;
    if (!unit.fLost.empty()) {
      fMerger.Message(unit.fLost + " while classifying " + job.fPath + " " + Range(job) +
                      "; the results end before it");
      fLostReported = true;
      fStatus = WorseStatus(fStatus, kExitFailure);
      fEnded = true;
      return true;
    }
    if (!unit.fPart.fFatal.empty()) {
      fMerger.Message(unit.fPart.fFatal);
      fStatus = WorseStatus(fStatus, kExitFailure);
      fEnded = true;
      return true;
    }
    if (!unit.fSample && job.fBegin != fWalk) {
      // The walk of the part before went past this part's first frame header (one held inside a valid
      // frame): this part is done again from where the walk left off, or holds nothing.
      if (fWalk >= job.fEnd) {
        fCrc.Lose();  // its bytes were summed by no one
        return true;
      }
      job.fBegin = fWalk;
      unit.fDone = false;
      unit.fQueued = true;
      fQueue.push_front(job.fSeq);
      return false;
    }
    fMerger.Accept(unit.fPart);
    fWalk = unit.fPart.fWalkEnd;
    fPieceWhole = fPieceWhole && unit.fPart.fComplete;
    JoinChecksum(unit);
    std::string error;
    if (!fMerger.TablesOk()) {
      fMerger.Message(fMerger.TableError());
      fTablesFailed = true;
      fStatus = WorseStatus(fStatus, kExitFailure);
      fEnded = true;
    } else if (!StandardOutputWorks(error)) {
      fMerger.Message(error);
      fStdoutReported = true;
      fStatus = WorseStatus(fStatus, kExitFailure);
      fEnded = true;
    } else if (!unit.fPart.fComplete) {
      fEnded = true;
    }
    return true;
  }

  std::string Range(const PartJob& job) const {
    if (job.fSource == PartJob::kSample)
      return "(events " + std::to_string(job.fBegin) + " to " + std::to_string(job.fEnd - 1) + ")";
    return "(bytes " + std::to_string(job.fBegin) + " to " + std::to_string(job.fEnd - 1) + ", from index " +
           std::to_string(fMerger.NextIndex()) + " on)";
  }

  void StopWorkers() {
    for (Worker& worker : fWorkers) {
      if (worker.fPid < 0) continue;
      // A worker still busy holds results nobody will write: it need not finish.
      if (!worker.fSeqs.empty()) kill(worker.fPid, SIGKILL);
      close(worker.fFd);
      int status = 0;
      waitpid(worker.fPid, &status, 0);
      worker.fPid = -1;
    }
    munmap(fStopFlag, sizeof(std::atomic<int>));
  }

  int Finish() {
    fControl.ClearProgress();
    // The input being read when the run stopped ends here, as in one process (its warnings before the run's).
    if (fInPiece) EndPiece();
    fMerger.EndInput();
    if (fInputs.fShard) StopCaptures();
    if (!fDeath.empty() && !fLostReported) {
      // A worker died between parts, or its part lies past where the written results stop (an earlier part
      // was stopped when the others were told to stop): the run ends with what is written.
      fMerger.Message(fDeath + "; the results end after the parts classified before");
      fStatus = WorseStatus(fStatus, kExitFailure);
    }
    if (fInterrupted) {
      std::fprintf(stderr, "t3: interrupted (%s) after %s\n", fControl.InterruptName(),
                   EventCount(fMerger.Classified()).c_str());
      // As in one process: a partial run must not pass for a whole one.
      fStatus = WorseStatus(fStatus, fControl.InterruptedStatus());
      if (fInputs.fShard && fInputs.fShard->fOutcome == ShardRecord::kComplete) {
        fInputs.fShard->fOutcome = ShardRecord::kFailed;
        fInputs.fShard->fFailure = "interrupted";
      }
    }
    for (const std::string& line : fMerger.Summaries()) std::printf("%s\n", line.c_str());
    if (fMerger.AnySkipped()) fStatus = WorseStatus(fStatus, kExitSkipped);
    std::string error;
    for (CsvTable* table : {fOutputs.fEvents, fOutputs.fPixels}) {
      if (table && !table->Close(error) && !fTablesFailed) {
        fMerger.Message(error);
        fStatus = WorseStatus(fStatus, kExitFailure);
      }
    }
    if (fOutputs.fConfusion) fOutputs.fConfusion->OnFinish(ClassifyTotals{});
    // What the one classifier of a single process prints when it goes: the workers' events, and the one
    // start of the stopwatch when that classifier was made (the parts count only their events' starts).
    // The parent's own stopwatch is not read: the times the events took are the workers'.
    T3Statistics statistics = fMerger.Statistics();
    statistics.fNTimed += 1;
    ClassifyTotals& totals = fMerger.Totals();
    totals.fInterrupted = fInterrupted;
    totals.fStatistics = &statistics;
    for (ClassifyObserver* observer : fOutputs.fObservers) {
      if (!observer->OnFinish(totals) && !fTablesFailed) {
        fMerger.Message(observer->Error());
        fStatus = WorseStatus(fStatus, kExitFailure);
      }
    }
    if (fInputs.fSummary && fInterrupted) fInputs.fSummary->fInterrupted = true;
    if (fOutputs.fStatistics) *fOutputs.fStatistics = statistics;
    std::fflush(stdout);
    if (!StandardOutputWorks(error) && !fStdoutReported) {
      fMerger.Message(error);
      fStatus = WorseStatus(fStatus, kExitFailure);
    }
    PrintT3Statistics(stdout, statistics);
    if (fOutputs.fLog) PrintT3Statistics(fOutputs.fLog, statistics);
    return fStatus;
  }

  const ClassifyInputs& fInputs;
  const ParallelOptions& fOptions;
  const ParallelOutputs& fOutputs;
  EyeEventClassifier& fClassifier;
  RunControl& fControl;
  PartMerger fMerger;
  std::vector<Worker> fWorkers;
  std::atomic<int>* fStopFlag = nullptr;
  std::unique_ptr<Spool> fSpool;
  uint64_t fSpoolEnd = 0;
  uint64_t fPartBytes = 0;

  std::map<uint64_t, Unit> fUnits;
  std::deque<uint64_t> fQueue;
  uint64_t fNextSeq = 0, fNextAccept = 0, fDispatched = 0;
  uint64_t fPartsAhead = 0;  // parts made and not yet written
  std::size_t fNextFile = 0;
  std::unique_ptr<InputCutter> fCutter;
  std::shared_ptr<EventPositions> fPositions;  // of the input being cut, with a selection by position
  uint64_t fSamplePos = 0;
  uint64_t fWalk = 0;
  JoinedCrc32 fCrc;                         // of the current input's bytes so far, joined from its parts'
  uint64_t fCrcFrom = 0;                    // where those bytes start (a shard's piece may start inside its file)
  bool fStoredSummed = false;               // a shard's piece of a compressed file: its checksum is the stored bytes'
  bool fPieceWhole = true;                  // every part of a shard's piece was read whole
  bool fInPiece = false;                    // a shard's piece is being merged
  OutputCapture fReports{1}, fWarnings{2};  // a shard's standard output and error while its events are merged
  std::size_t fCrcInput = 0;
  bool fCrcStarted = false;  // a part of the current input has been joined
  bool fInputsDone = false, fStop = false, fInterrupted = false, fEnded = false;
  bool fTablesFailed = false, fStdoutReported = false, fLostReported = false;
  std::string fDeath;  // how a worker that held no part ended
  int fStatus = kExitOk;
};

}  // namespace

int RunParallelClassification(const ClassifyInputs& inputs, const ParallelOptions& options,
                              const ParallelOutputs& outputs, EyeEventClassifier& classifier, RunControl& control) {
  return ParallelRun(inputs, options, outputs, classifier, control).Run();
}

unsigned AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace eyet3::run
