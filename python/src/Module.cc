/// @file Module.cc
/// @brief The native part of the eyet3 package: events, files, the classifier, the simulator, the geometry.

#include "Bindings.h"

#include "LibraryLog.h"

namespace eyet3::python {

std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

EyeEventClassifier& Classifier() {
  static EyeEventClassifier& classifier = []() -> EyeEventClassifier& {
    EyeEventClassifier& c = EyeEventClassifier::GetInstance();
    c.SetPrintLevel(0);
    // The statistics go to logging from the package's exit handler, while the interpreter still runs.
    c.SetExitStatistics(nullptr);
    return c;
  }();
  return classifier;
}

T3Statistics& WorkerStatistics() {
  static T3Statistics statistics;
  return statistics;
}

void ClassifyLocked(EyeEventClassifier& classifier, TEyeEvent& event, bool reports) {
  // The tool's default detail when the reports are logged; none (no formatting at all) otherwise.
  classifier.SetPrintLevel(reports ? 2 : 0);
  ClassificationLines lines;
  classifier.DoClassification(&event);
}

}  // namespace eyet3::python

PYBIND11_MODULE(_eyet3, m) {
  m.doc() = "Native part of the eyet3 package; use the eyet3 package itself.";
  // Each docstring starts with the call as Python users write it, instead of the C++ types' signature.
  pybind11::options options;
  options.disable_function_signatures();
  eyet3::python::InstallLibraryLog();
  eyet3::python::BindEvent(m);
  eyet3::python::BindFiles(m);
  eyet3::python::BindClassify(m);
  eyet3::python::BindTables(m);
  eyet3::python::BindSimulation(m);
}
