/*
 * Carries the parts of an event between the event classes and Python values. The functions that
 * read a part build new Python objects from the event's words and take no lock. The functions that
 * set one run in two stages: plain C++ values are first built from the Python arguments, where an
 * exception may still be thrown, and then the library mutex is taken and the values are stored.
 * Passing None removes an optional part, while an empty dict or sequence leaves it present with
 * nothing in it.
 */
#include "EventParts.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Bindings.h"
#include "EventIO/TruthJson.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

// These limits size the arrays as well as the loops. Mirrors and columns count from 1, bins from
// 0.
constexpr unsigned kMirrors = TEyeEventHeader::kMaxMirrors;
constexpr unsigned kColumns = TMirrorPixelData::kNColumns;
constexpr unsigned kBins = TMirrorPixelData::kNBins;

using Lock = std::lock_guard<std::mutex>;

/// The resolution code of a trace: the given one, or the one whose number of bins is the trace's length.
unsigned Resolution(const py::object& resolution, std::size_t length) {
  // A given code is taken without looking at the length, so a trace whose length matches no code
  // needs one.
  if (!resolution.is_none()) {
    return static_cast<unsigned>(IntegerArgument(resolution, 0, TFADCData::kNResolutions - 1, "resolution"));
  }
  // The first code whose bin count equals the length wins: 2000 words find the code with 2000
  // bins, while 1500 words match none and end in the ValueError below.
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

// Works on Python objects only, so callers run it before they take the mutex. The pixel is
// converted first because the message about bad words names it.
TraceInput ToTrace(py::handle pixel, py::handle words, const py::object& resolution) {
  TraceInput trace;
  trace.pixelNo = PixelNo(pixel);
  const std::vector<int64_t> values =
      IntegerValues(words, 0, UINT16_MAX, "trace of pixel " + std::to_string(trace.pixelNo));
  // Narrowing to 16 bits loses nothing, as the values were limited to 0..65535 above.
  trace.words.assign(values.begin(), values.end());
  trace.resolution = Resolution(resolution, trace.words.size());
  return trace;
}

// The caller holds the library mutex. A pixel that already has a trace gets it overwritten in
// place, so the trace keeps its position in the order; only a new pixel adds one.
void StoreTrace(TEyeFADCData& fadc, const TraceInput& trace) {
  TFADCData* stored = fadc.GetFADCData(trace.pixelNo);
  if (!stored) stored = fadc.AddFADCData(PixelWord(trace.pixelNo));
  stored->Set(PixelWord(trace.pixelNo), trace.resolution, trace.words.data(), trace.words.size());
}

// Lays the words out row by row, one row per column of the mirror: with 100 bins, column 3, bin 5
// is element (3 - 1) * 100 + 5 = 205. StoreTriggerWords reads the same layout.
py::array_t<uint32_t> TriggerArray(const TMirrorPixelData& mirror) {
  py::array_t<uint32_t> out({static_cast<py::ssize_t>(kColumns), static_cast<py::ssize_t>(kBins)});
  uint32_t* data = out.mutable_data();
  for (unsigned col = 1; col <= kColumns; ++col) {
    for (unsigned bin = 0; bin < kBins; ++bin) data[(col - 1) * kBins + bin] = mirror.GetPixelData(col, bin)->fWord;
  }
  return out;
}

// The values pass through int64_t, which holds the whole unsigned 32-bit range, so the upper limit
// can be checked before narrowing.
std::vector<uint32_t> ToTriggerWords(py::handle words, unsigned mirror) {
  const std::vector<int64_t> values =
      IntegerTable(words, kColumns, kBins, 0, UINT32_MAX, "trigger words of mirror " + std::to_string(mirror));
  return std::vector<uint32_t>(values.begin(), values.end());
}

// The caller holds the library mutex and passes a full table of kColumns * kBins words, since the
// indexing has no check of its own. Each cell is written, so no earlier word of the mirror
// remains.
void StoreTriggerWords(TEyePixelData& trigger, unsigned mirror, const std::vector<uint32_t>& words) {
  TMirrorPixelData* out = trigger.AddMirror(mirror);
  for (unsigned col = 1; col <= kColumns; ++col) {
    for (unsigned bin = 0; bin < kBins; ++bin) out->SetPixelData(col, bin, words[(col - 1) * kBins + bin]);
  }
}

}  // namespace

