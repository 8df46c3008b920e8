/*
 * Fills a TEyeEvent from one JSON record in a forward scan, checking each value as it is read.
 * Parse runs ForEachField over the root object, whose callback passes each member to the method
 * for its value; arrays of entries use ForEachField again for their objects. A method returns
 * false at its first fault, after Fail has stored a field and message or JsonFail has marked the
 * JSON as broken. Members may come in any order, so checks that join several of them wait until
 * their object has ended. fSeen and fTraceWords are overwritten by later calls and must be used or
 * copied at once.
 */
#include "EventIO/JsonEventScanner.h"

#include "Kestrel/Fd.h"
#include "EventRecord/TFADCData.h"
#include "EventIO/TruthJson.h"
#include "EventIO/TruthSerialiser.h"
#include "EventIO/detail/JsonEventFields.h"
#include "EventIO/detail/TraceArrayScanner.h"

namespace eyet3::eventio {

using namespace detail;  // the event fields and their limits, the scanner's kinds

namespace {

// The words complete the message of WrongType, as in "must be an array, not a string".
const char* KindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::kArray: return "an array";
    case JsonKind::kObject: return "an object";
    case JsonKind::kInt64:
    case JsonKind::kUint64: return "an integer";
    case JsonKind::kDouble: return "a fraction";
    case JsonKind::kString: return "a string";
    case JsonKind::kBool: return "a boolean";
    case JsonKind::kNull: return "null";
  }
  return "something else";
}

}  // namespace

// Returns false in every case, so that a caller can record the fault and leave in one return
// statement.
bool JsonEventScanner::Fail(const FieldPath& field, std::string message) {
  fField = field.Text();
  fMessage = std::move(message);
  return false;
}

// Sets no field or message: JsonEventParser::Parse sees the flag and finds the words for the fault
// itself.
bool JsonEventScanner::JsonFail() {
  fJsonFault = true;
  return false;
}

bool JsonEventScanner::WrongType(Kind kind, const FieldPath& field, const char* wanted) {
  return Fail(field, std::string("must be ") + wanted + ", not " + KindName(kind));
}

// Reads the value through to learn its kind, so a value that is itself broken JSON is told as such
// and not as a wrong type.
bool JsonEventScanner::WrongTypeHere(const FieldPath& field, const char* wanted) {
  Value value;
  if (!fScan.Value(value)) return JsonFail();
  return WrongType(value.fKind, field, wanted);
}

// Swapping with an empty string gives the memory back, which clear() need not do. Room of up to 32
// MiB is kept for the next record.
void JsonEventScanner::ReleaseLarge() {
  if (fTruth.capacity() > (std::size_t{32} << 20)) std::string().swap(fTruth);
}

// Reads an object whose keys must be among `names`, calling onField with the index of each, which
// has to read the value. Bit k of `required` and of the mask of keys met stands for names[k]:
// 0b111 demands the first three. N may therefore not exceed the bits of an unsigned. `array` and
// `i` only serve the path in messages; a null `array` means the root object.
template <std::size_t N, typename OnField>
bool JsonEventScanner::ForEachField(const char* const (&names)[N], const char* array, std::size_t i, unsigned required,
                                    OnField&& onField) {
  const auto path = [&](std::string_view key) { return array ? FieldPath(array, i, key) : FieldPath(key); };
  unsigned seen = 0;
  if (fScan.OpenObject()) {
    do {
      std::string_view key;
      std::size_t length = 0;
      if (!fScan.Key(key, length, fKey)) return JsonFail();
      // The key views the record's own text unless the scanner had to build it in fKey, as for a
      // name with escapes.
      const bool plain = key.data() != fKey.data();
      const unsigned k = FieldIndex(key, names);
      if (k == N) return Fail(path(key), "unknown field");
      const FieldPath name = path(names[k]);
      // A repeated key is refused before its value is read, so a second value cannot overwrite the
      // first.
      if (seen & (1u << k)) return Fail(name, "given twice");
      seen |= 1u << k;
      if (!onField(k, name, plain)) return false;
    } while (fScan.NextMember());
  }
  // The loop ends at the closing brace and at a fault alike; only Ok() tells them apart, as after
  // the array loops below.
  if (!fScan.Ok()) return JsonFail();
  for (unsigned k = 0; k < N; ++k)
    if ((required & (1u << k)) && !(seen & (1u << k))) return Fail(path(names[k]), "missing");
  // Stored last, because objects read inside onField set fSeen too. On return it is the mask of
  // this object.
  fSeen = seen;
  return true;
}

