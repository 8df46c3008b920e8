/// @file SignalPoll.cc
/// @brief The signal handlers asked for between events and inside long reads.

#include "SignalPoll.h"

namespace py = pybind11;

namespace eyet3::python {

bool SignalPoll::Poll() {
  if (fRaised) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now < fNext) return false;
  fNext = now + kInterval;
  py::gil_scoped_acquire acquire;
  if (PyErr_CheckSignals() != 0) fRaised = std::make_unique<py::error_already_set>();
  return fRaised != nullptr;
}

void SignalPoll::RaiseIfAny() {
  if (!fRaised) return;
  std::unique_ptr<py::error_already_set> raised = std::move(fRaised);
  raised->restore();
  throw py::error_already_set();
}

void CheckSignals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

}  // namespace eyet3::python
