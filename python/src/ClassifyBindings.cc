/// @file ClassifyBindings.cc
/// @brief eyet3.classify and its Result, and the classifier's statistics.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Arguments.h"
#include "Bindings.h"
#include "T3/EyeEventClassifier.h"
#include "LibraryLog.h"
#include "Run/ResultRows.h"
#include "T3/T3Statistics.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

using run::EventRow;
using run::PixelRow;

/// What eyet3.classify returns: the --csv row of the event and its selected pixels.
struct Result {
  // Filled by run::MakeEventRow; its stopped flag decides whether counts and geometry reach Python
  // as numbers or as None.
  EventRow row;
  // The truth kind copied out of the event, so later changes to the event do not reach a result
  // already returned.
  std::string truth;
  std::vector<PixelRow> pixels;
};

// Tests stopped and not the value, so a real count of 0 comes back as 0 and None stands for a
// stopped event alone.
py::object Counted(const Result& r, int32_t value) {
  if (r.row.stopped) return py::none();
  return py::int_(value);
}

// Widening float to double is exact, so Python shows the single-precision value itself: a stored
// 0.1f reads as 0.10000000149011612.
py::object Measured(const Result& r, float value) {
  if (r.row.stopped) return py::none();
  return py::float_(static_cast<double>(value));
}

// Builds a new array at each call, so writing into it changes neither the Result nor an array read
// earlier; with no selected pixels its length is 0. A field added to PixelRow needs a line in the
// loop here and a name in PYBIND11_NUMPY_DTYPE; without the line it would read as 0.
py::array PixelArray(const Result& r) {
  py::array_t<PixelRow> out(static_cast<py::ssize_t>(r.pixels.size()));
  // Field by field into zeroed memory, so that the padding between fields is 0 too and equal rows are equal bytes.
  PixelRow* data = out.mutable_data();
  // Has to come before the loop, as it would wipe the copied fields. The cast to void* marks the
  // raw write over a struct as intended.
  std::memset(static_cast<void*>(data), 0, r.pixels.size() * sizeof(PixelRow));
  for (std::size_t k = 0; k < r.pixels.size(); ++k) {
    const PixelRow& from = r.pixels[k];
    PixelRow& to = data[k];
    to.i = from.i;
    to.mirror = from.mirror;
    to.col = from.col;
    to.row = from.row;
    to.pixel = from.pixel;
    to.t1 = from.t1;
    to.tpulse = from.tpulse;
    to.azimuth = from.azimuth;
    to.elevation = from.elevation;
    to.integral = from.integral;
    to.peak = from.peak;
    to.sign_ov_sigm = from.sign_ov_sigm;
  }
  // The return type is the base class py::array, so the move hands over the one reference instead
  // of counting a second.
  return std::move(out);
}

/// The --csv columns after file and index, in their order, with the values of one result.
py::dict ResultDict(const Result& r) {
  // Python dicts keep insertion order, so the order of these assignments is the column order the
  // caller sees. A stopped event has the same keys: event, eye, class, class_name and truth are
  // filled, the rest are None.
  py::dict d;
  d["event"] = r.row.event;
  d["eye"] = r.row.eye;
  d["class"] = r.row.eventClass;
  d["class_name"] = r.row.className;
  d["selected"] = Counted(r, r.row.selected);
  d["triggered"] = Counted(r, r.row.triggered);
  d["sdp_theta"] = Measured(r, r.row.sdpTheta);
  d["sdp_phi"] = Measured(r, r.row.sdpPhi);
  d["sdp_phi_ground"] = Measured(r, r.row.sdpPhiGround);
  d["azimuth_at_ground"] = Measured(r, r.row.azimuthAtGround);
  // The time is held in whole nanoseconds, hence the integer helper among the floating-point ones.
  d["time_at_ground"] = Counted(r, r.row.timeAtGround);
  d["total_signal"] = Measured(r, r.row.totalSignal);
  d["azimuth0"] = Measured(r, r.row.azimuth0);
  d["azimuth_slope"] = Measured(r, r.row.azimuthSlope);
  d["time0"] = Measured(r, r.row.time0);
  d["time_slope"] = Measured(r, r.row.timeSlope);
  d["truth"] = r.truth;
  return d;
}

