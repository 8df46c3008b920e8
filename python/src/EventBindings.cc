/// @file EventBindings.cc
/// @brief eyet3.Event: an eye event a user reads, builds and changes, held in the library's own event classes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "ArrayInput.h"
#include "Bindings.h"
#include "EventCopy.h"
#include "Fd.h"
#include "TEyeEvent.h"
#include "TruthJson.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

constexpr unsigned kMirrors = TEyeEventHeader::kMaxMirrors;
constexpr unsigned kColumns = TMirrorPixelData::kNColumns;
constexpr unsigned kBins = TMirrorPixelData::kNBins;

using Lock = std::lock_guard<std::mutex>;

/// The object as a dict; TypeError naming the part otherwise.
py::dict Dict(py::handle value, const std::string& what) {
  if (!py::isinstance<py::dict>(value)) {
    throw py::type_error(what + ": expected a dict, got " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  return py::reinterpret_borrow<py::dict>(value);
}

/// The object as a sequence of n items; TypeError or ValueError naming the part otherwise.
py::sequence Items(py::handle value, std::size_t n, const std::string& what) {
  if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)) {
    throw py::type_error(what + ": expected a tuple of " + std::to_string(n) + ", got " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  py::sequence items = py::reinterpret_borrow<py::sequence>(value);
  if (py::len(items) != n) throw py::value_error(what + ": expected " + std::to_string(n) + " values");
  return items;
}

/// A real number; TypeError naming it otherwise.
double Real(py::handle value, const std::string& what) {
  if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()))) {
    throw py::type_error(what + ": expected a number, got " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
}

unsigned Mirror(py::handle value) { return static_cast<unsigned>(IntegerArgument(value, 1, kMirrors, "mirror")); }

unsigned PixelNo(py::handle value) {
  return static_cast<unsigned>(IntegerArgument(value, 1, Kestrel::Fd::kMaxPixelNo, "pixel"));
}

Kestrel::_FdPixelNumber PixelWord(unsigned pixelNo) {
  Kestrel::_FdPixelNumber pixel;
  pixel.fWord = static_cast<uint16_t>(pixelNo);
  return pixel;
}

/// The resolution code of a trace: the given one, or the one whose number of bins is the trace's length.
unsigned Resolution(const py::object& resolution, std::size_t length) {
  if (!resolution.is_none()) {
    return static_cast<unsigned>(IntegerArgument(resolution, 0, TFADCData::kNResolutions - 1, "resolution"));
  }
  for (unsigned code = 0; code < TFADCData::kNResolutions; ++code) {
    if (TFADCData::GetNFADCBins(code) == length) return code;
  }
  throw py::value_error("a trace of " + std::to_string(length) +
                        " words has no resolution of its own (1000, 2000 or 4000 words): give resolution=");
}

/// A trace checked and converted, ready to go into an event.
struct TraceInput {
  unsigned pixelNo = 0;
  unsigned resolution = 0;
  std::vector<uint16_t> words;
};

TraceInput ToTrace(py::handle pixel, py::handle words, const py::object& resolution) {
  TraceInput trace;
  trace.pixelNo = PixelNo(pixel);
  const std::vector<int64_t> values =
      IntegerValues(words, 0, UINT16_MAX, "trace of pixel " + std::to_string(trace.pixelNo));
  trace.words.assign(values.begin(), values.end());
  trace.resolution = Resolution(resolution, trace.words.size());
  return trace;
}

void StoreTrace(TEyeFADCData& fadc, const TraceInput& trace) {
  TFADCData* stored = fadc.GetFADCData(trace.pixelNo);
  if (!stored) stored = fadc.AddFADCData(PixelWord(trace.pixelNo));
  stored->Set(PixelWord(trace.pixelNo), trace.resolution, trace.words.data(), trace.words.size());
}

py::array_t<uint16_t> TraceArray(const TFADCData& trace) {
  py::array_t<uint16_t> out(static_cast<py::ssize_t>(trace.GetNFADCBins()));
  uint16_t* data = out.mutable_data();
  const TFADCWord* words = trace.GetFADCTrace();
  for (unsigned i = 0; i < trace.GetNFADCBins(); ++i) data[i] = words[i].fWord;
  return out;
}

py::array_t<uint32_t> TriggerArray(const TMirrorPixelData& mirror) {
  py::array_t<uint32_t> out({static_cast<py::ssize_t>(kColumns), static_cast<py::ssize_t>(kBins)});
  uint32_t* data = out.mutable_data();
  for (unsigned col = 1; col <= kColumns; ++col) {
    for (unsigned bin = 0; bin < kBins; ++bin) data[(col - 1) * kBins + bin] = mirror.GetPixelData(col, bin)->fWord;
  }
  return out;
}

std::vector<uint32_t> ToTriggerWords(py::handle words, unsigned mirror) {
  const std::vector<int64_t> values =
      IntegerTable(words, kColumns, kBins, 0, UINT32_MAX, "trigger words of mirror " + std::to_string(mirror));
  return std::vector<uint32_t>(values.begin(), values.end());
}

void StoreTriggerWords(TEyePixelData& trigger, unsigned mirror, const std::vector<uint32_t>& words) {
  TMirrorPixelData* out = trigger.AddMirror(mirror);
  for (unsigned col = 1; col <= kColumns; ++col) {
    for (unsigned bin = 0; bin < kBins; ++bin) out->SetPixelData(col, bin, words[(col - 1) * kBins + bin]);
  }
}

py::dict TimeStamps(const TEyeEvent& event) {
  py::dict out;
  for (unsigned mirror = 1; mirror <= kMirrors; ++mirror) {
    if (const TTimeStamp* stamp = event.GetEventHeader()->GetRawMirrorTimeStamp(mirror)) {
      out[py::int_(mirror)] = py::make_tuple(stamp->GetSec(), static_cast<uint32_t>(stamp->GetNanoSec()));
    }
  }
  return out;
}

void SetTimeStamps(TEyeEvent& event, const py::dict& stamps) {
  std::vector<std::pair<unsigned, TTimeStamp>> checked;
  for (auto item : stamps) {
    const unsigned mirror = Mirror(item.first);
    py::sequence pair =
        Items(item.second, 2, "time stamp of mirror " + std::to_string(mirror) + " (seconds, nanoseconds)");
    const auto sec = static_cast<uint32_t>(IntegerArgument(pair[0], 0, UINT32_MAX, "seconds"));
    const auto nsec = static_cast<uint32_t>(IntegerArgument(pair[1], 0, 999999999, "nanoseconds"));
    checked.emplace_back(mirror, TTimeStamp(sec, nsec));
  }
  Lock lock(LibraryMutex());
  for (unsigned mirror = 1; mirror <= kMirrors; ++mirror) event.GetEventHeader()->RemoveRawMirrorTimeStamp(mirror);
  for (const auto& [mirror, stamp] : checked) event.GetEventHeader()->SetRawMirrorTimeStamp(mirror, stamp);
}

py::object Pixels(const TEyeEvent& event) {
  const TEyePixelList* list = event.GetPixelList();
  if (!list) return py::none();
  py::array_t<uint16_t> out(static_cast<py::ssize_t>(list->GetNumPixels()));
  uint16_t* data = out.mutable_data();
  for (unsigned i = 0; i < list->GetNumPixels(); ++i) data[i] = list->GetPixel(i)->fWord;
  return std::move(out);
}

void SetPixels(TEyeEvent& event, const py::object& pixels) {
  if (pixels.is_none()) {
    Lock lock(LibraryMutex());
    event.RemovePixelList();
    return;
  }
  const std::vector<int64_t> words = IntegerValues(pixels, 0, UINT16_MAX, "pixels");
  Lock lock(LibraryMutex());
  TEyePixelList& list = event.CreatePixelList();
  list.Reserve(static_cast<unsigned>(words.size()));
  for (int64_t word : words) list.AddPixel(PixelWord(static_cast<unsigned>(word)));
}

py::object Traces(const TEyeEvent& event) {
  const TEyeFADCData* fadc = event.GetFADCData();
  if (!fadc) return py::none();
  py::dict out;
  for (unsigned i = 0; i < fadc->GetNTraces(); ++i) {
    const TFADCData* trace = fadc->GetTrace(i);
    out[py::int_(trace->GetPixelNumber().GetPixelNo())] = TraceArray(*trace);
  }
  return std::move(out);
}

void SetTraces(TEyeEvent& event, const py::object& traces) {
  if (traces.is_none()) {
    Lock lock(LibraryMutex());
    event.RemoveFADCData();
    return;
  }
  std::vector<TraceInput> checked;
  for (auto item : Dict(traces, "traces")) checked.push_back(ToTrace(item.first, item.second, py::none()));
  Lock lock(LibraryMutex());
  TEyeFADCData& fadc = event.CreateFADCData();
  for (const TraceInput& trace : checked) StoreTrace(fadc, trace);
}

const TFADCData& FindTrace(const TEyeEvent& event, unsigned pixelNo) {
  const TFADCData* trace = event.GetFADCData() ? event.GetFADCData()->GetFADCData(pixelNo) : nullptr;
  if (!trace) throw py::key_error("pixel " + std::to_string(pixelNo) + " has no trace");
  return *trace;
}

void RemoveTrace(TEyeEvent& event, unsigned pixelNo) {
  Lock lock(LibraryMutex());
  const TEyeFADCData* fadc = event.GetFADCData();
  if (!fadc || !fadc->GetFADCData(pixelNo)) throw py::key_error("pixel " + std::to_string(pixelNo) + " has no trace");
  // The FADC data only grows: keep the other traces, in their order, in a fresh one.
  std::vector<TraceInput> kept;
  for (unsigned i = 0; i < fadc->GetNTraces(); ++i) {
    const TFADCData* trace = fadc->GetTrace(i);
    if (trace->GetPixelNumber().GetPixelNo() == pixelNo) continue;
    TraceInput copy{trace->GetPixelNumber().GetPixelNo(), trace->GetTraceResolution(), {}};
    for (unsigned w = 0; w < trace->GetNFADCBins(); ++w) copy.words.push_back(trace->GetFADCTrace()[w].fWord);
    kept.push_back(std::move(copy));
  }
  TEyeFADCData& fresh = event.CreateFADCData();
  for (const TraceInput& trace : kept) StoreTrace(fresh, trace);
}

py::object TriggerWords(const TEyeEvent& event) {
  const TEyePixelData* trigger = event.GetPixelData();
  if (!trigger) return py::none();
  py::dict out;
  for (unsigned mirror = 1; mirror <= kMirrors; ++mirror) {
    if (const TMirrorPixelData* words = trigger->GetPixelData(mirror)) out[py::int_(mirror)] = TriggerArray(*words);
  }
  return std::move(out);
}

void SetTriggerWords(TEyeEvent& event, const py::object& words) {
  if (words.is_none()) {
    Lock lock(LibraryMutex());
    event.RemovePixelData();
    return;
  }
  std::vector<std::pair<unsigned, std::vector<uint32_t>>> checked;
  for (auto item : Dict(words, "trigger_words")) {
    const unsigned mirror = Mirror(item.first);
    checked.emplace_back(mirror, ToTriggerWords(item.second, mirror));
  }
  Lock lock(LibraryMutex());
  TEyePixelData& trigger = event.CreatePixelData();
  for (const auto& [mirror, table] : checked) StoreTriggerWords(trigger, mirror, table);
}

py::dict Pointings(const TEyeEvent& event) {
  py::dict out;
  for (unsigned mirror = 1; mirror <= kMirrors; ++mirror) {
    if (!event.GetGeometryData()->HasCameraPointing(mirror)) continue;
    Kestrel::FdGeometry::_CameraPointingRec pointing;
    event.GetGeometryData()->GetCameraPointing(mirror, pointing);
    out[py::int_(mirror)] = py::make_tuple(pointing.fAzimuth, pointing.fElevation, pointing.fHashValue);
  }
  return out;
}

void SetPointings(TEyeEvent& event, const py::dict& pointings) {
  std::vector<std::pair<unsigned, Kestrel::FdGeometry::_CameraPointingRec>> checked;
  for (auto item : pointings) {
    const unsigned mirror = Mirror(item.first);
    py::sequence values =
        Items(item.second, 3, "pointing of mirror " + std::to_string(mirror) + " (azimuth, elevation, hash)");
    Kestrel::FdGeometry::_CameraPointingRec pointing;
    pointing.fAzimuth = Real(values[0], "azimuth");
    pointing.fElevation = Real(values[1], "elevation");
    pointing.fHashValue = static_cast<uint32_t>(IntegerArgument(values[2], 0, UINT32_MAX, "hash"));
    checked.emplace_back(mirror, pointing);
  }
  Lock lock(LibraryMutex());
  event.GetGeometryData()->Clear();
  for (const auto& [mirror, pointing] : checked) event.GetGeometryData()->SetCameraPointing(mirror, pointing);
}

py::object Truth(const TEyeEvent& event) {
  if (event.GetTruth().empty()) return py::none();
  return py::str(event.GetTruth());
}

void SetTruth(TEyeEvent& event, const py::object& truth) {
  std::string compact;
  std::string kind;
  if (!truth.is_none()) {
    if (!py::isinstance<py::str>(truth)) throw py::type_error("truth: expected a JSON object as text, or None");
    // Called with the interpreter lock held, which keeps the one parser to one caller at a time.
    static eventio::TruthText text;
    std::string error;
    text.Canonicalize(truth.cast<std::string>(), compact, kind, error);
    if (!error.empty()) throw py::value_error("truth: " + error);
  }
  Lock lock(LibraryMutex());
  event.SetTruth(std::move(compact), std::move(kind));
}

std::string Repr(const TEyeEvent& event) {
  const TEyeEventHeader& header = *event.GetEventHeader();
  std::string text = "<eyet3.Event event_no=" + std::to_string(static_cast<int32_t>(header.GetEventNo())) +
                     " run_no=" + std::to_string(header.GetRunNo()) + " eye=" + std::to_string(header.GetEyeNo());
  text += " pixels=" + (event.GetPixelList() ? std::to_string(event.GetPixelList()->GetNumPixels()) : "None");
  text += " traces=" + (event.GetFADCData() ? std::to_string(event.GetFADCData()->GetNTraces()) : "None");
  std::string mirrors;
  if (const TEyePixelData* trigger = event.GetPixelData()) {
    for (unsigned m = 1; m <= kMirrors; ++m) {
      if (trigger->GetPixelData(m)) mirrors += (mirrors.empty() ? "" : ",") + std::to_string(m);
    }
    mirrors = "[" + mirrors + "]";
  } else {
    mirrors = "None";
  }
  text += " trigger_mirrors=" + mirrors;
  if (!event.GetTruthKind().empty()) text += " truth_kind=" + event.GetTruthKind();
  return text + ">";
}

std::unique_ptr<TEyeEvent> Copy(const TEyeEvent& event) {
  auto copy = std::make_unique<TEyeEvent>();
  CopyEvent(event, *copy);
  return copy;
}

}  // namespace