// The lower limit of 1 keeps the cast to unsigned from wrapping a negative number.
unsigned Mirror(py::handle value) { return static_cast<unsigned>(IntegerArgument(value, 1, kMirrors, "mirror")); }

unsigned PixelNo(py::handle value) {
  return static_cast<unsigned>(IntegerArgument(value, 1, Kestrel::Fd::kMaxPixelNo, "pixel"));
}

// Copies the low 16 bits as they are. A plain pixel number therefore gives a word without flags,
// while SetPixels passes whole words through here and keeps their upper bits.
Kestrel::_FdPixelNumber PixelWord(unsigned pixelNo) {
  Kestrel::_FdPixelNumber pixel;
  pixel.fWord = static_cast<uint16_t>(pixelNo);
  return pixel;
}

// The array owns its memory: it stays valid after the event is gone, and writing to it does not
// change the event.
py::array_t<uint16_t> TraceArray(const TFADCData& trace) {
  py::array_t<uint16_t> out(static_cast<py::ssize_t>(trace.GetNFADCBins()));
  uint16_t* data = out.mutable_data();
  const TFADCWord* words = trace.GetFADCTrace();
  for (unsigned i = 0; i < trace.GetNFADCBins(); ++i) data[i] = words[i].fWord;
  return out;
}

py::dict TimeStamps(const TEyeEvent& event) {
  py::dict out;
  for (unsigned mirror = 1; mirror <= kMirrors; ++mirror) {
    // A mirror without a stamp is left out of the dict instead of getting a zero time.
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
    // Nanoseconds must stay below one full second: (5, 1000000000) is refused and has to be given
    // as (6, 0).
    const auto nsec = static_cast<uint32_t>(IntegerArgument(pair[1], 0, 999999999, "nanoseconds"));
    checked.emplace_back(mirror, TTimeStamp(sec, nsec));
  }
  Lock lock(LibraryMutex());
  // Removing the stamps of all mirrors first makes the dict the complete new state: a mirror it
  // does not name ends without a stamp.
  for (unsigned mirror = 1; mirror <= kMirrors; ++mirror) event.GetEventHeader()->RemoveRawMirrorTimeStamp(mirror);
  for (const auto& [mirror, stamp] : checked) event.GetEventHeader()->SetRawMirrorTimeStamp(mirror, stamp);
}

py::object Pixels(const TEyeEvent& event) {
  const TEyePixelList* list = event.GetPixelList();
  // None means that the event has no pixel list; a list without pixels gives an empty array.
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
  // The words go in as given, in the caller's order, so what Pixels returned can be set again.
  for (int64_t word : words) list.AddPixel(PixelWord(static_cast<unsigned>(word)));
}

