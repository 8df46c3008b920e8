/// @file LibraryLog.cc
/// @brief The logger's streams replaced by line queues, and the queue handed to Python's logging.

#include "LibraryLog.h"

#include <atomic>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "Kestrel/ErrorLogger.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

std::mutex& QueueMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<LibraryLine>& Queue() {
  static std::vector<LibraryLine> lines;
  return lines;
}

// Changed only with the queue's mutex held, but read without it, so EmitLibraryLines can return
// early without locking or touching Python.
std::atomic<bool> gPending{false};
std::atomic<LogLevel> gInfoLevel{LogLevel::kInfo};

/// Collects what is written into lines and queues each whole one; empty lines are dropped.
class LineQueueBuf : public std::streambuf {
 public:
  /// `level` null: the information level of the moment (gInfoLevel).
  explicit LineQueueBuf(const LogLevel* level) : fLevel(level) {}

 protected:
  // No put area is ever set, so single characters arrive here and go through xsputn to share its
  // lock and line assembly. For eof nothing is written and success is reported.
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    xsputn(&c, 1);
    return ch;
  }

  // Text after the last line break stays in fLine for the next call: "a\n\nb" queues "a", drops
  // the empty line and keeps "b". fMutex is held while QueueLibraryLine takes the queue's mutex,
  // so code holding that one must not write to these streams.
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(fMutex);
    for (std::streamsize i = 0; i < n; ++i) {
      if (text[i] != '\n') {
        fLine.push_back(text[i]);
        continue;
      }
      if (!fLine.empty()) QueueLibraryLine(fLevel ? *fLevel : gInfoLevel.load(), std::move(fLine));
      // A moved-from string has an unspecified value, so it is emptied explicitly.
      fLine.clear();
    }
    return n;
  }

 private:
  const LogLevel* fLevel;
  std::mutex fMutex;
  std::string fLine;
};

}  // namespace

void QueueLibraryLine(LogLevel level, std::string text) {
  std::lock_guard<std::mutex> lock(QueueMutex());
  Queue().push_back({level, std::move(text)});
  gPending.store(true, std::memory_order_release);
}

void InstallLibraryLog() {
  // Static because the buffers keep these addresses and read the level for every line.
  static const LogLevel warning = LogLevel::kWarning;
  static const LogLevel error = LogLevel::kError;
  // Never destroyed: the classifier may still write to them while the process ends.
  static auto* info = new std::ostream(new LineQueueBuf(nullptr));
  static auto* warnings = new std::ostream(new LineQueueBuf(&warning));
  static auto* errors = new std::ostream(new LineQueueBuf(&error));
  Kestrel::ErrorLogger& logger = Kestrel::ErrorLogger::Instance();
  logger.SetStream(Kestrel::ErrorLogger::eInfo, *info);
  logger.SetStream(Kestrel::ErrorLogger::eWarning, *warnings);
  logger.SetStream(Kestrel::ErrorLogger::eError, *errors);
}

std::vector<LibraryLine> TakeLibraryLines() {
  std::vector<LibraryLine> lines;
  std::lock_guard<std::mutex> lock(QueueMutex());
  lines.swap(Queue());
  // Cleared under the mutex, so a line queued later sets it again and is not missed.
  gPending.store(false, std::memory_order_relaxed);
  return lines;
}

void EmitLibraryLines() {
  if (!gPending.load(std::memory_order_acquire)) return;
  // Taken out first, so the queue's mutex is not held while Python handlers run.
  const std::vector<LibraryLine> lines = TakeLibraryLines();
  const py::object log = py::module_::import("logging").attr("getLogger")("eyet3").attr("log");
  for (const LibraryLine& line : lines) log(static_cast<int>(line.level), line.text);
}

bool ReportsWanted() {
  const py::object logger = py::module_::import("logging").attr("getLogger")("eyet3");
  return logger.attr("isEnabledFor")(static_cast<int>(LogLevel::kDebug)).cast<bool>();
}

ClassificationLines::ClassificationLines() { gInfoLevel.store(LogLevel::kDebug); }
// Sets kInfo rather than a saved level, so two of these objects must not overlap.
ClassificationLines::~ClassificationLines() { gInfoLevel.store(LogLevel::kInfo); }

}  // namespace eyet3::python