void BindEvent(py::module_& m) {
  py::class_<TEyeEvent> event(m, "Event", R"doc(
One event of an eye, as the files hold it and the classifier reads it.

Every part is read as a copy and set as a whole; the parts a file may lack
(pixel list, traces, trigger words) are None when absent, and the
classifier tells such an event by its class (a missing input).

Pixels are FD pixel numbers: (mirror - 1) * 440 + (column - 1) * 22 + row,
1 to 2640 (see eyet3.pixel_number); the pixel list holds 16-bit words whose
top two bits are flags.
)doc");
  event
      .def(py::init([](const py::object& event_no, const py::object& run_no, const py::object& eye,
                       const py::object& time_stamps, const py::object& pixels, const py::object& traces,
                       const py::object& trigger_words, const py::object& pointings, const py::object& truth) {
             auto made = std::make_unique<TEyeEvent>();
             made->GetEventHeader()->SetEventNo(static_cast<uint32_t>(
                 static_cast<int32_t>(IntegerArgument(event_no, INT32_MIN, INT32_MAX, "event_no"))));
             made->GetEventHeader()->SetRunNo(static_cast<uint32_t>(IntegerArgument(run_no, 0, UINT32_MAX, "run_no")));
             made->SetEyeNo(static_cast<unsigned>(IntegerArgument(eye, 0, UINT32_MAX, "eye")));
             if (!time_stamps.is_none()) SetTimeStamps(*made, Dict(time_stamps, "time_stamps"));
             if (!pixels.is_none()) SetPixels(*made, pixels);
             if (!traces.is_none()) SetTraces(*made, traces);
             if (!trigger_words.is_none()) SetTriggerWords(*made, trigger_words);
             if (!pointings.is_none()) SetPointings(*made, Dict(pointings, "pointings"));
             if (!truth.is_none()) SetTruth(*made, truth);
             return made;
           }),
           py::arg("event_no") = 0, py::arg("run_no") = 0, py::arg("eye") = 1, py::kw_only(),
           py::arg("time_stamps") = py::none(), py::arg("pixels") = py::none(), py::arg("traces") = py::none(),
           py::arg("trigger_words") = py::none(), py::arg("pointings") = py::none(), py::arg("truth") = py::none(),
           "Event(event_no=0, run_no=0, eye=1, *, time_stamps=None, pixels=None, traces=None,\n"
           "      trigger_words=None, pointings=None, truth=None)\n\n"
           "An event with these parts; every part left out is absent (see the properties).")
      .def_property(
          "event_no", [](const TEyeEvent& e) { return static_cast<int32_t>(e.GetEventHeader()->GetEventNo()); },
          [](TEyeEvent& e, const py::object& v) {
            const auto no = static_cast<int32_t>(IntegerArgument(v, INT32_MIN, INT32_MAX, "event_no"));
            Lock lock(LibraryMutex());
            e.GetEventHeader()->SetEventNo(static_cast<uint32_t>(no));
          },
          "Event number, a signed 32-bit number.")
      .def_property(
          "run_no", [](const TEyeEvent& e) { return e.GetEventHeader()->GetRunNo(); },
          [](TEyeEvent& e, const py::object& v) {
            const auto run = static_cast<uint32_t>(IntegerArgument(v, 0, UINT32_MAX, "run_no"));
            Lock lock(LibraryMutex());
            e.GetEventHeader()->SetRunNo(run);
          },
          "Run number.")
      .def_property(
          "eye", [](const TEyeEvent& e) { return e.GetEventHeader()->GetEyeNo(); },
          [](TEyeEvent& e, const py::object& v) {
            const auto eye = static_cast<unsigned>(IntegerArgument(v, 0, UINT32_MAX, "eye"));
            Lock lock(LibraryMutex());
            e.SetEyeNo(eye);
          },
          "Eye number, 1 to 5 (set in the header and in the geometry).")
      .def_property("time_stamps", &TimeStamps, &SetTimeStamps,
                    "Raw mirror time stamps: {mirror: (gps_seconds, nanoseconds)}, mirrors 1 to 6.")
      .def_property("pixels", &Pixels, &SetPixels,
                    "The pixel list as a numpy uint16 array of pixel words (order kept, repeats allowed), or None.")
      .def_property("traces", &Traces, &SetTraces,
                    "FADC traces: {pixel: numpy uint16 array} in the order they were added, or None.\n"
                    "Setting it takes each trace's resolution from its length (use set_trace for others).")
      .def_property("trigger_words", &TriggerWords, &SetTriggerWords,
                    "Pixel trigger words: {mirror: numpy uint32 array of shape (20, 100)} indexed [column - 1, bin],\n"
                    "bit k of a word set when row k + 1 triggered, bits 23-29 the pattern class; or None.")
      .def_property("pointings", &Pointings, &SetPointings,
                    "Camera pointings of their own: {mirror: (azimuth, elevation, hash)}; other mirrors point\n"
                    "as the station geometry of the eye says.")
      .def_property("truth", &Truth, &SetTruth,
                    "What a simulator knew about the event, a JSON object as compact text, or None.")
      .def_property_readonly(
          "truth_kind",
          [](const TEyeEvent& e) -> py::object {
            if (e.GetTruthKind().empty()) return py::none();
            return py::str(e.GetTruthKind());
          },
          "The truth's kind (shower, muon, ...), or None.")
      .def(
          "trace", [](const TEyeEvent& e, const py::object& pixel) { return TraceArray(FindTrace(e, PixelNo(pixel))); },
          py::arg("pixel"),
          "trace(pixel)\n\nThe trace of a pixel as a numpy uint16 array (a copy); KeyError when it has none.")
      .def(
          "trace_resolution",
          [](const TEyeEvent& e, const py::object& pixel) { return FindTrace(e, PixelNo(pixel)).GetTraceResolution(); },
          py::arg("pixel"),
          "trace_resolution(pixel)\n\nResolution code of a pixel's trace: 0 (100 ns bins), 1 (50 ns), 2 (25 ns).")
      .def(
          "set_trace",
          [](TEyeEvent& e, const py::object& pixel, const py::object& words, const py::object& resolution) {
            const TraceInput trace = ToTrace(pixel, words, resolution);
            Lock lock(LibraryMutex());
            TEyeFADCData* fadc = e.GetFADCData();
            StoreTrace(fadc ? *fadc : e.CreateFADCData(), trace);
          },
          py::arg("pixel"), py::arg("words"), py::arg("resolution") = py::none(),
          "set_trace(pixel, words, resolution=None)\n\nGives a pixel this trace (replacing one it had). Without "
          "resolution, the trace's length\n"
          "(1000, 2000 or 4000 words) tells it; any other length needs it.")
      .def(
          "remove_trace", [](TEyeEvent& e, const py::object& pixel) { RemoveTrace(e, PixelNo(pixel)); },
          py::arg("pixel"), "remove_trace(pixel)\n\nRemoves a pixel's trace; KeyError when it has none.")
      .def(
          "set_trigger_words",
          [](TEyeEvent& e, const py::object& mirror, const py::object& words) {
            const unsigned m = Mirror(mirror);
            const std::vector<uint32_t> table = ToTriggerWords(words, m);
            Lock lock(LibraryMutex());
            TEyePixelData* trigger = e.GetPixelData();
            StoreTriggerWords(trigger ? *trigger : e.CreatePixelData(), m, table);
          },
          py::arg("mirror"), py::arg("words"),
          "set_trigger_words(mirror, words)\n\nGives a mirror these trigger words, shape (20, 100).")
      .def("copy", &Copy, "copy()\n\nA copy of the event that shares nothing with it.")
      .def("__copy__", &Copy)
      .def("__deepcopy__", [](const TEyeEvent& e, const py::object&) { return Copy(e); })
      .def("__repr__", &Repr);

  m.def(
      "pixel_number",
      [](const py::object& mirror, const py::object& col, const py::object& row) {
        return Kestrel::Fd::MakeFdPixelNumber(Mirror(mirror),
                                              static_cast<unsigned>(IntegerArgument(col, 1, kColumns, "col")),
                                              static_cast<unsigned>(IntegerArgument(row, 1, 22, "row")))
            .GetPixelNo();
      },
      py::arg("mirror"), py::arg("col"), py::arg("row"),
      "pixel_number(mirror, col, row)\n\nFD pixel number of mirror 1..6, column 1..20, row 1..22.");
  m.def(
      "pixel_location",
      [](const py::object& pixel) {
        const Kestrel::_FdPixelNumber word = PixelWord(PixelNo(pixel));
        const Kestrel::_PixelNumber* camera = Kestrel::Fd::GetPixelNumber(&word);
        return py::make_tuple(Kestrel::Fd::GetEyeMirrorNo(&word), Kestrel::Fd::GetColumnNo(camera),
                              Kestrel::Fd::GetRowNo(camera));
      },
      py::arg("pixel"), "pixel_location(pixel)\n\n(mirror, column, row) of an FD pixel number 1..2640.");
}

}  // namespace eyet3::python
