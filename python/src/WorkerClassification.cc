/// @file WorkerClassification.cc
/// @brief The worker processes of classify_file: forked, each classifying one piece into a memory file, waited
/// for while signals are polled, and their parts joined.

#include "WorkerClassification.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "Bindings.h"
#include "LibraryLog.h"
#include "Run/PieceReader.h"
#include "Run/ShardSplit.h"
#include "Run/detail/Wire.h"

namespace eyet3::python {

namespace {

using run::WireReader;
using run::WireWriter;

/// What one worker hands back.
struct WorkerPart {
  // Empty when the piece could be opened; otherwise the parent fails the whole call with this
  // text.
  std::string openError;
  uint64_t indices = 0;  // event positions the piece used
  uint64_t lines = 0;    // line breaks in the piece
  // Nonzero makes the parent give up the joined result and ask for the file to be read in one
  // process.
  uint8_t cutInsideEvent = 0;
  std::vector<ReadError> damaged;
  T3Statistics statistics;
  std::vector<LibraryLine> logLines;  // the report lines of its events
  FileColumns columns;
};

// The order of the fields is the format: GetError has to read them in the same order and with the
// same types.
void PutError(WireWriter& out, const ReadError& e) {
  out.PutString(e.fFile);
  out.Put(e.fIndex);
  out.Put(e.fLine);
  out.Put(e.fOffset);
  out.PutString(e.fField);
  out.PutString(e.fMessage);
  out.Put<uint8_t>(e.fWarning ? 1 : 0);
}

bool GetError(WireReader& in, ReadError& e) {
  uint8_t warning = 0;
  // Stops at the first field that cannot be read, leaving the rest of `e` as it was.
  const bool ok = in.GetString(e.fFile) && in.Get(e.fIndex) && in.Get(e.fLine) && in.Get(e.fOffset) &&
                  in.GetString(e.fField) && in.GetString(e.fMessage) && in.Get(warning);
  e.fWarning = warning != 0;
  return ok;
}

// DecodePart mirrors this order, with each list preceded by its 64-bit length. The statistics go
// out as one value, which works because the reading process is the same program as the forked
// worker.
std::string EncodePart(const WorkerPart& part) {
  WireWriter out;
  out.PutString(part.openError);
  out.Put(part.indices);
  out.Put(part.lines);
  out.Put(part.cutInsideEvent);
  out.Put<uint64_t>(part.damaged.size());
  for (const ReadError& e : part.damaged) PutError(out, e);
  out.Put(part.statistics);
  out.Put<uint64_t>(part.logLines.size());
  for (const LibraryLine& line : part.logLines) {
    out.Put(line.level);
    out.PutString(line.text);
  }
  out.PutString(part.columns.Encode());
  return std::move(out.Bytes());
}

bool DecodePart(const std::string& bytes, WorkerPart& part) {
  WireReader in(bytes);
  uint64_t n = 0;
  if (!in.GetString(part.openError) || !in.Get(part.indices) || !in.Get(part.lines) || !in.Get(part.cutInsideEvent) ||
      !in.Get(n))
    return false;
  // Grows the list entry by entry instead of reserving n, so a wrong count ends at the first
  // missing entry.
  for (uint64_t i = 0; i < n; ++i) {
    ReadError e;
    if (!GetError(in, e)) return false;
    part.damaged.push_back(std::move(e));
  }
  if (!in.Get(part.statistics) || !in.Get(n)) return false;
  for (uint64_t i = 0; i < n; ++i) {
    LibraryLine line{};
    if (!in.Get(line.level) || !in.GetString(line.text)) return false;
    part.logLines.push_back(std::move(line));
  }
  std::string columns;
  // Bytes left over count as failure too, so a part is accepted only when it is used up exactly.
  return in.GetString(columns) && in.AtEnd() && part.columns.Decode(columns);
}

/// The counts of `after` that `before` did not have yet.
T3Statistics Since(const T3Statistics& before, const T3Statistics& after) {
  // A forked classifier starts with its parent's counts. With 100 events before and 130 after, the
  // worker reports 30; without the subtraction the parent's 100 would be added again for each
  // worker.
  T3Statistics delta = after;
  for (std::size_t row = 0; row < delta.fCounts.size(); ++row) delta.fCounts[row] -= before.fCounts[row];
  delta.fRealSeconds -= before.fRealSeconds;
  delta.fCpuSeconds -= before.fCpuSeconds;
  delta.fNTimed -= before.fNTimed;
  return delta;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take only some of the bytes, so the loop goes on from `done`. An interrupted call
    // is repeated, and a result of 0 counts as failure so the loop cannot spin.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The descriptor shares its file position with the worker, whose writes left it at the end.
    // pread names its own offset, so no rewinding is needed.
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// The worker: classifies one piece with the classifier it was forked with and writes its part to `fd`. Runs no
/// Python at all, and ends without the process's exit handlers (they are the interpreter's).
[[noreturn]] void RunWorker(const std::string& path, const run::ShardPiece& piece, bool reports, bool truthJson,
                            int fd) {
  // Stays 1 until the whole part is written, so an early end is never taken for success.
  int status = 1;
  try {
    EyeEventClassifier& classifier = Classifier();
    const T3Statistics before = classifier.GetStatistics();
    WorkerPart part;
    part.columns.keepTruthJson = truthJson;
    std::unique_ptr<run::PieceReader> reader = run::PieceReader::Open(path, piece.fBegin, piece.fEnd, part.openError);
    if (reader) {
      reader->SetErrorHandler([&part, &reader](const ReadError& damage) {
        // The error is const and its offset is the piece reader's, so a copy is kept with the
        // offset translated to the whole file.
        ReadError kept = damage;
        kept.fOffset = reader->FileOffset(damage.fOffset);
        part.damaged.push_back(std::move(kept));
      });
      TEyeEvent event;
      EventReader& events = reader->Reader();
      while (events.Next(event)) {
        // LibraryMutex must not be locked here: Start holds it across the fork, so in the worker
        // it is already locked by this very thread.
        ClassifyLocked(classifier, event, reports);  // the worker's own classifier: no other thread uses it
        part.columns.Add(events.Index(), event, classifier);
      }
      const run::PieceCounts counts = reader->Counts();
      part.indices = counts.fIndices;
      part.lines = counts.fLines;
      part.cutInsideEvent = counts.fCutInsideEvent ? 1 : 0;
    }
    part.statistics = Since(before, classifier.GetStatistics());
    part.logLines = TakeLibraryLines();
    if (WriteAll(fd, EncodePart(part))) status = 0;
  } catch (...) {
    // Nothing may be thrown past this point, as it would unwind the worker's copy of the parent's
    // stack and run destructors such as ~Workers.
    status = 1;
  }
  ::_exit(status);
}

void Nap() {
  const timespec pause{0, 2'000'000};  // 2 ms: well inside the interval at which signals are polled
  ::nanosleep(&pause, nullptr);
}

/// The workers of one call, stopped and reaped whatever happens.
class Workers {
 public:
  ~Workers() {
    // Wait sets a reaped worker's pid to 0, so a number the system may have given to another
    // process is not signalled.
    for (const pid_t pid : fPids) {
      if (pid > 0) {
        ::kill(pid, SIGKILL);  // only the workers this call forked, still running
        ::waitpid(pid, nullptr, 0);
      }
    }
    for (int fd : fFds) ::close(fd);
  }

  bool Start(const std::string& path, const std::vector<run::ShardPiece>& pieces, bool reports, bool truthJson,
             std::string& error) {
    // No other thread classifies while the workers are forked: each starts with a classifier between events.
    std::lock_guard<std::mutex> lock(LibraryMutex());
    for (const run::ShardPiece& piece : pieces) {
      // A memory file, unlike a pipe, takes a whole part without anyone reading, so workers can
      // finish while the parent only polls.
      const int fd = ::memfd_create("eyet3-part", MFD_CLOEXEC);
      if (fd < 0) {
        error = std::string("cannot make a worker's result file: ") + std::strerror(errno);
        return false;
      }
      // Recorded before the fork, so the destructor closes it even when fork fails.
      fFds.push_back(fd);
      const pid_t pid = ::fork();
      // The child never returns from this call; otherwise it would fork workers of its own and
      // kill its siblings in ~Workers.
      if (pid == 0) RunWorker(path, piece, reports, truthJson, fd);
      if (pid < 0) {
        error = std::string("cannot start a worker process: ") + std::strerror(errno);
        return false;
      }
      fPids.push_back(pid);
      fStatus.push_back(-1);
    }
    return true;
  }

  /// Waits for every worker; false as soon as a signal handler raised (the destructor then stops the rest).
  bool Wait(SignalPoll& signals) {
    std::size_t running = fPids.size();
    while (running > 0) {
      for (std::size_t k = 0; k < fPids.size(); ++k) {
        if (fPids[k] <= 0) continue;
        int status = 0;
        // Does not block, so signals are still polled while workers run; 0 means this one has not
        // ended yet.
        const pid_t done = ::waitpid(fPids[k], &status, WNOHANG);
        if (done == fPids[k] || (done < 0 && errno != EINTR)) {
          // A worker ended by a signal, or one that can no longer be waited for, gets 255, which
          // Part treats as failed.
          fStatus[k] = done == fPids[k] && WIFEXITED(status) ? WEXITSTATUS(status) : 255;
          fPids[k] = 0;
          --running;
        }
      }
      if (signals.Poll()) return false;
      if (running > 0) Nap();
    }
    return true;
  }

  /// The part worker k handed back; false with `error` set when it failed.
  bool Part(std::size_t k, WorkerPart& part, std::string& error) const {
    std::string bytes;
    // The result file is read only after exit status 0. The message can therefore show status 0
    // when the bytes themselves could not be decoded.
    if (fStatus[k] != 0 || !ReadAll(fFds[k], bytes) || !DecodePart(bytes, part)) {
      error = "worker " + std::to_string(k) + " of classify_file failed (status " + std::to_string(fStatus[k]) + ")";
      return false;
    }
    return true;
  }

 private:
  std::vector<pid_t> fPids;
  std::vector<int> fFds;
  std::vector<int> fStatus;
};

}  // namespace

unsigned WorkerPieces(uint64_t size, unsigned jobs) {
  // With a minimum of M bytes, a file of 3.5 M and 8 jobs gives 3 pieces, while 1.9 M gives 1,
  // meaning no workers.
  const uint64_t fit = size / kMinWorkerBytes;
  if (fit < 2 || jobs < 2) return 1;
  return static_cast<unsigned>(std::min<uint64_t>(jobs, fit));
}

WorkerOutcome ClassifyInWorkers(const std::string& path, unsigned pieces, bool reports, bool truthJson,
                                SignalPoll& signals, WorkerRun& run, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return WorkerOutcome::kFailed;
  }
  std::vector<run::ShardPiece> cuts;
  for (unsigned k = 0; k < pieces; ++k) {
    // The cuts have to be in file order, because the join below adds up positions from one to the
    // next. Their number, not `pieces`, decides how many workers start.
    for (const run::ShardPiece& piece : run::ShardPieces({static_cast<uint64_t>(st.st_size)}, {k, pieces})) {
      cuts.push_back(piece);
    }
  }
  Workers workers;
  if (!workers.Start(path, cuts, reports, truthJson, error)) return WorkerOutcome::kFailed;
  if (!workers.Wait(signals)) return WorkerOutcome::kInterrupted;

