/// @file TableBindings.cc
/// @brief The columns of eyet3.classify_file: every event of a file classified without the interpreter lock, its
/// --csv and --pixels-csv rows gathered column by column for the Python part to make the DataFrames from.

#include <sys/stat.h>

#include <cstdint>
#include <stdexcept>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Arguments.h"
#include "Bindings.h"
#include "FileColumns.h"
#include "LibraryLog.h"
#include "ReaderErrors.h"
#include "Run/ResultRows.h"
#include "Run/ResultTables.h"
#include "SignalPoll.h"
#include "WorkerClassification.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

using run::PixelRow;

template <class T>
py::array_t<T> Column(const std::vector<T>& values) {
  return CopyToArray(values.data(), values.size());
}

py::array_t<bool> Mask(const std::vector<uint8_t>& values) {
  py::array_t<bool> out(static_cast<py::ssize_t>(values.size()));
  bool* data = out.mutable_data();
  for (std::size_t i = 0; i < values.size(); ++i) data[i] = values[i] != 0;
  return out;
}

/// A list of n references to the same text object.
py::list Repeated(const py::str& text, std::size_t n) {
  // A list made with a size starts with empty slots, so each must be filled before Python sees it.
  py::list out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = text;
  return out;
}

// Picks one member out of every row through a pointer to member; the NumPy type follows from the
// member's own type. The decay is needed because the expression is a reference. It is never
// evaluated there, so an empty row vector is fine.
template <class Field>
py::array PixelColumn(const std::vector<PixelRow>& rows, Field field) {
  using T = std::decay_t<decltype(rows[0].*field)>;
  py::array_t<T> out(static_cast<py::ssize_t>(rows.size()));
  T* data = out.mutable_data();
  for (std::size_t i = 0; i < rows.size(); ++i) data[i] = rows[i].*field;
  return std::move(out);
}

/// Classifies every event of a file; returns (event columns, pixel columns, damaged events, truths) for
/// the Python part to make the tables from. The nullable columns come as (values, mask) pairs; truths is each
/// event's truth text ('' for none) with `truthJson`, else None.
/// Every event of the file classified in this process, as one reader reads it.
void ClassifyHere(std::unique_ptr<EventReader> reader, bool raise, bool reports, SignalPoll& signals,
                  FileColumns& columns, std::vector<ReadError>& damaged) {
  reader->SetErrorHandler([&damaged](const ReadError& error) { damaged.push_back(error); });
  // Asked between events and inside long stretches of damage.
  reader->SetInterruptCheck([&signals] { return signals.Poll(); });
  EyeEventClassifier& classifier = Classifier();
  py::gil_scoped_release release;
  TEyeEvent event;  // one event for the whole file: the reader reuses its storage
  while ((!raise || damaged.empty()) && reader->Next(event)) {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    ClassifyLocked(classifier, event, reports);
    columns.Add(reader->Index(), event, classifier);
  }
}

/// The pieces worth a worker each: a regular, uncompressed file large enough; else 1.
unsigned PiecesOf(const EventReader& reader, const std::string& path, unsigned jobs) {
  struct stat st {};
  if (jobs < 2 || path == "-" || reader.Compression() != EventCompression::kNone || ::stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return 1;
  }
  return WorkerPieces(static_cast<uint64_t>(st.st_size), jobs);
}

/// Classifies the file's pieces in forked workers when it has more than one; false when the file is still to be
/// classified here (`reader` then open again where the workers fell back to one process).
bool ClassifiedInWorkers(const std::string& path, unsigned pieces, bool reports, bool truthJson, SignalPoll& signals,
                         std::unique_ptr<EventReader>& reader, FileColumns& columns, std::vector<ReadError>& damaged) {
  if (pieces < 2) return false;
  reader.reset();
  WorkerRun run;
  std::string error;
  WorkerOutcome outcome = WorkerOutcome::kDone;
  {
    py::gil_scoped_release release;
    outcome = ClassifyInWorkers(path, pieces, reports, truthJson, signals, run, error);
  }
  if (outcome == WorkerOutcome::kFailed) throw std::runtime_error(error);
  if (outcome == WorkerOutcome::kDone) {
    columns = std::move(run.columns);
    damaged = std::move(run.damaged);
    std::lock_guard<std::mutex> lock(LibraryMutex());
    WorkerStatistics() += run.statistics;
    return true;
  }
  if (outcome == WorkerOutcome::kOneProcess) reader = OpenReader(path);
  return false;  // interrupted (raised by the caller, with no reader left) or to be read here
}

