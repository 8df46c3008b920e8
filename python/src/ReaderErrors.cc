/*
 * Turns the reader's failures into Python exceptions and warnings. A failed open is diagnosed
 * afterwards from the file system, with the reader's own text as the last resort. Damaged events
 * become instances of the package's own classes, which are raised, issued as warnings or handed
 * back to the caller. Everything here needs the interpreter lock, which is let go only while a
 * file is being opened.
 */
#include "ReaderErrors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace py = pybind11;

namespace eyet3::python {

namespace {

[[noreturn]] void RaiseOSError(const char* type, int code, const std::string& path) {
  py::object error = py::module_::import("builtins").attr(type)(code, std::strerror(code), path);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

}  // namespace

std::unique_ptr<EventReader> OpenReader(const std::string& path) {
  std::string error;
  std::unique_ptr<EventReader> reader;
  {
    py::gil_scoped_release release;
    reader = EventReader::Open(path, error);
  }
  if (reader) return reader;
  if (path != "-") {
    // The error_code overloads do not throw; a check that itself fails falls through to the next
    // one.
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) RaiseOSError("FileNotFoundError", ENOENT, path);
    // Tested before access, which a readable directory would pass.
    if (std::filesystem::is_directory(path, ignored)) RaiseOSError("IsADirectoryError", EISDIR, path);
    if (::access(path.c_str(), R_OK) != 0) RaiseOSError("PermissionError", EACCES, path);
  }
  // The path is put in front only when the reader's text does not already contain it.
  throw py::value_error(error.find(path) == std::string::npos ? path + ": " + error : error);
}

void RefuseDirectory(const std::string& path) {
  std::error_code ignored;
  if (path != "-" && std::filesystem::is_directory(path, ignored)) RaiseOSError("IsADirectoryError", EISDIR, path);
}

py::object MakeEventProblem(const ReadError& damaged, bool warning) {
  py::object type = py::module_::import("eyet3._errors").attr(warning ? "EventWarning" : "EventError");
  return type(damaged.ToString(), damaged.fFile, damaged.fIndex,
              damaged.fLine ? py::object(py::int_(damaged.fLine)) : py::none(), damaged.fOffset,
              damaged.fField.empty() ? py::object(py::none()) : py::object(py::str(damaged.fField)), damaged.fMessage);
}

void RaiseEventError(const ReadError& damaged) {
  py::object error = MakeEventProblem(damaged, false);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

void WarnSkipped(const ReadError& damaged) {
  py::module_::import("warnings").attr("warn")(MakeEventProblem(damaged, true), py::arg("stacklevel") = 1);
}

}  // namespace eyet3::python