// Copies what Python may ask for out of the shared classifier into a Result of its own, so a later
// classification cannot change it. The unique_ptr passes ownership to Python.
std::unique_ptr<Result> Classify(const TEyeEvent& event) {
  auto result = std::make_unique<Result>();
  EyeEventClassifier& classifier = Classifier();
  const bool reports = ReportsWanted();
  {
    // The interpreter lock goes first and the mutex is taken second; at the end of the block they
    // unwind in reverse, mutex first. A thread waiting to get the interpreter lock back therefore
    // never holds the mutex here. With the two lines swapped it would, and could deadlock with
    // Statistics, which waits for the mutex while holding the interpreter lock.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(LibraryMutex());
    // The classifier reads the event only; it takes a pointer to change nothing.
    ClassifyLocked(classifier, const_cast<TEyeEvent&>(event), reports);
    // Row and pixels are read under the same hold of the mutex as the classification, since
    // another thread's event could otherwise replace the classifier's results in between.
    result->row = run::MakeEventRow(event, classifier);
    result->truth = event.GetTruthKind();
    run::AppendPixelRows(classifier, result->pixels);
  }
  // Called after the block, when the interpreter lock is held again and the mutex is free.
  EmitLibraryLines();
  return result;
}

// Takes the mutex with the interpreter lock held, so nothing inside the block may call into
// Python. The numbers are copied there and the dicts built afterwards.
py::dict Statistics() {
  T3Statistics stats;
  {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    stats = Classifier().GetStatistics();
    // Adds to the local copy, so the classifier's own counters stay as they are and repeated calls
    // do not count the workers twice.
    stats += WorkerStatistics();
  }
  py::dict counts;
  // One index serves both arrays: fCounts[row] belongs to the label at the same place in
  // kT3ReportedClasses.
  for (std::size_t row = 0; row < kT3ReportedClasses.size(); ++row) {
    counts[py::str(kT3ReportedClasses[row].fLabel)] = stats.fCounts[row];
  }
  py::dict out;
  out["counts"] = counts;
  out["total"] = stats.GetTotal();
  out["timed"] = stats.fNTimed;
  out["real_seconds"] = stats.fRealSeconds;
  out["cpu_seconds"] = stats.fCpuSeconds;
  return out;
}

/// The statistics table as the classifier prints it; empty before the first classification.
std::string StatisticsTable() {
  T3Statistics stats;
  {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    stats = Classifier().GetStatistics();
    stats += WorkerStatistics();
  }
  if (stats.GetTotal() == 0) return {};
  char* text = nullptr;
  std::size_t size = 0;
  // The C printing function needs a FILE*, so it writes into a stream that grows its own heap
  // buffer.
  FILE* memory = open_memstream(&text, &size);
  if (!memory) throw std::bad_alloc();
  PrintT3Statistics(memory, stats);
  // text and size are settled only once the stream is flushed or closed, so this must precede the
  // copy into the string.
  std::fclose(memory);
  std::string table(text, size);
  // Closing the stream does not release its buffer; the caller owns it and frees it with free.
  std::free(text);
  return table;
}

