/// @file FileColumns.cc
/// @brief The table columns of a file: filled, joined part after part, and carried between processes.

#include "FileColumns.h"

#include <limits>

#include "Run/detail/Wire.h"

namespace eyet3::python {

namespace {

using run::WireReader;
using run::WireWriter;

// Writes a 64-bit count and then the elements, without a type or name; GetVector has to read with
// the same element type.
template <class T>
void PutVector(WireWriter& out, const std::vector<T>& values) {
  out.Put<uint64_t>(values.size());
  for (const T& value : values) out.Put(value);
}

template <class T>
bool GetVector(WireReader& in, std::vector<T>& values) {
  uint64_t n = 0;
  if (!in.Get(n)) return false;
  values.clear();
  // The count comes from the bytes and is not used to reserve memory: if it is too large, reading
  // stops at the first element that is missing. The vector then holds what was read so far.
  for (uint64_t i = 0; i < n; ++i) {
    T value{};
    if (!in.Get(value)) return false;
    values.push_back(value);
  }
  return true;
}

void PutStrings(WireWriter& out, const std::vector<std::string>& texts) {
  out.Put<uint64_t>(texts.size());
  for (const std::string& text : texts) out.PutString(text);
}

bool GetStrings(WireReader& in, std::vector<std::string>& texts) {
  uint64_t n = 0;
  if (!in.Get(n)) return false;
  texts.clear();
  for (uint64_t i = 0; i < n; ++i) {
    std::string text;
    if (!in.GetString(text)) return false;
    texts.push_back(std::move(text));
  }
  return true;
}

// The two vectors must be different ones, since inserting a vector's own range into itself is
// undefined.
template <class T>
void Extend(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Adds one row to the event columns and any number to the pixel columns. Rows belong together by
// position alone, so a new event column has to be filled here, in Append, and in Encode and Decode
// or rebuilt there.
void FileColumns::Add(uint64_t at, const TEyeEvent& source, const EyeEventClassifier& classifier) {
  const run::EventRow row = run::MakeEventRow(source, classifier);
  const float none = std::numeric_limits<float>::quiet_NaN();
  // A stopped event gets NaN in the columns that pass through here, so its values cannot be taken
  // for results.
  auto measured = [&](float value) { return row.stopped ? none : value; };
  index.push_back(at);
  event.push_back(row.event);
  eye.push_back(row.eye);
  eventClass.push_back(row.eventClass);
  className.push_back(row.className);
  stopped.push_back(row.stopped ? 1 : 0);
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
  if (keepTruthJson) truthJson.push_back(source.GetTruth());
  run::AppendPixelRows(classifier, pixels);
  // Only the new tail is filled: if the event took `pixels` from 10 rows to 13, three copies of
  // `at` are added and the first ten stay. This relies on the columns having had equal lengths
  // before.
  pixelIndex.resize(pixels.size(), at);
  pixelEvent.resize(pixels.size(), row.event);
}

// A part counts its events from its own start, and `indexBase` shifts them: indices 0 and 1 with
// base 100 become 100 and 101. Event numbers are not shifted.
void FileColumns::Append(const FileColumns& part, uint64_t indexBase) {
  for (uint64_t at : part.index) index.push_back(at + indexBase);
  Extend(event, part.event);
  Extend(eye, part.eye);
  Extend(eventClass, part.eventClass);
  Extend(className, part.className);
  Extend(stopped, part.stopped);
  Extend(selected, part.selected);
  Extend(triggered, part.triggered);
  Extend(timeAtGround, part.timeAtGround);
  Extend(sdpTheta, part.sdpTheta);
  Extend(sdpPhi, part.sdpPhi);
  Extend(sdpPhiGround, part.sdpPhiGround);
  Extend(azimuthAtGround, part.azimuthAtGround);
  Extend(totalSignal, part.totalSignal);
  Extend(azimuth0, part.azimuth0);
  Extend(azimuthSlope, part.azimuthSlope);
  Extend(time0, part.time0);
  Extend(timeSlope, part.timeSlope);
  // Truth ids are positions in the part's own list, so they are translated through the text. If
  // this list is ["a"] and the part's is ["b", "a"], its id 0 becomes 1 and its id 1 becomes 0.
  for (uint64_t id : part.truth) truth.push_back(TruthId(part.truthTexts[id]));
  Extend(truthJson, part.truthJson);
  for (uint64_t at : part.pixelIndex) pixelIndex.push_back(at + indexBase);
  Extend(pixelEvent, part.pixelEvent);
  Extend(pixels, part.pixels);
}

std::string FileColumns::Encode() const {
  WireWriter out;
  // The class names are not sent: they are the classes' own texts, looked up again from the codes.
  for (const auto* column : {&index, &truth, &pixelIndex}) PutVector(out, *column);
  // The columns are grouped by element type, as one such loop needs pointers of a single type.
  // This order is the format, and Decode must follow it exactly.
  for (const auto* column : {&event, &eventClass, &selected, &triggered, &timeAtGround, &pixelEvent}) {
    PutVector(out, *column);
  }
  PutVector(out, eye);
  PutVector(out, stopped);
  for (const auto* column : {&sdpTheta, &sdpPhi, &sdpPhiGround, &azimuthAtGround, &totalSignal, &azimuth0,
                             &azimuthSlope, &time0, &timeSlope}) {
    PutVector(out, *column);
  }
  PutStrings(out, truthTexts);
  PutStrings(out, truthJson);
  PutVector(out, pixels);
  return std::move(out.Bytes());
}

// On false the columns may be partly filled and must not be used.
bool FileColumns::Decode(const std::string& bytes) {
  WireReader in(bytes);
  bool ok = true;
  for (auto* column : {&index, &truth, &pixelIndex}) ok = ok && GetVector(in, *column);
  for (auto* column : {&event, &eventClass, &selected, &triggered, &timeAtGround, &pixelEvent}) {
    ok = ok && GetVector(in, *column);
  }
  ok = ok && GetVector(in, eye) && GetVector(in, stopped);
  for (auto* column : {&sdpTheta, &sdpPhi, &sdpPhiGround, &azimuthAtGround, &totalSignal, &azimuth0, &azimuthSlope,
                       &time0, &timeSlope}) {
    ok = ok && GetVector(in, *column);
  }
  // Bytes left over mean that the two sides disagree about the layout, so they count as a failure
  // too.
  ok = ok && GetStrings(in, truthTexts) && GetStrings(in, truthJson) && GetVector(in, pixels) && in.AtEnd();
  if (!ok) return false;
  // Append uses these ids as positions without a check: with two texts, only 0 and 1 may pass.
  for (uint64_t id : truth) {
    if (id >= truthTexts.size()) return false;
  }
  className.clear();
  for (int32_t code : eventClass) {
    className.push_back(TEyeEventHeader::GetVerboseEventClass(code));
  }
  return true;
}

// Searches from the front, which suits a short list of distinct kinds. Texts are only added at the
// end, so ids already handed out stay valid.
uint64_t FileColumns::TruthId(const std::string& kind) {
  for (std::size_t i = 0; i < truthTexts.size(); ++i) {
    if (truthTexts[i] == kind) return i;
  }
  truthTexts.push_back(kind);
  return truthTexts.size() - 1;
}

}  // namespace eyet3::python
