#include "Run/PartWorker.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "Run/Classification.h"
#include "EventIO/CompressedFrames.h"
#include "EventIO/EventReader.h"
#include "Simulation/EventSimulator.h"
#include "EventIO/EventStreamLayout.h"
#include "EventIO/EventStreamReader.h"
#include "Run/Frames.h"
#include "EventIO/InputBuffer.h"
#include "EventIO/JsonLinesReader.h"
#include "Run/PartJob.h"
#include "Run/PieceSource.h"
#include "Run/ResultTables.h"
#include "Run/RunPart.h"

namespace eyet3::run {

namespace {

using eyet3::eventio::InputBuffer;

/// A memory file that takes one of the worker's outputs; what the parent has been sent is given back.
class Capture {
 public:
  explicit Capture(const char* name) : fFd(memfd_create(name, MFD_CLOEXEC)) {}
  int Fd() const { return fFd; }
  /// "/proc/self/fd/N", for the outputs that are opened by name.
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fFd); }
  uint64_t Size() const {
    struct stat st {};
    return fstat(fFd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  /// Forgets what was written from `size` on; `fd` is the descriptor the writes go through (its offset is the
  /// memory file's own).
  void CutBack(uint64_t size, int fd) {
    if (ftruncate(fFd, static_cast<off_t>(size)) == 0) lseek(fd, static_cast<off_t>(size), SEEK_SET);
  }
  /// The bytes from `from` to the end; the memory of what went before is given back.
  std::string Take(uint64_t from, uint64_t to) {
    std::string bytes(to - from, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pread(fFd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(from + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    if (to > 0) fallocate(fFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(to));
    return bytes;
  }

 private:
  int fFd;
};

/// Adds `delta` to every number that follows "byte " in a message (the reader counts from the part's first
/// byte, or from its file header put before the part).
void ShiftByteNumbers(std::string& message, uint64_t delta) {
  const std::string word = "byte ";
  for (std::size_t at = message.find(word); at != std::string::npos; at = message.find(word, at + 1)) {
    std::size_t end = at + word.size();
    uint64_t n = 0;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9')
      n = n * 10 + static_cast<uint64_t>(message[end++] - '0');
    if (end == at + word.size()) continue;
    const std::string shifted = std::to_string(n + delta);
    message.replace(at + word.size(), end - at - word.size(), shifted);
  }
}

/// Bytes of the frame whose header is at `at` (0 when it cannot be read).
uint64_t FrameLength(int fd, uint64_t at) {
  unsigned char header[eventio::StreamLayout::kFrameHeaderSize];
  if (pread(fd, header, sizeof header, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof header)) return 0;
  return eventio::StreamLayout::kFrameHeaderSize + eventio::LoadU32(header + 8);
}

T3Statistics Minus(T3Statistics a, const T3Statistics& b) {
  for (std::size_t row = 0; row < a.fCounts.size(); ++row) a.fCounts[row] -= b.fCounts[row];
  a.fRealSeconds -= b.fRealSeconds;
  a.fCpuSeconds -= b.fCpuSeconds;
  a.fNTimed -= b.fNTimed;
  return a;
}

class Worker {
 public:
  Worker(int socket, const WorkerSettings& settings, EyeEventClassifier& classifier)
      : fSocket(socket), fSettings(settings), fClassifier(classifier) {}

  void Run() {
    // Every part makes a new reader, whose buffers grow to the largest event: kept in the heap rather than
    // mapped and unmapped for each part, they cost their page faults once.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // From here on the reports and messages go to memory; the parent writes them in input order.
    std::fflush(nullptr);
    dup2(fOut.Fd(), STDOUT_FILENO);
    dup2(fErr.Fd(), STDERR_FILENO);
    std::string error;
    if (fSettings.fEventCsv) fEvents.Open(fCsv.Path(), nullptr, error);
    if (fSettings.fPixelCsv) fPixels.Open(fPixelRows.Path(), nullptr, error);
    if (fSettings.fLog) {
      fClassifier.OpenLogfile(fLog.Path().c_str());
      if (fSettings.fLogLevelSet) fClassifier.SetLogLevel(fSettings.fLogLevel);
    }
    // The classifier is observed (by the tool's explanation recorder, which the observers set before the workers
    // started) only for the events that an observer explains.
    fRecorder = fClassifier.GetClassificationObserver();
    for (const ClassifyObserver* observer : fSettings.fObservers)
      if (observer->ExplainsEvery()) fObservedAlways = true;
    if (!fObservedAlways) fClassifier.SetClassificationObserver(nullptr);
    std::string bytes;
    PartJob job;
    while (ReceiveFrame(fSocket, bytes) && DecodePartJob(bytes, job)) {
      if (!SendFrame(fSocket, EncodeRunPart(Classify(job)))) break;
    }
  }

 private:
  bool StopAsked() const {
    return fSettings.fControl->Interrupted() || fSettings.fStop->load(std::memory_order_relaxed) != 0;
  }

  // An event that stops for a missing input, numbered INT_MIN: the classifier's memory of the previous
  // event number then makes the part's first event print no geometry, whatever came before in this
  // worker; the parent, which knows the true previous event, adds the geometry where one process prints it.
  void ForgetPreviousEvent() {
    TEyeEvent blank;
    blank.GetEventHeader()->SetEventNo(static_cast<unsigned>(INT_MIN));
    fClassifier.DoClassification(&blank);
    std::fflush(nullptr);
  }

  RunPart Classify(const PartJob& job) {
    RunPart part;
    part.fSeq = job.fSeq;
    ForgetPreviousEvent();
    fMarks = {fOut.Size(), fErr.Size(), fCsv.Size(), fPixelRows.Size(), fLog.Size()};
    const T3Statistics before = fClassifier.GetStatistics();
    fAgain = T3Statistics();
    part.fObserved.assign(fSettings.fObservers.size(), std::string());
    for (ClassifyObserver* observer : fSettings.fObservers) observer->BeginPiece();
    fPath = job.fPath;
    if (job.fSource == PartJob::kSample)
      ClassifySample(job, part);
    else
      ClassifyFile(job, part);
    std::fflush(nullptr);
    part.fStdout = fOut.Take(fMarks[0], fOut.Size());
    part.fStderr = fErr.Take(fMarks[1], fErr.Size());
    part.fCsv = fCsv.Take(fMarks[2], fCsv.Size());
    part.fPixels = fPixelRows.Take(fMarks[3], fPixelRows.Size());
    part.fLog = fLog.Take(fMarks[4], fLog.Size());
    part.fStatistics = Minus(Minus(fClassifier.GetStatistics(), before), fAgain);
    return part;
  }

  // Classifies the event again, observed, when an observer explains it and the classifier was not observed:
  // the classification is the same, and what it prints and counts the second time is taken back.
  void ObserveIfExplained(TEyeEvent& event) {
    if (fObservedAlways || !fRecorder) return;
    const int eventClass = fClassifier.GetEventClass();
    bool explained = false;
    for (const ClassifyObserver* observer : fSettings.fObservers)
      explained = explained || observer->ExplainsEvent(eventClass);
    if (!explained) return;
    FlushAll();
    const uint64_t out = fOut.Size(), err = fErr.Size();
    const T3Statistics before = fClassifier.GetStatistics();
    // The log file is written through a descriptor of its own: the classifier writes nothing to it this time.
    if (fSettings.fLog) fClassifier.SetLogLevel(0);
    fClassifier.SetClassificationObserver(fRecorder);
    fClassifier.DoClassification(&event);
    if (fSettings.fLog) fClassifier.SetLogLevel(fSettings.fLogLevelSet ? fSettings.fLogLevel : 1);
    FlushAll();
    fOut.CutBack(out, STDOUT_FILENO);
    fErr.CutBack(err, STDERR_FILENO);
    fAgain += Minus(fClassifier.GetStatistics(), before);
  }

  static void FlushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
  }

  void ClassifySample(const PartJob& job, RunPart& part) {
    if (!fSimulator) {
      SimOptions options;
      options.seed = kSampleSeed;
      options.eye = fSettings.fSampleEye;
      fSimulator = std::make_unique<EventSimulator>(options);
    }
    for (uint64_t i = job.fBegin; i < job.fEnd; ++i) {
      const uint64_t index = job.fIndexBase + (i - job.fBegin);
      // The sample ends before the event past the last position taken; that event is not counted as read.
      if (PastLastIndex(index)) return;
      fSimulator->Generate(i, fEvent);
      if (!Selected(fEvent, index, part)) continue;
      if (!ClassifyEvent(fEvent, i - job.fBegin, part)) return;
    }
  }

  // The decompressed bytes of a compressed file of frames from `begin` on: from the frame that holds it.
  bool OpenFrames(const PartJob& job, uint64_t begin, PieceBytes& bytes, std::string& error) {
    if (fFramesPath != job.fPath) {
      fFrames = eventio::ListCompressedFrames(job.fPath, error);
      fFramesPath = job.fPath;
    }
    const std::vector<eventio::CompressedFrame>& frames = fFrames.fFrames;
    if (frames.empty()) {
      if (error.empty()) error = job.fPath + ": " + fFrames.fNotSplittable;
      fFramesPath.clear();
      return false;
    }
    const auto after =
        std::upper_bound(frames.begin(), frames.end(), begin,
                         [](uint64_t at, const eventio::CompressedFrame& f) { return at < f.fOutOffset; });
    const auto first = static_cast<std::size_t>(after - frames.begin()) - 1;
    bytes.fStream = eventio::OpenFrameRange(job.fPath, fFrames, first, frames.size(), error);
    bytes.fSkip = begin - frames[first].fOutOffset;
    return bytes.fStream != nullptr;
  }

  /// Bytes of the frame whose header is at input offset `at` (0 when it cannot be read).
  uint64_t FrameLengthAt(const PartJob& job, int fd, uint64_t at) {
    if (job.fSource != PartJob::kFrames) return FrameLength(fd, job.fBase + at);
    PieceBytes bytes;
    std::string error;
    if (!OpenFrames(job, at, bytes, error)) return 0;
    bytes.fBegin = at;
    bytes.fCountEnd = bytes.fLimit = at + eventio::StreamLayout::kFrameHeaderSize;
    PieceSource header(std::move(bytes));
    unsigned char p[eventio::StreamLayout::kFrameHeaderSize];
    std::size_t got = 0;
    for (long n = 1; got < sizeof p && n > 0; got += static_cast<std::size_t>(std::max<long>(n, 0)))
      n = header.Read(reinterpret_cast<char*>(p) + got, sizeof p - got, error);
    return got == sizeof p ? eventio::StreamLayout::kFrameHeaderSize + eventio::LoadU32(p + 8) : 0;
  }

  int OpenInput(const PartJob& job, std::string& error) {
    if (job.fSource == PartJob::kSpool) return fSettings.fSpoolFd;
    if (fFilePath != job.fPath || fFileFd < 0) {
      if (fFileFd >= 0) close(fFileFd);
      fFilePath = job.fPath;
      fFileFd = open(job.fPath.c_str(), O_RDONLY | O_CLOEXEC);
      if (fFileFd < 0) error = "cannot open " + job.fPath + ": " + std::strerror(errno);
    }
    return fFileFd;
  }

  void ClassifyFile(const PartJob& job, RunPart& part) {
    std::string error;
    PieceBytes bytes;
    const int fd = job.fSource == PartJob::kFrames ? -1 : OpenInput(job, error);
    if (job.fSource == PartJob::kFrames ? !OpenFrames(job, job.fBegin, bytes, error) : fd < 0) {
      part.fFatal = error;
      return;
    }
    bytes.fFd = fd;
    bytes.fBase = job.fBase;
    if (job.fFormat == EventFormat::kEventStream) bytes.fPrefix = job.fHeader;
    bytes.fBegin = job.fBegin;
    bytes.fCountEnd = job.fEnd;
    bytes.fLimit = job.fLimit;
    bytes.fEndError = job.fEndError;
    // Only a file's own bytes sum to its checksum (not a compressed file's decompressed ones).
    bytes.fSum = fSettings.fSum && job.fSource == PartJob::kFile;
    const bool summed = bytes.fSum;
    auto source = std::make_unique<PieceSource>(std::move(bytes));
    PieceSource* counted = source.get();
    const uint64_t delta = counted->Delta();  // input offset of the reader's byte 0
    // The reader expects a buffer that has been read into, as the readers' own factory leaves it.
    InputBuffer in(std::move(source));
    std::unique_ptr<EventReader> reader;
    if (!in.Fill(1)) {
      error = job.fPath + ": read error: " + in.Error();
    } else if (job.fFormat == EventFormat::kEventStream) {
      reader = eventio::EventStreamReader::Create(std::move(in), job.fPath, error);
    } else {
      reader = std::make_unique<eventio::JsonLinesReader>(std::move(in), job.fPath);
    }
    if (!reader) {
      part.fFatal = error;
      return;
    }
    // The walk leaves the part at its first step at or past `stop`: the part's end, or further when a damaged
    // frame claims bytes past it (frames inside them are reported together, once past them, by one reader).
    uint64_t stop = job.fEnd;
    bool claimed = false;
    bool beyond = false;  // the walk has reached the next part
    part.fWalkEnd = job.fEnd;
    const auto keep = [&](const ReadError& report, uint64_t offset) {
      PartItem item;
      item.fDamaged = true;
      item.fError = report;
      item.fError.fFile.clear();
      item.fError.fOffset = offset;
      item.fStderrEnd = fErr.Size() - fMarks[1];
      part.fItems.push_back(std::move(item));
    };
    reader->SetErrorHandler([&](const ReadError& damaged) {
      const uint64_t offset = damaged.fOffset + delta;
      if (beyond || offset >= stop) {
        if (!beyond) part.fWalkEnd = offset;
        beyond = true;
        return;
      }
      ReadError report = damaged;
      ShiftByteNumbers(report.fMessage, delta);
      keep(report, offset);
      if (job.fFormat == EventFormat::kEventStream && damaged.fField.empty() &&
          damaged.fMessage.rfind("checksum mismatch (stored", 0) == 0) {
        stop = std::max(stop, offset + FrameLengthAt(job, fd, offset));
        claimed = true;
      }
    });
    reader->SetWarningHandler([&](const ReadError& warning) {
      // Warnings are about the file's end: the last part's.
      if (job.fAtEnd) keep(warning, warning.fOffset + delta);
    });
    reader->SetInterruptCheck([this]() { return StopAsked(); });
    for (;;) {
      const uint64_t position = reader->BytesRead() + delta;
      // Past the part: one more step when the reader may still owe a report for what came before (the
      // frames inside a damaged frame's bytes, the end of the file).
      const bool last = position >= stop;
      if (last && !claimed && !job.fAtEnd) {
        part.fWalkEnd = position;
        break;
      }
      if (last) stop = position;
      if (!reader->Next(fEvent)) {
        if (!beyond) part.fWalkEnd = reader->BytesRead() + delta;
        if (reader->WasInterrupted()) part.fComplete = false;
        break;
      }
      if (beyond) break;
      const uint64_t offset = reader->Offset() + delta;
      if (offset >= stop) {
        part.fWalkEnd = offset;
        break;
      }
      if (!Selected(fEvent, job.fIndexBase + reader->Index(), part)) {
        if (PastLastIndex(job.fIndexBase + reader->Index())) {
          part.fWalkEnd = UINT64_MAX;  // the walk over the input ends here: no later part holds anything
          break;
        }
        continue;
      }
      if (!ClassifyEvent(fEvent, reader->Index(), part)) break;
    }
    part.fLines = counted->Lines();
    part.fSummed = summed && part.fComplete && part.fFatal.empty() && counted->CountedAll();
    part.fCrc32 = counted->Crc32();
  }

  // Whether the selection takes the event at `index` of its input by its position and number; one it leaves out
  // still takes its position.
  bool Selected(const TEyeEvent& event, uint64_t index, RunPart& part) {
    const auto eventNo = static_cast<int32_t>(event.GetEventHeader()->GetEventNo());
    if (!fSettings.fSelection || fSettings.fSelection->TakesEvent(index, eventNo)) return true;
    PartItem item;
    item.fPassed = true;
    item.fEventNo = eventNo;
    item.fStderrEnd = fErr.Size() - fMarks[1];
    part.fItems.push_back(std::move(item));
    return false;
  }

  // Whether no later position of the input is selected: the one reader of the whole input stops after this event.
  bool PastLastIndex(uint64_t index) const {
    return fSettings.fSelection && fSettings.fSelection->PastLastIndex(index);
  }

  // Classifies one event as the one-process loop does; false when the part must stop.
  bool ClassifyEvent(TEyeEvent& event, uint64_t index, RunPart& part) {
    PartItem item;
    if (part.fGeometry.empty()) {  // the first event of the part: the print is never empty
      std::ostringstream geometry;
      event.GetGeometryData()->Print(geometry, 1);
      part.fGeometry = geometry.str();
    }
    ++part.fEyes[event.GetEventHeader()->GetEyeNo()];
    fClassifier.DoClassification(&event);
    if (fSettings.fShowPixels) fClassifier.ShowShowerPixels();
    bool ok = true;
    std::string failed;
    item.fTaken = !fSettings.fSelection || fSettings.fSelection->TakesClass(fClassifier.GetEventClass());
    if (item.fTaken) {
      if (fSettings.fEventCsv) ok = fEvents.OnEvent("", index, event, fClassifier) && ok;
      if (fSettings.fPixelCsv) ok = fPixels.OnEvent("", index, event, fClassifier) && ok;
      if (!ok) failed = "a worker could not keep its results: " + fEvents.Error() + fPixels.Error();
      if (ok) ObserveIfExplained(event);
      for (std::size_t i = 0; ok && i < fSettings.fObservers.size(); ++i) {
        ClassifyObserver& observer = *fSettings.fObservers[i];
        ok = observer.Record(fPath, index, event, fClassifier, part.fObserved[i]);
        if (!ok) failed = observer.Error();
      }
      if (!fObservedAlways) fClassifier.SetClassificationObserver(nullptr);
    }
    item.fEventNo = static_cast<int32_t>(event.GetEventHeader()->GetEventNo());
    item.fClass = fClassifier.GetEventClass();
    item.fTruthKind = event.GetTruthKind();
    std::cerr.flush();
    item.fStderrEnd = fErr.Size() - fMarks[1];
    part.fItems.push_back(std::move(item));
    if (!ok) {
      part.fFatal = failed;
      return false;
    }
    if (StopAsked()) {
      part.fComplete = false;
      return false;
    }
    return true;
  }

  int fSocket;
  const WorkerSettings& fSettings;
  EyeEventClassifier& fClassifier;
  Capture fOut{"t3-stdout"}, fErr{"t3-stderr"}, fCsv{"t3-csv"}, fPixelRows{"t3-pixels"}, fLog{"t3-log"};
  std::array<uint64_t, 5> fMarks{};
  EventTable fEvents;
  PixelTable fPixels;
  TEyeEvent fEvent;
  std::unique_ptr<EventSimulator> fSimulator;
  std::string fFilePath;
  int fFileFd = -1;
  std::string fFramesPath;  // the compressed file whose frames are listed in fFrames
  eventio::FrameList fFrames;
  std::string fPath;                                // the input of the part being classified, as given
  t3::ClassificationObserver* fRecorder = nullptr;  // the tool's explanation recorder, when an observer set it
  bool fObservedAlways = false;                     // an observer explains every event
  T3Statistics fAgain;  // what the part's second classifications added to the classifier's statistics
};

}  // namespace

void RunPartWorker(int socket, const WorkerSettings& settings, EyeEventClassifier& classifier) {
  {
    Worker worker(socket, settings, classifier);
    worker.Run();
  }
  // Without the destructors: the classifier's own table is the parent's to print, summed over all workers.
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace eyet3::run
