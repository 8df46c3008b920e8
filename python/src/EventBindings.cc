/// @file EventBindings.cc
/// @brief eyet3.Event: an eye event a user reads, builds and changes, held in the library's own event classes.

#include <cstdint>
#include <memory>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Arguments.h"
#include "Bindings.h"
#include "EventCopy.h"
#include "EventParts.h"
#include "Kestrel/Fd.h"
#include "EventRecord/TEyeEvent.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

// The highest valid mirror number, not one past it: mirrors count from 1, so loops run up to and
// including it.
constexpr unsigned kMirrors = TEyeEventHeader::kMaxMirrors;
// Upper limit of the column argument of pixel_number; columns count from 1 as well.
constexpr unsigned kColumns = TMirrorPixelData::kNColumns;

using Lock = std::lock_guard<std::mutex>;

// Shows an absent part as None and a present but empty one as 0 or [], because the two are
// different states of an event.
std::string Repr(const TEyeEvent& event) {
  const TEyeEventHeader& header = *event.GetEventHeader();
  // The header keeps the event number unsigned; the cast brings the sign back, so a stored
  // 4294967295 prints as -1.
  std::string text = "<eyet3.Event event_no=" + std::to_string(static_cast<int32_t>(header.GetEventNo())) +
                     " run_no=" + std::to_string(header.GetRunNo()) + " eye=" + std::to_string(header.GetEyeNo());
  text += " pixels=" + (event.GetPixelList() ? std::to_string(event.GetPixelList()->GetNumPixels()) : "None");
  text += " traces=" + (event.GetFADCData() ? std::to_string(event.GetFADCData()->GetNTraces()) : "None");
  // Collects the mirrors that have trigger data: with mirrors 2 and 5 the text becomes [2,5], with
  // trigger data but no mirror in it [].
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

// Returns a new event that Python owns, filled by CopyEvent; copy, __copy__ and __deepcopy__ all
// come here.
std::unique_ptr<TEyeEvent> Copy(const TEyeEvent& event) {
  auto copy = std::make_unique<TEyeEvent>();
  CopyEvent(event, *copy);
  return copy;
}

using EventClass = py::class_<TEyeEvent>;

/// Event(...): an event with the parts given, the others absent.
void DefineConstructor(EventClass& event) {
  // The arguments arrive as plain objects, so that the checks in Arguments.h choose the exception
  // and name the argument. A failed check throws out of the lambda, the unique_ptr frees the
  // half-built event and Python gets none. The header calls need no lock, as no other thread can
  // see the event yet.
  event.def(py::init([](const py::object& event_no, const py::object& run_no, const py::object& eye,
                        const py::object& time_stamps, const py::object& pixels, const py::object& traces,
                        const py::object& trigger_words, const py::object& pointings, const py::object& truth) {
              auto made = std::make_unique<TEyeEvent>();
              // The number is checked as signed and stored as unsigned with the same 32 bits: -1
              // goes in as 4294967295, and the event_no property casts it back.
              made->GetEventHeader()->SetEventNo(static_cast<uint32_t>(
                  static_cast<int32_t>(IntegerArgument(event_no, INT32_MIN, INT32_MAX, "event_no"))));
              // The limits are passed as int64_t, which holds the whole unsigned range up to
              // 4294967295.
              made->GetEventHeader()->SetRunNo(static_cast<uint32_t>(IntegerArgument(run_no, 0, UINT32_MAX, "run_no")));
              // Set through the event and not through its header, because the geometry has to
              // learn the eye too.
              made->SetEyeNo(static_cast<unsigned>(IntegerArgument(eye, 0, UINT32_MAX, "eye")));
              // None alone means a part was left out. An empty dict, list or array is not None and
              // goes on to the setter like any other value.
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
            "An event with these parts; every part left out is absent (see the properties).");
}

/// The header: event and run numbers, the eye.
void DefineHeader(EventClass& event) {
  // The three setters share one pattern: check the Python value first, then take the mutex, then
  // store. The check may run Python code, which must not happen under the mutex, and when it
  // throws the event is unchanged.
  event
      .def_property(
          "event_no", [](const TEyeEvent& e) { return static_cast<int32_t>(e.GetEventHeader()->GetEventNo()); },
          [](TEyeEvent& e, const py::object& v) {
            const auto no = static_cast<int32_t>(IntegerArgument(v, INT32_MIN, INT32_MAX, "event_no"));
            // A classification in another thread reads events without the interpreter lock, so
            // holding that lock is not enough to change one; the mutex makes this write wait until
            // the classification is done.
            Lock lock(LibraryMutex());
            e.GetEventHeader()->SetEventNo(static_cast<uint32_t>(no));
          },
          "Event number, a signed 32-bit number.")
      .def_property(
          "run_no", [](const TEyeEvent& e) { return e.GetEventHeader()->GetRunNo(); },
          [](TEyeEvent& e, const py::object& v) {
            // Negative numbers and those above 4294967295 are refused here, before the narrowing
            // cast could wrap them.
            const auto run = static_cast<uint32_t>(IntegerArgument(v, 0, UINT32_MAX, "run_no"));
            Lock lock(LibraryMutex());
            e.GetEventHeader()->SetRunNo(run);
          },
          "Run number.")
      .def_property(
          "eye", [](const TEyeEvent& e) { return e.GetEventHeader()->GetEyeNo(); },
          [](TEyeEvent& e, const py::object& v) {
            // The check admits the whole unsigned 32-bit range, not just the eyes 1 to 5 that the
            // description names.
            const auto eye = static_cast<unsigned>(IntegerArgument(v, 0, UINT32_MAX, "eye"));
            Lock lock(LibraryMutex());
            // Uses the event's own setter, as the constructor does, so that header and geometry
            // keep the same eye.
            e.SetEyeNo(eye);
          },
          "Eye number, 1 to 5 (set in the header and in the geometry).");
}

/// The parts a file holds, each read as a copy and set as a whole: time stamps, pixel list, traces,
/// trigger words, pointings, truth.
void DefineParts(EventClass& event) {
  // Since a getter hands out a copy, changing an element of it leaves the event as it was: to
  // change one pixel word, read pixels, edit the array and assign it back. truth and truth_json
  // differ in what they return but share one setter, so either accepts a dict or JSON text.
  event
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
                    "What a simulator knew about the event, as a dict (a new one each time), or None. Set it\n"
                    "from a dict or from the text of a JSON object; its \"kind\" must be one the simulator makes.")
      .def_property("truth_json", &TruthJson, &SetTruth,
                    "The truth as the files hold it: a JSON object as compact text, or None.")
      .def_property_readonly(
          "truth_kind",
          [](const TEyeEvent& e) -> py::object {
            // An empty kind is how the event says it has no truth; it becomes None here, whereas
            // Result.truth keeps the empty string.
            if (e.GetTruthKind().empty()) return py::none();
            return py::str(e.GetTruthKind());
          },
          "The truth's kind (shower, muon, ...), or None.");
}

/// One pixel's trace or one mirror's trigger words, read and changed in place.
void DefineTraceEditing(EventClass& event) {
  // These methods spare the caller from reading and assigning the whole traces or trigger_words
  // dict to change one entry. Where PixelNo is called here, it checks the pixel argument before
  // the event is searched.
  event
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
            // The arguments go on unchecked from here, with resolution still None when it was not
            // given, so that SetTrace can tell that case from an explicit code 0.
            SetTrace(e, pixel, words, resolution);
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
            SetMirrorTriggerWords(e, mirror, words);
          },
          py::arg("mirror"), py::arg("words"),
          "set_trigger_words(mirror, words)\n\nGives a mirror these trigger words, shape (20, 100).");
}

