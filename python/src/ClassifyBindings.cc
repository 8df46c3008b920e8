/// @file ClassifyBindings.cc
/// @brief eyet3.classify, the columns of eyet3.classify_file, and the classifier's statistics.

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "ArrayInput.h"
#include "Bindings.h"
#include "EyeEventClassifier.h"
#include "ReaderErrors.h"
#include "ResultRows.h"
#include "ResultTables.h"
#include "T3Statistics.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

using tool::EventRow;
using tool::PixelRow;

/// The classifier, set up once for the process: no per-event report.
EyeEventClassifier& Classifier() {
  static EyeEventClassifier& classifier = []() -> EyeEventClassifier& {
    EyeEventClassifier& c = EyeEventClassifier::GetInstance();
    c.SetPrintLevel(0);
    return c;
  }();
  return classifier;
}

/// What eyet3.classify returns: the --csv row of the event and its selected pixels.
struct Result {
  EventRow row;
  std::string truth;
  std::vector<PixelRow> pixels;
};

py::object Counted(const Result& r, int32_t value) {
  if (r.row.stopped) return py::none();
  return py::int_(value);
}

py::object Measured(const Result& r, float value) {
  if (r.row.stopped) return py::none();
  return py::float_(static_cast<double>(value));
}

py::array PixelArray(const Result& r) {
  py::array_t<PixelRow> out(static_cast<py::ssize_t>(r.pixels.size()));
  // Field by field into zeroed memory, so that the padding between fields is 0 too and equal rows are equal bytes.
  PixelRow* data = out.mutable_data();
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
  return std::move(out);
}

/// The --csv columns after file and index, in their order, with the values of one result.
py::dict ResultDict(const Result& r) {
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
  d["time_at_ground"] = Counted(r, r.row.timeAtGround);
  d["total_signal"] = Measured(r, r.row.totalSignal);
  d["azimuth0"] = Measured(r, r.row.azimuth0);
  d["azimuth_slope"] = Measured(r, r.row.azimuthSlope);
  d["time0"] = Measured(r, r.row.time0);
  d["time_slope"] = Measured(r, r.row.timeSlope);
  d["truth"] = r.truth;
  return d;
}

std::unique_ptr<Result> Classify(const TEyeEvent& event) {
  auto result = std::make_unique<Result>();
  EyeEventClassifier& classifier = Classifier();
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(LibraryMutex());
    // The classifier reads the event only; it takes a pointer to change nothing.
    classifier.DoClassification(const_cast<TEyeEvent*>(&event));
    result->row = tool::MakeEventRow(event, classifier);
    result->truth = event.GetTruthKind();
    tool::AppendPixelRows(classifier, result->pixels);
  }
  return result;
}

/// The columns of both tables of one file, filled event by event without the interpreter lock.
struct FileColumns {
  std::vector<uint64_t> index;
  std::vector<int32_t> event;
  std::vector<uint32_t> eye;
  std::vector<int32_t> eventClass;
  std::vector<const char*> className;
  std::vector<bool> stopped;
  std::vector<int32_t> selected, triggered, timeAtGround;
  std::vector<float> sdpTheta, sdpPhi, sdpPhiGround, azimuthAtGround, totalSignal, azimuth0, azimuthSlope, time0,
      timeSlope;
  std::vector<std::size_t> truth;  // index into truthTexts
  std::vector<std::string> truthTexts;

  std::vector<uint64_t> pixelIndex;
  std::vector<int32_t> pixelEvent;
  std::vector<PixelRow> pixels;

  void Add(uint64_t at, const TEyeEvent& source, const EyeEventClassifier& classifier) {
    const EventRow row = tool::MakeEventRow(source, classifier);
    const float none = row.stopped ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
    auto measured = [&](float value) { return row.stopped ? none : value; };
    index.push_back(at);
    event.push_back(row.event);
    eye.push_back(row.eye);
    eventClass.push_back(row.eventClass);
    className.push_back(row.className);
    stopped.push_back(row.stopped);
    selected.push_back(row.selected);
    triggered.push_back(row.triggered);
    timeAtGround.push_back(row.timeAtGround);
    sdpTheta.push_back(measured(row.sdpTheta));
    sdpPhi.push_back(measured(row.sdpPhi));
    sdpPhiGround.push_back(measured(row.sdpPhiGround));
    azimuthAtGround.push_back(measured(row.azimuthAtGround));
    totalSignal.push_back(measured(row.totalSignal));
    azimuth0.push_back(measured(row.azimuth0));
    azimuthSlope.push_back(measured(row.azimuthSlope));
    time0.push_back(measured(row.time0));
    timeSlope.push_back(measured(row.timeSlope));
    truth.push_back(TruthId(source.GetTruthKind()));
    const std::size_t before = pixels.size();
    tool::AppendPixelRows(classifier, pixels);
    pixelIndex.resize(pixels.size(), at);
    pixelEvent.resize(pixels.size(), row.event);
    (void)before;
  }

