#pragma once
/// @file LibraryLog.h
/// @brief The library's lines (the classifier's banner, the geometry of a run, per-event reports, warnings and
/// errors of the process's logger) taken from the logger's streams and handed to Python's logging, logger "eyet3".
///
/// Lines written while native code runs without the interpreter lock wait in a queue; EmitLibraryLines hands
/// them on once the lock is held again. Nothing reaches the process's standard output or error.

#include <string>
#include <vector>

namespace eyet3::python {

/// Python's logging levels, as the lines are logged.
enum class LogLevel { kDebug = 10, kInfo = 20, kWarning = 30, kError = 40 };

/// One line of the library, as queued.
struct LibraryLine {
  LogLevel level;
  std::string text;
};

/// Puts the module's streams in place of the logger's standard output and error; once, at import.
void InstallLibraryLog();

/// Queues one line (any thread, any lock).
void QueueLibraryLine(LogLevel level, std::string text);

/// Takes every queued line out of the queue (a worker process hands them to its parent); any thread.
std::vector<LibraryLine> TakeLibraryLines();

/// Hands every queued line to logging.getLogger("eyet3"), in order; with the interpreter lock held.
void EmitLibraryLines();

/// Whether logging.getLogger("eyet3") takes DEBUG records; with the interpreter lock held.
bool ReportsWanted();

/// While it lives, the logger's information lines are those of a classification (the geometry of a new run, the
/// per-event report), logged at DEBUG level; created and destroyed under the library's mutex.
class ClassificationLines {
 public:
  ClassificationLines();
  ~ClassificationLines();
  ClassificationLines(const ClassificationLines&) = delete;
  ClassificationLines& operator=(const ClassificationLines&) = delete;
};

}  // namespace eyet3::python