  // Held back until every part is joined: after a fallback to one process the same events are
  // classified again and would be logged twice.
  std::vector<LibraryLine> lines;
  run.columns.keepTruthJson = truthJson;
  uint64_t indexBase = 0;
  uint64_t lineBase = 0;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    WorkerPart part;
    if (!workers.Part(k, part, error)) return WorkerOutcome::kFailed;
    // `run` may already hold earlier parts here, so the caller must not use it for this outcome.
    if (part.cutInsideEvent) return WorkerOutcome::kOneProcess;
    if (!part.openError.empty()) {
      error = part.openError;
      return WorkerOutcome::kFailed;
    }
    run.columns.Append(part.columns, indexBase);
    for (ReadError& damage : part.damaged) {
      damage.fIndex += indexBase;
      if (damage.fLine > 0) damage.fLine += lineBase;
      run.damaged.push_back(std::move(damage));
    }
    run.statistics += part.statistics;
    for (LibraryLine& line : part.logLines) lines.push_back(std::move(line));
    // Advanced by the positions used, not by the rows added, and only after this part's rows and
    // errors were shifted.
    indexBase += part.indices;
    lineBase += part.lines;
  }
  for (LibraryLine& line : lines) QueueLibraryLine(line.level, std::move(line.text));
  return WorkerOutcome::kDone;
}

}  // namespace eyet3::python