// A fraction is not refused by its kind here: IntegerInRange judges it along with its spelling and
// gives the words of the fault.
bool JsonEventScanner::CheckInteger(const Value& value, int64_t lo, int64_t hi, const FieldPath& field, int64_t& out) {
  if (value.fKind != JsonKind::kInt64 && value.fKind != JsonKind::kUint64 && value.fKind != JsonKind::kDouble)
    return WrongType(value.fKind, field, "an integer");
  std::string fault;
  return IntegerInRange(value.fKind, value.fInt, value.fText, lo, hi, out, fault) || Fail(field, std::move(fault));
}

bool JsonEventScanner::GetInteger(int64_t lo, int64_t hi, const FieldPath& field, int64_t& out) {
  Value value;
  if (!fScan.Value(value)) return JsonFail();
  return CheckInteger(value, lo, hi, field, out);
}

// `value` is handed back as well, since the double alone no longer shows how the number was spelt;
// ParsePointing needs that for -0.
bool JsonEventScanner::GetNumber(const FieldPath& field, double& out, Value& value) {
  // Integers are numbers too: an azimuth of 75 is 75 degrees.
  if (!fScan.Value(value)) return JsonFail();
  switch (value.fKind) {
    case JsonKind::kInt64: out = static_cast<double>(value.fInt); return true;
    case JsonKind::kUint64: out = static_cast<double>(value.fUint); return true;
    case JsonKind::kDouble: out = value.fDouble; return true;
    default: return WrongType(value.fKind, field, "a number");
  }
}

bool JsonEventScanner::Parse(std::string_view text, TEyeEvent& event) {
  fField.clear();
  fMessage.clear();
  fJsonFault = false;
  fChecked = {};
  event.Clear();
  fScan = detail::JsonScanner(text);
  // The trace room is only ever enlarged, so later records reuse it. ParseTrace relies on its
  // holding kMaxTraceWords words.
  if (fTrace.size() < kMaxTraceWords) fTrace.resize(kMaxTraceWords);

  // A root that is no object is still read to its end, and the text after it checked, so that
  // broken JSON is told before the wrong type.
  if (fScan.Peek() != '{') {
    Value root;
    if (!fScan.Value(root)) return JsonFail();
    if (!fScan.AtEnd()) {
      fScan.Fail(simdjson::TAPE_ERROR);
      return JsonFail();
    }
    return WrongType(root.fKind, "", "an event object");
  }

  // `event` and `eye` are required below; a record without `run` or `fadc_data` gets run 0 and
  // true.
  int64_t eventNo = 0, run = 0, eye = 0;
  bool fadc = true;
  // Must come before the members are read: ParsePixels dereferences GetFADCData().
  event.CreateFADCData();
  const auto onField = [&](unsigned k, const FieldPath&, bool plain) {
    switch (k) {
      case kEvent: return GetInteger(INT32_MIN, INT32_MAX, "event", eventNo);
      case kRun: return GetInteger(0, kMaxU32, "run", run);
      case kEye: return GetInteger(1, Kestrel::CameraGrid::kMaxEyes, "eye", eye);
      case kTimes: return ParseTimes(event);
      case kPointing: return ParsePointing(event, plain);
      case kTrigger: return ParseTrigger(event);
      case kPixels: return ParsePixels(event);
      case kFadc: {
        Value value;
        if (!fScan.Value(value)) return JsonFail();
        if (value.fKind != JsonKind::kBool) return WrongType(value.fKind, "fadc_data", "a boolean");
        fadc = value.fBool;
        return true;
      }
      default: {
        std::string error;
        // A false return means broken JSON, while well-formed truth that is refused returns true
        // with `error` filled.
        if (!SerialiseTruth(fScan, fTruth, fTruthKind, error)) return JsonFail();
        return error.empty() || Fail("truth", error);
      }
    }
  };
  if (!ForEachField(kEventFields, nullptr, 0, (1u << kEvent) | (1u << kEye), onField)) return false;
  if (!fScan.AtEnd()) {
    fScan.Fail(simdjson::TAPE_ERROR);
    return JsonFail();
  }
  const unsigned seen = fSeen;

  // Waits for the whole object, since fadc_data may follow the pixels whose traces it contradicts.
  if (!StoreHeader(event, eventNo, run, eye, fadc)) return Fail("fadc_data", kTracesWithoutFadc);
  // fTruth is not cleared between records and may hold older text, so only the mask tells whether
  // this one gave any.
  if (seen & (1u << kTruth)) event.SetTruth(std::move(fTruth), fTruthKind);
  // Comes last because `trigger` may precede `times` in the record.
  return CheckTriggerTimes(event);
}

