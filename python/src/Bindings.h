#pragma once
/// @file Bindings.h
/// @brief The parts of the eyet3 module, each adding its classes and functions to it.

#include <mutex>

#include <pybind11/pybind11.h>

#include "T3/EyeEventClassifier.h"
#include "T3/T3Statistics.h"

namespace eyet3::python {

/// Guards the library's shared state (the classifier and its geometry cache) and every event while native code
/// works on it without the interpreter lock. Taken after the interpreter lock is released, or while it is held by
/// code that never waits for the interpreter lock inside.
std::mutex& LibraryMutex();

/// The process's one classifier, set up for Python on first use (no per-event report, no statistics at exit).
EyeEventClassifier& Classifier();

/// What the classifiers of classify_file's worker processes counted, for the statistics; under LibraryMutex.
T3Statistics& WorkerStatistics();

/// Classifies `event` (read only) under the library's mutex, held by the caller; with `reports` the per-event
/// report and the geometry of a new run are written, and logged at DEBUG level (LibraryLog.h).
void ClassifyLocked(EyeEventClassifier& classifier, TEyeEvent& event, bool reports);

void BindEvent(pybind11::module_& m);
void BindFiles(pybind11::module_& m);
void BindClassify(pybind11::module_& m);
void BindTables(pybind11::module_& m);
void BindSimulation(pybind11::module_& m);

}  // namespace eyet3::python