/// eyet3.Result: one event's row of the events table as properties, and its selected pixels as an array.
void BindResult(py::module_& m) {
  // Registers the struct's layout with numpy, with the field names as column names. It must run
  // before PixelArray makes its first array.
  PYBIND11_NUMPY_DTYPE(run::PixelRow, i, mirror, col, row, pixel, t1, tpulse, azimuth, elevation, integral, peak,
                       sign_ov_sigm);
  // No constructor is bound, so Python code obtains a Result from classify and cannot build one
  // itself.
  py::class_<Result>(m, "Result", R"doc(
The classification of one event: the values of its `t3 classify --csv` row, and its selected pixels.

Counts and geometry are None for an event the classifier stopped for a missing input (no pixel
list, traces or trigger data), as the table leaves them empty. Angles in radians (sdp_*,
azimuth_at_ground), the lines' intercepts and slopes in degrees and nanoseconds; single-precision
values keep their exact value.
)doc")
      .def_property_readonly(
          "event_no", [](const Result& r) { return r.row.event; }, "Event number.")
      .def_property_readonly(
          "eye", [](const Result& r) { return r.row.eye; }, "Eye number of the header.")
      .def_property_readonly(
          "event_class", [](const Result& r) { return r.row.eventClass; }, "Class code.")
      .def_property_readonly(
          "class_name", [](const Result& r) { return std::string(r.row.className); }, "Readable name of the class.")
      .def_property_readonly(
          "missing_input", [](const Result& r) { return r.row.stopped; },
          "Whether the classifier stopped for a missing input.")
      .def_property_readonly(
          "selected", [](const Result& r) { return Counted(r, r.row.selected); }, "Number of selected pixels.")
      .def_property_readonly(
          "triggered", [](const Result& r) { return Counted(r, r.row.triggered); },
          "Number of distinct triggered pixels.")
      .def_property_readonly(
          "sdp_theta", [](const Result& r) { return Measured(r, r.row.sdpTheta); },
          "Polar angle of the shower-detector plane's normal, radians.")
      .def_property_readonly(
          "sdp_phi", [](const Result& r) { return Measured(r, r.row.sdpPhi); },
          "Azimuth of the plane's normal, radians.")
      .def_property_readonly(
          "sdp_phi_ground", [](const Result& r) { return Measured(r, r.row.sdpPhiGround); },
          "Azimuth of the line where the plane meets the ground, radians.")
      .def_property_readonly(
          "azimuth_at_ground", [](const Result& r) { return Measured(r, r.row.azimuthAtGround); },
          "Azimuth of the track at elevation 0, radians.")
      .def_property_readonly(
          "time_at_ground", [](const Result& r) { return Counted(r, r.row.timeAtGround); },
          "Time of the track at elevation 0, nanoseconds.")
      .def_property_readonly(
          "total_signal", [](const Result& r) { return Measured(r, r.row.totalSignal); },
          "Sum of the selected pixels' pulse integrals.")
      .def_property_readonly(
          "azimuth0", [](const Result& r) { return Measured(r, r.row.azimuth0); },
          "Track line: azimuth at elevation 0, degrees.")
      .def_property_readonly(
          "azimuth_slope", [](const Result& r) { return Measured(r, r.row.azimuthSlope); },
          "Track line: degrees of azimuth per degree of elevation.")
      .def_property_readonly(
          "time0", [](const Result& r) { return Measured(r, r.row.time0); }, "Time line: intercept, nanoseconds.")
      .def_property_readonly(
          "time_slope", [](const Result& r) { return Measured(r, r.row.timeSlope); },
          "Time line: nanoseconds per degree.")
      .def_property_readonly(
          "truth", [](const Result& r) { return r.truth; }, "The event's truth kind, '' when it has none.")
      .def_property_readonly("pixels", &PixelArray,
                             "The selected pixels in list order: a numpy structured array with the\n"
                             "--pixels-csv columns i, mirror, col, row, pixel, t1, tpulse (int32), azimuth,\n"
                             "elevation, integral (float32), peak (float64), sign_ov_sigm (float32).")
      .def("as_dict", &ResultDict, "as_dict()\n\nThe --csv row's columns after file and index, by name.")
      .def("__repr__", [](const Result& r) {
        // Gives, for code 3 and 12 selected pixels, "class=3 (name) selected=12"; a stopped event
        // shows selected=None.
        return "<eyet3.Result class=" + std::to_string(r.row.eventClass) + " (" + r.row.className +
               ") selected=" + (r.row.stopped ? std::string("None") : std::to_string(r.row.selected)) + ">";
      });
}

}  // namespace

// Result is registered before classify, so that the signature pybind11 writes into the docstring
// can show the Python type name.
void BindClassify(py::module_& m) {
  BindResult(m);
  m.def("classify", &Classify, py::arg("event"), R"doc(classify(event)

Classifies one event with the process's classifier and returns its Result.

Any event the Event class can hold is classified; one without a pixel list, traces or trigger
data comes back with its class and result.missing_input set.
)doc");
  m.def("statistics", &Statistics, R"doc(statistics()

The classifier's statistics since the process started, as its table shows them:
{"counts": {label: events}, "total", "timed", "real_seconds", "cpu_seconds"}.
)doc");
  m.def("_statistics_table", &StatisticsTable);
}

}  // namespace eyet3::python