/// Copies and the repr.
void DefineCopying(EventClass& event) {
  // An event shares nothing with its copy, so the shallow and the deep protocol can use the same
  // function. The memo argument of __deepcopy__ is not needed: Python's copy module records the
  // finished copy itself.
  event.def("copy", &Copy, "copy()\n\nA copy of the event that shares nothing with it.")
      .def("__copy__", &Copy)
      .def("__deepcopy__", [](const TEyeEvent& e, const py::object&) { return Copy(e); })
      .def("__repr__", &Repr);
}

/// eyet3.pixel_number and eyet3.pixel_location: FD pixel numbers and camera places.
void BindPixelNumbers(py::module_& m) {
  m.def(
      "pixel_number",
      [](const py::object& mirror, const py::object& col, const py::object& row) {
        // Each part is range-checked before the number is formed, since a row of 23 would
        // otherwise give the number of row 1 in the next column. Mirror 2, column 3, row 4 gives 1
        // * 440 + 2 * 22 + 4 = 488.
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
        // The inverse of pixel_number. For 488, counting from 0 gives 487 = 1 * 440 + 47 and 47 =
        // 2 * 22 + 3, hence mirror 2, column 3, row 4. The word is a named local because the calls
        // below take its address.
        const Kestrel::_FdPixelNumber word = PixelWord(PixelNo(pixel));
        // Column and row are places within one camera, so they are read from the camera's pixel
        // number, while the mirror comes from the full FD word.
        const Kestrel::_PixelNumber* camera = Kestrel::Fd::GetPixelNumber(&word);
        return py::make_tuple(Kestrel::Fd::GetEyeMirrorNo(&word), Kestrel::Fd::GetColumnNo(camera),
                              Kestrel::Fd::GetRowNo(camera));
      },
      py::arg("pixel"), "pixel_location(pixel)\n\n(mirror, column, row) of an FD pixel number 1..2640.");
}

}  // namespace

// Creates the Python type once and passes the same class object to the helpers, which add their
// share of its methods and properties.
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
  DefineConstructor(event);
  DefineHeader(event);
  DefineParts(event);
  DefineTraceEditing(event);
  DefineCopying(event);
  // These two are functions of the module and not methods of Event, so they take the module and
  // work without an event.
  BindPixelNumbers(m);
}

}  // namespace eyet3::python
