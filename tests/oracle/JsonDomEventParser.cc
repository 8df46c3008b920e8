/*
 * Parses one record with simdjson's DOM and walks the tree into a TEyeEvent, while a JsonScanner
 * goes back over the raw text wherever the tree no longer tells how a number was spelt. Parse
 * drives it: it resets the last outcome, hands each root field to its own method in the order of
 * the record, then stores the header and checks triggered mirrors against time stamps. The first
 * fault ends the walk: Fail records field and message, and the false it returns is passed up.
 * ForEachField sets fSeen only when it succeeds, so callers read it before the next walk.
 */
#include "oracle/JsonDomEventParser.h"

#include <cmath>

#include "Kestrel/Fd.h"
#include "EventIO/JsonText.h"
#include "EventIO/detail/JsonScanner.h"
#include "EventRecord/TFADCData.h"
#include "EventIO/TruthJson.h"
#include "EventIO/detail/JsonEventFields.h"

namespace eyet3::eventio {

using namespace detail;  // the event fields and their limits

using simdjson::dom::array;
using simdjson::dom::element_type;
using simdjson::dom::key_value_pair;
using simdjson::dom::object;

namespace {

/// Moves `scan`, at the start of a valid JSON document, to the value at `path` (the first of keys given twice);
/// false when there is none, or with `plainKeys` when a key on the way is spelt with escapes.
bool SeekValue(JsonScanner& scan, const FieldPath& path, bool plainKeys) {
  std::string scratch;
  JsonValue skipped;
  // Skips members until `name` is found and leaves the scan at its value. For times[1].mirror the
  // steps are member("times"), element(1), member("mirror"), each starting where the one before
  // stopped.
  const auto member = [&](std::string_view name) {
    if (scan.Peek() != '{' || !scan.OpenObject()) return false;
    do {
      std::string_view key;
      std::size_t length = 0;
      if (!scan.Key(key, length, scratch, SIZE_MAX)) return false;
      // An escaped key is decoded into `scratch`, so a view that starts there betrays the escapes;
      // any other key is a view of the record itself.
      if (key == name) return !plainKeys || key.data() != scratch.data();
      if (!scan.Value(skipped)) return false;
    } while (scan.NextMember());
    return false;
  };
  const auto element = [&](std::size_t n) {
    if (scan.Peek() != '[' || !scan.OpenArray()) return false;
    // For n = 2 this skips elements 0 and 1 and stops at element 2; an array of two fails when
    // NextElement finds no third.
    for (std::size_t k = 0; k < n; ++k)
      if (!scan.Value(skipped) || !scan.NextElement()) return false;
    return true;
  };
  return member(path.fName) && (path.fI == FieldPath::kNone || element(path.fI)) &&
         (path.fSub.empty() || member(path.fSub)) && (path.fJ == FieldPath::kNone || element(path.fJ)) &&
         (path.fK == FieldPath::kNone || element(path.fK));
}

/// The text of the value at `path` in `record`, a valid JSON document; empty when there is none (see SeekValue).
std::string_view ValueText(std::string_view record, const FieldPath& path, bool plainKeys = false) {
  JsonScanner scan(record);
  JsonValue value;
  return SeekValue(scan, path, plainKeys) && scan.Value(value) ? value.fText : std::string_view();
}

/// The texts of the elements of the array at `path` in `record`, a valid JSON document.
std::vector<std::string_view> ElementTexts(std::string_view record, const FieldPath& path) {
  std::vector<std::string_view> texts;
  JsonScanner scan(record);
  // A path that leads nowhere, or to something other than an array, gives an empty list, which
  // callers must allow for when they index it.
  if (!SeekValue(scan, path, false) || scan.Peek() != '[' || !scan.OpenArray()) return texts;
  do {
    JsonValue value;
    if (!scan.Value(value)) break;
    texts.push_back(value.fText);
  } while (scan.NextElement());
  return texts;
}

const char* TypeName(element_type type) {
  switch (type) {
    case element_type::ARRAY: return "an array";
    case element_type::OBJECT: return "an object";
    // simdjson reports UINT64 only for integers too large for int64_t, a difference of no interest
    // in a message.
    case element_type::INT64:
    case element_type::UINT64: return "an integer";
    case element_type::DOUBLE: return "a fraction";
    case element_type::STRING: return "a string";
    case element_type::BOOL: return "a boolean";
    case element_type::NULL_VALUE: return "null";
  }
  return "something else";
}

/// The number of elements of an array, also beyond the 2^24 - 1 that the parsed document counts.
std::size_t ElementCount(array a) {
  const std::size_t n = a.size();
  // The stored count stops at 0xFFFFFF, so any smaller one is exact. Only at that value are the
  // elements walked one by one, which is slow but serves only the wording of a refusal.
  if (n < 0xFFFFFF) return n;
  std::size_t counted = 0;
  for (auto it = a.begin(); it != a.end(); ++it) ++counted;
  return counted;
}

}  // namespace

// Returns false in every case, so that a caller can record the fault and leave in one `return
// Fail(...)`.
bool JsonDomEventParser::Fail(const FieldPath& field, std::string message) {
  fField = field.Text();
  fMessage = std::move(message);
  return false;
}

bool JsonDomEventParser::WrongType(Element value, const FieldPath& field, const char* wanted) {
  return Fail(field, std::string("must be ") + wanted + ", not " + TypeName(value.type()));
}

template <std::size_t N, typename OnField>
bool JsonDomEventParser::ForEachField(object fields, const char* const (&names)[N], const char* array, std::size_t i,
                                      unsigned required, OnField&& onField) {
  const auto path = [&](std::string_view key) { return array ? FieldPath(array, i, key) : FieldPath(key); };
  unsigned seen = 0;
  for (key_value_pair field : fields) {
    // FieldIndex gives N for a name that is not in the table. The other results serve as bit
    // numbers in `seen`, so N must not exceed the bits of an unsigned.
    const unsigned k = FieldIndex(field.key, names);
    if (k == N) return Fail(path(field.key), "unknown field");
    const FieldPath name = path(names[k]);
    // The parsed document keeps both members when a key is repeated, so the repetition has to be
    // caught here.
    if (seen & (1u << k)) return Fail(name, "given twice");
    seen |= 1u << k;
    // The callback has already recorded its own fault; another Fail here would overwrite it.
    if (!onField(k, field.value, name)) return false;
  }
  // Missing fields are looked for last, so a bad value is reported before an absent field. With
  // `required` 0b111 and `seen` 0b101, field 1 is the one named.
  for (unsigned k = 0; k < N; ++k)
    if ((required & (1u << k)) && !(seen & (1u << k))) return Fail(path(names[k]), "missing");
  fSeen = seen;
  return true;
}

// Sorts the value into a kind with either its int64_t or its text, and leaves the verdict on range
// and wholeness to IntegerInRange, which also words the fault.
bool JsonDomEventParser::GetInteger(Element value, int64_t lo, int64_t hi, const FieldPath& field, int64_t& out,
                                    std::string_view spelling) {
  JsonKind kind = JsonKind::kInt64;
  int64_t v = 0;
  // Declared outside the switch because `text` may be a view of it and is still read after the
  // switch.
  std::string uint;
  std::string_view text;
  switch (value.type()) {
    case element_type::INT64: v = value.get_int64().value_unsafe(); break;
    case element_type::UINT64:
      kind = JsonKind::kUint64;
      uint = std::to_string(value.get_uint64().value_unsafe());
      text = uint;
      break;
    case element_type::DOUBLE:
      // The document keeps no spelling: it is found in the record.
      kind = JsonKind::kDouble;
      // A lookup scans the record from its start, so a caller with many numbers, such as
      // ParseTrace, passes the spelling instead.
      text = spelling.empty() ? ValueText(fText, field) : spelling;
      break;
    default: return WrongType(value, field, "an integer");
  }
  std::string fault;
  return IntegerInRange(kind, v, text, lo, hi, out, fault) || Fail(field, std::move(fault));
}

bool JsonDomEventParser::GetNumber(Element value, const FieldPath& field, double& out) {
  // Integers are numbers too: an azimuth of 75 is 75 degrees.
  if (value.get_double().get(out)) return WrongType(value, field, "a number");
  return true;
}

// fTrace needs no such release, since ParseTrace refuses an array above kMaxTraceWords before
// sizing it.
void JsonDomEventParser::ReleaseLarge() { ReleaseLargeParser(fParser, fTruth); }

// The record is searched only for an integer that came out as zero. The search asks for plain
// keys, so with an escaped key on the way the text is empty and the angle stays +0.
bool JsonDomEventParser::GetPointingAngle(Element value, const FieldPath& field, double& out) {
  if (!GetNumber(value, field, out)) return false;
  // An integer -0 is parsed as 0; its spelling keeps the sign, as -0.0 does.
  if (out == 0.0 && value.type() == element_type::INT64 && ValueText(fText, field, true) == "-0") out = -0.0;
  return true;
}

bool JsonDomEventParser::Parse(const char* text, std::size_t len, TEyeEvent& event) {
  fField.clear();
  fMessage.clear();
  fNotJson = false;
  // Set before any field is read, because GetInteger and GetPointingAngle look up spellings in it.
  // It is a view of the caller's bytes and means nothing once they are gone.
  fText = std::string_view(text, len);
  event.Clear();

  Element root;
  // The `false` stops simdjson from copying the text into a padded buffer of its own, which is why
  // the caller must provide the padding.
  if (auto e = fParser.parse(text, len, false).get(root)) {
    // This code also covers malformed numbers. Only when NumberOutOfRange finds one that is well
    // formed but too large is the record refused with fNotJson left false.
    if (e == simdjson::NUMBER_ERROR) {
      const std::string_view number = NumberOutOfRange(fText);
      if (!number.empty()) return Fail("", NumberOutOfRangeMessage(number));
    }
    fNotJson = true;
    return Fail("", std::string("not valid JSON: ") + simdjson::error_message(e));
  }
  object fields;
  if (root.get_object().get(fields)) return WrongType(root, "", "an event object");

  int64_t eventNo = 0, run = 0, eye = 0;
  // Stays true when the record has no fadc_data field, so leaving it out means the same as giving
  // true.
  bool fadc = true;
  // Made before the walk because ParsePixels dereferences it, wherever "pixels" stands in the
  // record.
  event.CreateFADCData();
  const auto onField = [&](unsigned k, Element value, const FieldPath&) {
    bool ok = true;
    switch (k) {
      case kEvent: ok = GetInteger(value, INT32_MIN, INT32_MAX, "event", eventNo); break;
      case kRun: ok = GetInteger(value, 0, kMaxU32, "run", run); break;
      case kEye: ok = GetInteger(value, 1, Kestrel::CameraGrid::kMaxEyes, "eye", eye); break;
      case kTimes: ok = ParseTimes(value, event); break;
      case kPointing: ok = ParsePointing(value, event); break;
      case kTrigger: ok = ParseTrigger(value, event); break;
      case kPixels: ok = ParsePixels(value, event); break;
      case kFadc:
        if (value.get_bool().get(fadc)) ok = WrongType(value, "fadc_data", "a boolean");
        break;
      case kTruth: {
        std::string error;
        CanonicalTruth(value, fTruth, fTruthKind, error);
        if (!error.empty()) ok = Fail("truth", error);
        break;
      }
    }
    return ok;
  };
  // Only event and eye are required; without a run field, `run` keeps its 0.
  if (!ForEachField(fields, kEventFields, nullptr, 0, (1u << kEvent) | (1u << kEye), onField)) return false;
  const unsigned seen = fSeen;

  // Waits for the end of the walk because fadc_data may come before or after the pixels whose
  // traces it has to agree with.
  if (!StoreHeader(event, eventNo, run, eye, fadc)) return Fail("fadc_data", kTracesWithoutFadc);
  // fTruth is not cleared between records, so without this test a record lacking the field would
  // be given the truth of an earlier one.
  if (seen & (1u << kTruth)) event.SetTruth(fTruth, fTruthKind);
  return CheckTriggerTimes(event);
}

bool JsonDomEventParser::ParseTimes(Element value, TEyeEvent& event) {
  array entries;
  if (value.get_array().get(entries)) return WrongType(value, "times", "an array");
  TEyeEventHeader& header = *event.GetEventHeader();
  std::size_t i = 0;
  for (Element entry : entries) {
    object fields;
    if (entry.get_object().get(fields)) return WrongType(entry, FieldPath("times", i), "an object");
    // Upper limits in the order of kTimesFields; the lower limit is 1 for the mirror and 0 for the
    // other two.
    static constexpr int64_t kHi[] = {kMaxMirror, kMaxU32, 999999999};
    int64_t v[3] = {};
    if (!ForEachField(fields, kTimesFields, "times", i, 0b111, [&](unsigned k, Element member, const FieldPath& name) {
          return GetInteger(member, k == 0 ? 1 : 0, kHi[k], name, v[k]);
        }))
      return false;
    // Refuses a mirror that already has an entry in this record.
    if (!StoreTimeStamp(header, v))
      return Fail(FieldPath("times", i, "mirror"), ListedTwice(static_cast<unsigned>(v[0])));
    ++i;
  }
  return true;
}

bool JsonDomEventParser::ParsePointing(Element value, TEyeEvent& event) {
  array entries;
  if (value.get_array().get(entries)) return WrongType(value, "pointing", "an array");
  TEyeGeometryData& geometry = *event.GetGeometryData();
  std::size_t i = 0;
  for (Element entry : entries) {
    object fields;
    if (entry.get_object().get(fields)) return WrongType(entry, FieldPath("pointing", i), "an object");
    int64_t mirror = 0, hash = 0;
    Kestrel::FdGeometry::_CameraPointingRec pointing;
    const auto onField = [&](unsigned k, Element member, const FieldPath& name) {
      switch (k) {
        case 0: return GetInteger(member, 1, kMaxMirror, name, mirror);
        case 1: return GetPointingAngle(member, name, pointing.fAzimuth);
        case 2: return GetPointingAngle(member, name, pointing.fElevation);
        default: return GetInteger(member, 0, kMaxU32, name, hash);
      }
    };
    // All four bits are required, so neither the zeros above nor the unset angles of `pointing`
    // can reach StorePointing.
    if (!ForEachField(fields, kPointingFields, "pointing", i, 0b1111, onField)) return false;
    const unsigned m = static_cast<unsigned>(mirror);
    if (!StorePointing(geometry, m, pointing, hash)) return Fail(FieldPath("pointing", i, "mirror"), ListedTwice(m));
    ++i;
  }
  return true;
}

bool JsonDomEventParser::ParseTrigger(Element value, TEyeEvent& event) {
  // Returning before CreatePixelData keeps null apart from [], which gives the event pixel data
  // without mirrors.
  if (value.is_null()) return true;
  array entries;
  if (value.get_array().get(entries)) return WrongType(value, "trigger", "an array or null");
  TEyePixelData& data = event.CreatePixelData();
  std::size_t i = 0;
  for (Element entry : entries) {
    object fields;
    if (entry.get_object().get(fields)) return WrongType(entry, FieldPath("trigger", i), "an object");
    int64_t mirror = 0;
    // Only remembered during the field walk and read afterwards, since "words" may come before the
    // "mirror" it belongs to.
    array words;
    const auto onField = [&](unsigned k, Element member, const FieldPath& name) {
      if (k == 0) return GetInteger(member, 1, kMaxMirror, name, mirror);
      return !member.get_array().get(words) || WrongType(member, name, "an array");
    };
    if (!ForEachField(fields, kTriggerFields, "trigger", i, 0b11, onField)) return false;
    const unsigned m = static_cast<unsigned>(mirror);
    if (data.GetPixelData(m)) return Fail(FieldPath("trigger", i, "mirror"), ListedTwice(m));
    TMirrorPixelData& mirrorData = *data.AddMirror(m);
    // Lets CheckTriggerTimes name the entry once the whole record is read. The array is not reset
    // between records, so it holds good only for mirrors listed in the current one.
    fTriggerEntry[m] = static_cast<unsigned>(i);
    fWordSeen.reset();
    const FieldPath wordsName("trigger", i, "words");
    std::size_t j = 0;
    for (Element word : words) {
      const FieldPath name = wordsName.At(j);
      array parts;
      if (word.get_array().get(parts)) return WrongType(word, name, "an array [column, bin, word]");
      if (parts.size() != 3)
        return Fail(name, "must hold 3 integers [column, bin, word], not " + std::to_string(ElementCount(parts)));
      static constexpr int64_t kLo[] = {1, 0, 0};
      static constexpr int64_t kHi[] = {TMirrorPixelData::kNColumns, TMirrorPixelData::kNBins - 1, kMaxU32};
      int64_t v[3] = {};
      unsigned p = 0;
      for (Element part : parts) {
        if (!GetInteger(part, kLo[p], kHi[p], name.At(p), v[p])) return false;
        ++p;
      }
      // Columns count from 1 and bins from 0: column 1, bin 0 is slot 0, and column 2, bin 5 is
      // slot kNBins + 5. The range checks above keep the slot inside the bitset.
      const std::size_t slot = static_cast<std::size_t>((v[0] - 1) * TMirrorPixelData::kNBins + v[1]);
      // The stored word cannot show a repetition, because a word of 0 is allowed; hence the
      // separate bitset, emptied for each mirror.
      if (fWordSeen.test(slot))
        return Fail(name, "column " + std::to_string(v[0]) + " and bin " + std::to_string(v[1]) + " are listed twice");
      fWordSeen.set(slot);
      mirrorData.SetPixelData(static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]), static_cast<uint32_t>(v[2]));
      ++j;
    }
    ++i;
  }
  return true;
}

