#pragma once
/// @file ReaderErrors.h
/// @brief Opening event files from Python: failures as the matching Python exceptions, damaged events as EventError.

#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "EventIO/EventReader.h"

namespace eyet3::python {

/// Opens an event file; raises FileNotFoundError, IsADirectoryError, PermissionError (an OSError) when it cannot
/// be opened, ValueError when it is not an event file. Called with the interpreter lock held.
std::unique_ptr<EventReader> OpenReader(const std::string& path);

/// Raises IsADirectoryError when `path` names a directory (a file cannot be written there).
void RefuseDirectory(const std::string& path);

/// The EventError (or EventWarning, `warning` true) instance for a damaged event.
pybind11::object MakeEventProblem(const ReadError& damaged, bool warning);

/// Raises eyet3.EventError for a damaged event.
[[noreturn]] void RaiseEventError(const ReadError& damaged);

/// Issues warnings.warn(eyet3.EventWarning(...)) for a damaged event that was skipped.
void WarnSkipped(const ReadError& damaged);

}  // namespace eyet3::python