py::object Traces(const TEyeEvent& event) {
  const TEyeFADCData* fadc = event.GetFADCData();
  if (!fadc) return py::none();
  py::dict out;
  for (unsigned i = 0; i < fadc->GetNTraces(); ++i) {
    const TFADCData* trace = fadc->GetTrace(i);
    // Python dicts keep insertion order, which is how the order of the traces reaches the caller.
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
  // No resolution can be given here, so one trace of an unusual length makes the whole call fail;
  // such a trace goes through SetTrace.
  for (auto item : Dict(traces, "traces")) checked.push_back(ToTrace(item.first, item.second, py::none()));
  Lock lock(LibraryMutex());
  TEyeFADCData& fadc = event.CreateFADCData();
  for (const TraceInput& trace : checked) StoreTrace(fadc, trace);
}

// The reference points into the event's own storage: do not keep it across a call that replaces or
// removes traces.
const TFADCData& FindTrace(const TEyeEvent& event, unsigned pixelNo) {
  const TFADCData* trace = event.GetFADCData() ? event.GetFADCData()->GetFADCData(pixelNo) : nullptr;
  if (!trace) throw py::key_error("pixel " + std::to_string(pixelNo) + " has no trace");
  return *trace;
}

void RemoveTrace(TEyeEvent& event, unsigned pixelNo) {
  // Taken before the lookup, because the check, the copying and the rebuilding must all see the
  // same traces.
  Lock lock(LibraryMutex());
  const TEyeFADCData* fadc = event.GetFADCData();
  if (!fadc || !fadc->GetFADCData(pixelNo)) throw py::key_error("pixel " + std::to_string(pixelNo) + " has no trace");
  // The FADC data only grows: keep the other traces, in their order, in a fresh one.
  std::vector<TraceInput> kept;
  for (unsigned i = 0; i < fadc->GetNTraces(); ++i) {
    const TFADCData* trace = fadc->GetTrace(i);
    if (trace->GetPixelNumber().GetPixelNo() == pixelNo) continue;
    // The resolution is copied and not derived from the length again, so a trace stored with an
    // explicit code keeps it.
    TraceInput copy{trace->GetPixelNumber().GetPixelNo(), trace->GetTraceResolution(), {}};
    for (unsigned w = 0; w < trace->GetNFADCBins(); ++w) copy.words.push_back(trace->GetFADCTrace()[w].fWord);
    kept.push_back(std::move(copy));
  }
  // Everything needed must be in `kept` by now, as `fadc` and its traces are replaced here. With
  // traces for pixels 5, 9 and 12, removing 9 stores 5 and then 12. Removing the last trace leaves
  // empty FADC data, which Traces shows as {} and not None.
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
  // Holds the converted tables until all mirrors have passed, so a bad table for the last one
  // leaves the event's trigger data alone.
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
    // Mirrors without a pointing of their own are skipped, so setting the returned dict again does
    // not give them one.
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
  // Drops the earlier pointings, so a mirror missing from the dict does not keep its old one.
  event.GetGeometryData()->Clear();
  for (const auto& [mirror, pointing] : checked) event.GetGeometryData()->SetCameraPointing(mirror, pointing);
}

py::object TruthJson(const TEyeEvent& event) {
  if (event.GetTruth().empty()) return py::none();
  return py::str(event.GetTruth());
}

// Parses the stored text anew on each call: changing the returned dict changes nothing in the
// event until it is set again.
py::object Truth(const TEyeEvent& event) {
  if (event.GetTruth().empty()) return py::none();
  return py::module_::import("json").attr("loads")(event.GetTruth());
}

void SetTruth(TEyeEvent& event, const py::object& truth) {
  // Both stay empty for None, and empty text is what Truth and TruthJson report as no truth.
  std::string compact;
  std::string kind;
  if (!truth.is_none()) {
    std::string given;
    if (py::isinstance<py::dict>(truth)) {
      // Python's own JSON text of the dict; NaN and infinities, which JSON cannot hold, are refused there.
      try {
        given = py::module_::import("json").attr("dumps")(truth, py::arg("allow_nan") = false).cast<std::string>();
      } catch (py::error_already_set& error) {
        // An unsupported type or a circular reference also ends here and becomes a ValueError;
        // other exceptions, such as KeyboardInterrupt, pass through unchanged.
        if (!error.matches(PyExc_ValueError) && !error.matches(PyExc_TypeError)) throw;
        throw py::value_error("truth: " + py::str(error.value()).cast<std::string>());
      }
    } else if (py::isinstance<py::str>(truth)) {
      given = truth.cast<std::string>();
    } else {
      throw py::type_error("truth: expected a dict, a JSON object as text, or None");
    }
    // Called with the interpreter lock held, which keeps the one parser to one caller at a time.
    static eventio::TruthText text;
    std::string error;
    text.Canonicalize(given, compact, kind, error);
    if (!error.empty()) throw py::value_error("truth: " + error);
  }
  Lock lock(LibraryMutex());
  // Text and kind are stored together, so the kind always belongs to the text beside it.
  event.SetTruth(std::move(compact), std::move(kind));
}

void SetTrace(TEyeEvent& event, py::handle pixel, py::handle words, const py::object& resolution) {
  const TraceInput trace = ToTrace(pixel, words, resolution);
  Lock lock(LibraryMutex());
  TEyeFADCData* fadc = event.GetFADCData();
  // Data is created only when there is none, because CreateFADCData starts afresh and would lose
  // the other pixels' traces.
  StoreTrace(fadc ? *fadc : event.CreateFADCData(), trace);
}

void SetMirrorTriggerWords(TEyeEvent& event, py::handle mirror, py::handle words) {
  const unsigned m = Mirror(mirror);
  const std::vector<uint32_t> table = ToTriggerWords(words, m);
  Lock lock(LibraryMutex());
  TEyePixelData* trigger = event.GetPixelData();
  // Existing trigger data is reused for the same reason: the other mirrors keep their words.
  StoreTriggerWords(trigger ? *trigger : event.CreatePixelData(), m, table);
}

}  // namespace eyet3::python