// Leaves the words in fTrace for ParsePixels, which checks their number, since the resolution may
// be given after the trace.
bool JsonDomEventParser::ParseTrace(Element value, const FieldPath& field) {
  array words;
  if (value.get_array().get(words)) return WrongType(value, field, "an array");
  const std::size_t n = words.size();
  // The count may be capped at 0xFFFFFF, but that is still above the limit, so the test holds. It
  // comes before the resize so that an oversized array claims no memory.
  if (n > kMaxTraceWords)
    return Fail(field, std::to_string(ElementCount(words)) + " words, more than the 4000 of the finest resolution");
  fTrace.resize(n);
  std::size_t i = 0;
  std::vector<std::string_view> spellings;  // looked up once, for the first word that is no plain integer
  for (Element word : words) {
    if (word.type() == element_type::DOUBLE && spellings.empty()) spellings = ElementTexts(fText, field);
    int64_t v;
    if (!GetInteger(word, 0, 0xFFFF, field.At(i), v, i < spellings.size() ? spellings[i] : std::string_view()))
      return false;
    fTrace[i++] = static_cast<uint16_t>(v);
  }
  return true;
}

bool JsonDomEventParser::ParsePixels(Element value, TEyeEvent& event) {
  if (value.is_null()) return true;
  array entries;
  if (value.get_array().get(entries)) return WrongType(value, "pixels", "an array or null");
  TEyePixelList& list = event.CreatePixelList();
  TEyeFADCData& fadc = *event.GetFADCData();
  std::size_t i = 0;
  for (Element entry : entries) {
    object fields;
    if (entry.get_object().get(fields)) return WrongType(entry, FieldPath("pixels", i), "an object");
    // The last value is the resolution assumed when the field is left out; the other three are
    // required.
    int64_t v[4] = {0, 0, 0, kFADC_RESOLUTION_1000_BINS};
    const auto onField = [&](unsigned k, Element member, const FieldPath& name) {
      // Fields 0 to 3 are integers and field 4 is the trace. Resolution alone may be 0.
      return k < 4 ? GetInteger(member, k == 3 ? 0 : 1, kPixelHi[k], name, v[k]) : ParseTrace(member, name);
    };
    if (!ForEachField(fields, kPixelFields, "pixels", i, 0b111, onField)) return false;
    const unsigned seen = fSeen;
    const auto mirror = static_cast<unsigned>(v[0]), col = static_cast<unsigned>(v[1]),
               row = static_cast<unsigned>(v[2]), resolution = static_cast<unsigned>(v[3]);
    const Kestrel::_FdPixelNumber pixel = Kestrel::Fd::MakeFdPixelNumber(mirror, col, row);
    list.AddPixel(pixel);
    // Without a trace of its own this pixel would find the words of an earlier one in fTrace, so
    // the bit decides. The pixel is listed either way.
    if (seen & (1u << 4)) {
      const unsigned bins = TFADCData::GetNFADCBins(resolution);
      if (fTrace.size() != bins)
        return Fail(FieldPath("pixels", i, "trace"), WrongTraceLength(fTrace.size(), resolution, bins));
      // A null result means that the pixel already has a trace; listing it again without one is
      // not refused here.
      TFADCData* trace = fadc.AddFADCData(pixel);
      if (!trace) return Fail(FieldPath("pixels", i, "trace"), SecondTrace(mirror, col, row));
      trace->Set(pixel, resolution, fTrace.data(), fTrace.size());
    }
    ++i;
  }
  return true;
}

bool JsonDomEventParser::CheckTriggerTimes(const TEyeEvent& event) {
  // Mirrors count from 1, which leaves 0 free to mean that none lacks a time stamp. Run after the
  // walk, as "times" may follow "trigger".
  const unsigned m = MirrorWithoutTimeStamp(event);
  return m == 0 || Fail(FieldPath("trigger", fTriggerEntry[m], "mirror"), NoTimeStampMessage(m));
}

}  // namespace eyet3::eventio