bool JsonEventScanner::ParseTimes(TEyeEvent& event) {
  if (fScan.Peek() != '[') return WrongTypeHere("times", "an array");
  TEyeEventHeader& header = *event.GetEventHeader();
  std::size_t i = 0;
  if (fScan.OpenArray()) {
    do {
      if (fScan.Peek() != '{') return WrongTypeHere(FieldPath("times", i), "an object");
      static constexpr int64_t kHi[] = {kMaxMirror, kMaxU32, 999999999};
      int64_t v[3] = {};
      if (!ForEachField(kTimesFields, "times", i, 0b111, [&](unsigned k, const FieldPath& name, bool) {
            // Mirrors count from 1, the other two values from 0.
            return GetInteger(k == 0 ? 1 : 0, kHi[k], name, v[k]);
          }))
        return false;
      if (!StoreTimeStamp(header, v))
        return Fail(FieldPath("times", i, "mirror"), ListedTwice(static_cast<unsigned>(v[0])));
      ++i;
    } while (fScan.NextElement());
  }
  return fScan.Ok() || JsonFail();
}

// `keyPlain` says whether the name "pointing" itself was spelt without escapes; the sign of an
// integer -0 is kept only if the angle's own name was too.
bool JsonEventScanner::ParsePointing(TEyeEvent& event, bool keyPlain) {
  if (fScan.Peek() != '[') return WrongTypeHere("pointing", "an array");
  TEyeGeometryData& geometry = *event.GetGeometryData();
  std::size_t i = 0;
  if (fScan.OpenArray()) {
    do {
      if (fScan.Peek() != '{') return WrongTypeHere(FieldPath("pointing", i), "an object");
      int64_t mirror = 0, hash = 0;
      Kestrel::FdGeometry::_CameraPointingRec pointing;
      const auto angle = [&](const FieldPath& name, bool plain, double& out) {
        Value value;
        if (!GetNumber(name, out, value)) return false;
        // An integer -0 is read as 0; its spelling keeps the sign, as -0.0 does (when the names on the
        // way to it are spelt without escapes, where the spelling is looked up).
        if (out == 0.0 && value.fKind == JsonKind::kInt64 && value.fText == "-0" && keyPlain && plain) out = -0.0;
        return true;
      };
      const auto onField = [&](unsigned k, const FieldPath& name, bool plain) {
        switch (k) {
          case 0: return GetInteger(1, kMaxMirror, name, mirror);
          case 1: return angle(name, plain, pointing.fAzimuth);
          case 2: return angle(name, plain, pointing.fElevation);
          default: return GetInteger(0, kMaxU32, name, hash);
        }
      };
      if (!ForEachField(kPointingFields, "pointing", i, 0b1111, onField)) return false;
      const unsigned m = static_cast<unsigned>(mirror);
      if (!StorePointing(geometry, m, pointing, hash)) return Fail(FieldPath("pointing", i, "mirror"), ListedTwice(m));
      ++i;
    } while (fScan.NextElement());
  }
  return fScan.Ok() || JsonFail();
}