  std::size_t TruthId(const std::string& kind) {
    for (std::size_t i = 0; i < truthTexts.size(); ++i) {
      if (truthTexts[i] == kind) return i;
    }
    truthTexts.push_back(kind);
    return truthTexts.size() - 1;
  }
};

template <class T>
py::array_t<T> Column(const std::vector<T>& values) {
  return CopyToArray(values.data(), values.size());
}

py::array_t<bool> Mask(const std::vector<bool>& values) {
  py::array_t<bool> out(static_cast<py::ssize_t>(values.size()));
  bool* data = out.mutable_data();
  for (std::size_t i = 0; i < values.size(); ++i) data[i] = values[i];
  return out;
}

/// A list of n references to the same text object.
py::list Repeated(const py::str& text, std::size_t n) {
  py::list out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = text;
  return out;
}

template <class Field>
py::array PixelColumn(const std::vector<PixelRow>& rows, Field field) {
  using T = std::decay_t<decltype(rows[0].*field)>;
  py::array_t<T> out(static_cast<py::ssize_t>(rows.size()));
  T* data = out.mutable_data();
  for (std::size_t i = 0; i < rows.size(); ++i) data[i] = rows[i].*field;
  return std::move(out);
}

/// Classifies every event of a file; returns (event columns, pixel columns, damaged events, summary) for the
/// Python part to make the tables from. The nullable columns come as (values, mask) pairs.
py::tuple ClassifyFileColumns(const std::string& path, bool raise) {
  std::unique_ptr<EventReader> reader = OpenReader(path);
  std::vector<ReadError> damaged;
  reader->SetErrorHandler([&damaged](const ReadError& error) { damaged.push_back(error); });
  FileColumns columns;
  EyeEventClassifier& classifier = Classifier();
  {
    py::gil_scoped_release release;
    TEyeEvent event;  // one event for the whole file: the reader reuses its storage
    while ((!raise || damaged.empty()) && reader->Next(event)) {
      std::lock_guard<std::mutex> lock(LibraryMutex());
      classifier.DoClassification(&event);
      columns.Add(reader->Index(), event, classifier);
    }
  }
  if (raise && !damaged.empty()) RaiseEventError(damaged.front());

  const std::size_t n = columns.index.size();
  const py::str file(path);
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

  py::list problems;
  for (const ReadError& error : damaged) problems.append(MakeEventProblem(error, true));
  return py::make_tuple(events, pixels, problems, reader->Summary());
}

py::dict Statistics() {
  T3Statistics stats;
  {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    stats = Classifier().GetStatistics();
  }
  py::dict counts;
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

}  // namespace

void BindClassify(py::module_& m) {
  PYBIND11_NUMPY_DTYPE(tool::PixelRow, i, mirror, col, row, pixel, t1, tpulse, azimuth, elevation, integral, peak,
                       sign_ov_sigm);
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
        return "<eyet3.Result class=" + std::to_string(r.row.eventClass) + " (" + r.row.className +
               ") selected=" + (r.row.stopped ? std::string("None") : std::to_string(r.row.selected)) + ">";
      });

  m.def("classify", &Classify, py::arg("event"), R"doc(classify(event)

Classifies one event with the process's classifier and returns its Result.

Any event the Event class can hold is classified; one without a pixel list, traces or trigger
data comes back with its class and result.missing_input set.
)doc");
  // The tables' column names from their one home, for the Python part's table types.
  m.attr("_event_table_header") = tool::kEventTableHeader;
  m.attr("_pixel_table_header") = tool::kPixelTableHeader;
  m.def("_classify_file_columns", &ClassifyFileColumns, py::arg("path"), py::arg("raise_errors"));
  m.def("statistics", &Statistics, R"doc(statistics()

The classifier's statistics since the process started, as its table shows them:
{"counts": {label: events}, "total", "timed", "real_seconds", "cpu_seconds"}.
)doc");
}

}  // namespace eyet3::python