/// The events table's columns, by their names.
py::dict EventColumns(const FileColumns& columns, const py::str& file) {
  const std::size_t n = columns.index.size();
  py::dict events;
  events["file"] = Repeated(file, n);
  events["index"] = Column(columns.index);
  events["event"] = Column(columns.event);
  events["eye"] = Column(columns.eye);
  events["class"] = Column(columns.eventClass);
  py::list names(n);
  for (std::size_t i = 0; i < n; ++i) names[i] = py::str(columns.className[i]);  // few distinct, all static
  events["class_name"] = names;
  const py::array_t<bool> mask = Mask(columns.stopped);
  events["selected"] = py::make_tuple(Column(columns.selected), mask);
  events["triggered"] = py::make_tuple(Column(columns.triggered), mask);
  events["sdp_theta"] = Column(columns.sdpTheta);
  events["sdp_phi"] = Column(columns.sdpPhi);
  events["sdp_phi_ground"] = Column(columns.sdpPhiGround);
  events["azimuth_at_ground"] = Column(columns.azimuthAtGround);
  events["time_at_ground"] = py::make_tuple(Column(columns.timeAtGround), mask);
  events["total_signal"] = Column(columns.totalSignal);
  events["azimuth0"] = Column(columns.azimuth0);
  events["azimuth_slope"] = Column(columns.azimuthSlope);
  events["time0"] = Column(columns.time0);
  events["time_slope"] = Column(columns.timeSlope);
  std::vector<py::str> kinds(columns.truthTexts.begin(), columns.truthTexts.end());
  py::list truth(n);
  for (std::size_t i = 0; i < n; ++i) truth[i] = kinds[columns.truth[i]];
  events["truth"] = truth;
  return events;
}

/// The pixels table's columns, by their names.
py::dict PixelColumns(const FileColumns& columns, const py::str& file) {
  const std::vector<PixelRow>& rows = columns.pixels;
  py::dict pixels;
  pixels["file"] = Repeated(file, rows.size());
  pixels["index"] = Column(columns.pixelIndex);
  pixels["event"] = Column(columns.pixelEvent);
  pixels["i"] = PixelColumn(rows, &PixelRow::i);
  pixels["mirror"] = PixelColumn(rows, &PixelRow::mirror);
  pixels["col"] = PixelColumn(rows, &PixelRow::col);
  pixels["row"] = PixelColumn(rows, &PixelRow::row);
  pixels["pixel"] = PixelColumn(rows, &PixelRow::pixel);
  pixels["t1"] = PixelColumn(rows, &PixelRow::t1);
  pixels["tpulse"] = PixelColumn(rows, &PixelRow::tpulse);
  pixels["azimuth"] = PixelColumn(rows, &PixelRow::azimuth);
  pixels["elevation"] = PixelColumn(rows, &PixelRow::elevation);
  pixels["integral"] = PixelColumn(rows, &PixelRow::integral);
  pixels["peak"] = PixelColumn(rows, &PixelRow::peak);
  pixels["sign_ov_sigm"] = PixelColumn(rows, &PixelRow::sign_ov_sigm);
  return pixels;
}

py::tuple ClassifyFileColumns(const std::string& path, bool raise, bool truthJson, unsigned jobs) {
  std::unique_ptr<EventReader> reader = OpenReader(path);
  std::vector<ReadError> damaged;
  FileColumns columns;
  columns.keepTruthJson = truthJson;
  Classifier();  // made (and its start logged) before any worker is forked
  const bool reports = ReportsWanted();
  EmitLibraryLines();
  SignalPoll signals;
  const unsigned pieces = PiecesOf(*reader, path, jobs);
  const bool done = ClassifiedInWorkers(path, pieces, reports, truthJson, signals, reader, columns, damaged);
  if (!done && reader) ClassifyHere(std::move(reader), raise, reports, signals, columns, damaged);
  EmitLibraryLines();
  signals.RaiseIfAny();
  if (raise && !damaged.empty()) RaiseEventError(damaged.front());

  const py::str file(path);
  py::dict events = EventColumns(columns, file);
  py::dict pixels = PixelColumns(columns, file);
  py::list problems;
  for (const ReadError& error : damaged) problems.append(MakeEventProblem(error, true));
  py::object truthTexts = py::none();
  if (truthJson) truthTexts = py::cast(columns.truthJson);
  return py::make_tuple(events, pixels, problems, truthTexts);
}

}  // namespace

void BindTables(py::module_& m) {
  // The tables' column names from their one home, for the Python part's table types.
  m.attr("_event_table_header") = run::kEventTableHeader;
  m.attr("_pixel_table_header") = run::kPixelTableHeader;
  m.def("_classify_file_columns", &ClassifyFileColumns, py::arg("path"), py::arg("raise_errors"),
        py::arg("truth_json") = false, py::arg("jobs") = 1);
}

}  // namespace eyet3::python