// Reads the array to its end but keeps three values at most, so the count is judged before the
// values: [1, 2, 3, 4] is refused for holding 4, whatever its numbers are.
bool JsonEventScanner::ParseTriggerWord(const FieldPath& name, int64_t (&v)[3]) {
  if (fScan.Peek() != '[') return WrongTypeHere(name, "an array [column, bin, word]");
  Value parts[3];
  std::size_t n = 0;
  if (fScan.OpenArray()) {
    do {
      Value part;
      if (!fScan.Value(part)) return JsonFail();
      if (n < 3) parts[n] = part;
      ++n;
    } while (fScan.NextElement());
  }
  if (!fScan.Ok()) return JsonFail();
  if (n != 3) return Fail(name, "must hold 3 integers [column, bin, word], not " + std::to_string(n));
  static constexpr int64_t kLo[] = {1, 0, 0};
  static constexpr int64_t kHi[] = {TMirrorPixelData::kNColumns, TMirrorPixelData::kNBins - 1, kMaxU32};
  for (unsigned p = 0; p < 3; ++p)
    if (!CheckInteger(parts[p], kLo[p], kHi[p], name.At(p), v[p])) return false;
  return true;
}

bool JsonEventScanner::ParseTrigger(TEyeEvent& event) {
  if (fScan.Peek() == 'n') {
    Value value;
    if (!fScan.Value(value)) return JsonFail();
    return value.fKind == JsonKind::kNull || WrongType(value.fKind, "trigger", "an array or null");
  }
  if (fScan.Peek() != '[') return WrongTypeHere("trigger", "an array or null");
  // Created for an empty array too, whereas null returns above without it.
  TEyePixelData& data = event.CreatePixelData();
  std::size_t i = 0;
  if (fScan.OpenArray()) {
    do {
      if (fScan.Peek() != '{') return WrongTypeHere(FieldPath("trigger", i), "an object");
      int64_t mirror = 0;
      // The words are judged once the entry's mirror is: their place is kept, and they are read again.
      const char* words = nullptr;
      unsigned wordsDepth = 0;
      const auto onField = [&](unsigned k, const FieldPath& name, bool) {
        if (k == 0) return GetInteger(1, kMaxMirror, name, mirror);
        if (fScan.Peek() != '[') return WrongTypeHere(name, "an array");
        words = fScan.Position();
        // The scanner's nesting depth belongs to the position: both are saved and later set
        // together, or the second reading would go on at the wrong depth.
        wordsDepth = fScan.fDepth;
        Value skipped;
        return fScan.Value(skipped) || JsonFail();
      };
      if (!ForEachField(kTriggerFields, "trigger", i, 0b11, onField)) return false;
      const unsigned m = static_cast<unsigned>(mirror);
      if (data.GetPixelData(m)) return Fail(FieldPath("trigger", i, "mirror"), ListedTwice(m));
      TMirrorPixelData& mirrorData = *data.AddMirror(m);
      // Remembers which entry named the mirror, for the path CheckTriggerTimes reports once this
      // array is done.
      fTriggerEntry[m] = static_cast<unsigned>(i);
      // Words may repeat between mirrors but not within one, so the set starts empty for each
      // entry.
      fWordSeen.reset();
      const FieldPath wordsName("trigger", i, "words");
      const char* resume = fScan.Position();
      const unsigned depth = fScan.fDepth;
      // `words` is not null here, because ForEachField has refused an entry without it.
      fScan.Seek(words);
      fScan.fDepth = wordsDepth;
      std::size_t j = 0;
      if (fScan.OpenArray()) {
        do {
          const FieldPath name = wordsName.At(j);
          int64_t v[3] = {};
          if (!ParseTriggerWord(name, v)) return false;
          // One slot per column and bin: column 1, bin 5 gives 5, and column 2, bin 5 gives kNBins
          // + 5. Bins stay below kNBins, so no two pairs share a slot.
          const std::size_t slot = static_cast<std::size_t>((v[0] - 1) * TMirrorPixelData::kNBins + v[1]);
          if (fWordSeen.test(slot))
            return Fail(name,
                        "column " + std::to_string(v[0]) + " and bin " + std::to_string(v[1]) + " are listed twice");
          fWordSeen.set(slot);
          mirrorData.SetPixelData(static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]),
                                  static_cast<uint32_t>(v[2]));
          ++j;
        } while (fScan.NextElement());
      }
      if (!fScan.Ok()) return JsonFail();
      // Back to just after the entry's object, where NextElement expects to be.
      fScan.Seek(resume);
      fScan.fDepth = depth;
      ++i;
    } while (fScan.NextElement());
  }
  return fScan.Ok() || JsonFail();
}

bool JsonEventScanner::ParseTrace(const FieldPath& field) {
  if (fScan.Peek() != '[') return WrongTypeHere(field, "an array");
  detail::TraceScan scan;
  const char* from = fScan.Position();
  if (!detail::ScanTraceArray(fScan, fTrace.data(), kMaxTraceWords, scan)) return JsonFail();
  // Keeps the text of the longest trace array scanned so far, which JsonEventParser::Parse hands
  // to FirstError with a refused record. It is set before the checks below, as they refuse the
  // words and not the JSON.
  if (static_cast<std::size_t>(fScan.Position() - from) > fChecked.size())
    fChecked = std::string_view(from, static_cast<std::size_t>(fScan.Position() - from));
  // Length is judged before content, so an overlong trace with a bad word is told as overlong.
  if (scan.fCount > kMaxTraceWords)
    return Fail(field, std::to_string(scan.fCount) + " words, more than the 4000 of the finest resolution");
  if (scan.fBad != detail::TraceScan::kNone) {
    int64_t unused = 0;
    // Called for its message, which names the bad word by its index and the range 0 to 65535.
    return CheckInteger(scan.fBadValue, 0, 0xFFFF, field.At(scan.fBad), unused);
  }
  fTraceWords = scan.fCount;
  return true;
}

bool JsonEventScanner::ParsePixels(TEyeEvent& event) {
  if (fScan.Peek() == 'n') {
    Value value;
    if (!fScan.Value(value)) return JsonFail();
    return value.fKind == JsonKind::kNull || WrongType(value.fKind, "pixels", "an array or null");
  }
  if (fScan.Peek() != '[') return WrongTypeHere("pixels", "an array or null");
  TEyePixelList& list = event.CreatePixelList();
  TEyeFADCData& fadc = *event.GetFADCData();
  std::size_t i = 0;
  if (fScan.OpenArray()) {
    do {
      if (fScan.Peek() != '{') return WrongTypeHere(FieldPath("pixels", i), "an object");
      // An entry without a resolution counts as kFADC_RESOLUTION_1000_BINS.
      int64_t v[4] = {0, 0, 0, kFADC_RESOLUTION_1000_BINS};
      const auto onField = [&](unsigned k, const FieldPath& name, bool) {
        return k < 4 ? GetInteger(k == 3 ? 0 : 1, kPixelHi[k], name, v[k]) : ParseTrace(name);
      };
      // Only mirror, column and row are required; a pixel without a trace is still listed.
      if (!ForEachField(kPixelFields, "pixels", i, 0b111, onField)) return false;
      const unsigned seen = fSeen;
      const auto mirror = static_cast<unsigned>(v[0]), col = static_cast<unsigned>(v[1]),
                 row = static_cast<unsigned>(v[2]), resolution = static_cast<unsigned>(v[3]);
      const Kestrel::_FdPixelNumber pixel = Kestrel::Fd::MakeFdPixelNumber(mirror, col, row);
      list.AddPixel(pixel);
      if (seen & (1u << 4)) {
        // The length can be judged only now, as the resolution may come after the trace in the
        // entry. Bit 4 ensures that fTraceWords and fTrace were filled by this entry.
        const unsigned bins = TFADCData::GetNFADCBins(resolution);
        if (fTraceWords != bins)
          return Fail(FieldPath("pixels", i, "trace"), WrongTraceLength(fTraceWords, resolution, bins));
        // Null is taken to mean that the pixel already has a trace in this event.
        TFADCData* trace = fadc.AddFADCData(pixel);
        if (!trace) return Fail(FieldPath("pixels", i, "trace"), SecondTrace(mirror, col, row));
        trace->Set(pixel, resolution, fTrace.data(), fTraceWords);
      }
      ++i;
    } while (fScan.NextElement());
  }
  return fScan.Ok() || JsonFail();
}

bool JsonEventScanner::CheckTriggerTimes(const TEyeEvent& event) {
  // Mirrors count from 1, which leaves 0 free to mean that no mirror lacks a time stamp.
  const unsigned m = MirrorWithoutTimeStamp(event);
  return m == 0 || Fail(FieldPath("trigger", fTriggerEntry[m], "mirror"), NoTimeStampMessage(m));
}

}  // namespace eyet3::eventio
