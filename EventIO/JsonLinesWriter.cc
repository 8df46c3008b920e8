/*
 * Encodes one event as a single line of JSON, appended straight to the caller's string. Encode
 * first lets fCheck refuse the event, then runs the Append steps in a fixed order. AppendHead
 * opens the object and has to come first, since the later steps begin their output with a comma.
 * The truth text is taken from the same fCheck, so it belongs to the event just checked. When the
 * line grows too long, the string is cut back to where the event began.
 */
#include "EventIO/JsonLinesWriter.h"

#include <charconv>
#include <cstring>

#include "EventIO/OutputSink.h"

namespace eyet3::eventio {

namespace {

void AppendInt(std::string& out, int64_t value) {
  // A 64-bit integer takes at most 20 characters with its sign, so to_chars has room enough and
  // its error code needs no test.
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, value);
  out.append(text, r.ptr);
}

void AppendTrace(std::string& out, const TFADCData& trace) {
  // At most 6 bytes per word ("65535,"); written in place, then trimmed.
  const std::size_t start = out.size();
  const unsigned n = trace.GetNFADCBins();
  // The 2 is for the brackets, so 100 words get 602 bytes. Resizing may move the string's memory,
  // which is why p is taken only afterwards.
  out.resize(start + 2 + 6 * std::size_t{n});
  char* p = out.data() + start;
  *p++ = '[';
  const TFADCWord* words = trace.GetFADCTrace();
  for (unsigned i = 0; i < n; ++i) {
    if (i) *p++ = ',';
    p = std::to_chars(p, p + 5, words[i].fWord).ptr;
  }
  *p++ = ']';
  // The length counts from the front of the string, not from start, so the text before the trace
  // is kept.
  out.resize(static_cast<std::size_t>(p - out.data()));
}

}  // namespace

void AppendJsonDouble(std::string& out, double value) {
  char text[40];
  // Gives the shortest text that reads back as the same value. Two bytes are held back for the
  // ".0" added below: 75 becomes "75.0", while 1e+30 already has its exponent and stays as it is.
  const auto r = std::to_chars(text, text + sizeof text - 2, value);
  char* end = r.ptr;
  // "75" or "-0" would read back as an integer, and a large one might not read back at all.
  if (!std::memchr(text, '.', static_cast<std::size_t>(end - text)) &&
      !std::memchr(text, 'e', static_cast<std::size_t>(end - text))) {
    *end++ = '.';
    *end++ = '0';
  }
  out.append(text, end);
}

JsonLinesWriter::JsonLinesWriter(std::unique_ptr<Sink> sink, std::string name)
    : EventWriter(std::move(sink), std::move(name), EventFormat::kJsonLines) {}

namespace {

/// Refuses a line longer than a reader accepts, leaving `out` as it was at `start`.
bool TooLong(std::string& out, std::size_t start, std::string& error) {
  // Measured before the cut, for the message. It says "at least" because AppendPixels may have
  // stopped in the middle of the line.
  const std::size_t length = out.size() - start;
  out.resize(start);
  error = "the event takes at least " + std::to_string(length) + " bytes as a JSON line, more than the " +
          std::to_string(EventFileLimits::kMaxEventBytes) + " of a line";
  return false;
}

}  // namespace

void JsonLinesWriter::AppendHead(const TEyeEvent& event, std::string& out) {
  const TEyeEventHeader& header = *event.GetEventHeader();
  out += "{\"event\":";
  // Written as a signed 32-bit number: 0xFFFFFFFF comes out as -1.
  AppendInt(out, static_cast<int32_t>(header.GetEventNo()));
  out += ",\"run\":";
  AppendInt(out, header.GetRunNo());
  out += ",\"eye\":";
  AppendInt(out, header.GetEyeNo());
}

void JsonLinesWriter::AppendTimes(const TEyeEvent& event, std::string& out) {
  const TEyeEventHeader& header = *event.GetEventHeader();
  // Left out when there are none, as the pointings are.
  bool any = false;
  for (unsigned m = 1; m <= TEyeEventHeader::kMaxMirrors; ++m) {
    const TTimeStamp* stamp = header.GetRawMirrorTimeStamp(m);
    if (!stamp) continue;
    // The first stamp found opens the array and later ones add a comma, so `any` also tells
    // whether a closing bracket is due.
    out += any ? "," : ",\"times\":[";
    any = true;
    out += "{\"mirror\":";
    AppendInt(out, m);
    out += ",\"sec\":";
    AppendInt(out, stamp->GetSec());
    out += ",\"nsec\":";
    AppendInt(out, stamp->GetNanoSec());
    out += '}';
  }
  if (any) out += ']';
}

void JsonLinesWriter::AppendPointing(const TEyeEvent& event, std::string& out) {
  const TEyeGeometryData& geometry = *event.GetGeometryData();
  bool any = false;
  for (unsigned m = 1; m <= TEyeGeometryData::kMaxMirrors; ++m) {
    if (!geometry.HasCameraPointing(m)) continue;
    Kestrel::FdGeometry::_CameraPointingRec p;
    geometry.GetCameraPointing(m, p);
    out += any ? "," : ",\"pointing\":[";
    any = true;
    out += "{\"mirror\":";
    AppendInt(out, m);
    out += ",\"azimuth\":";
    AppendJsonDouble(out, p.fAzimuth);
    out += ",\"elevation\":";
    AppendJsonDouble(out, p.fElevation);
    out += ",\"hash\":";
    AppendInt(out, p.fHashValue);
    out += '}';
  }
  if (any) out += ']';
}

// Null means that the event has no trigger data at all; an empty array means that it has some, but
// for no mirror. Only words other than zero are written, so a mirror whose words are all zero
// still appears, with an empty "words" list.
void JsonLinesWriter::AppendTrigger(const TEyeEvent& event, std::string& out) {
  if (const TEyePixelData* trigger = event.GetPixelData()) {
    out += ",\"trigger\":[";
    bool firstMirror = true;
    for (unsigned m = 1; m <= TEyePixelData::kMaxMirrors; ++m) {
      const TMirrorPixelData* words = trigger->GetPixelData(m);
      if (!words) continue;
      if (!firstMirror) out += ',';
      firstMirror = false;
      out += "{\"mirror\":";
      AppendInt(out, m);
      out += ",\"words\":[";
      bool firstWord = true;
      for (unsigned col = 1; col <= TMirrorPixelData::kNColumns; ++col)
        for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) {
          const uint32_t word = words->GetPixelData(col, bin)->fWord;
          if (!word) continue;
          if (!firstWord) out += ',';
          firstWord = false;
          out += '[';
          AppendInt(out, col);
          out += ',';
          AppendInt(out, bin);
          out += ',';
          AppendInt(out, word);
          out += ']';
        }
      out += "]}";
    }
    out += ']';
  } else {
    out += ",\"trigger\":null";
  }
}

// On false, `out` holds an unfinished line, which Encode removes through TooLong.
bool JsonLinesWriter::AppendPixels(const TEyeEvent& event, std::size_t start, std::string& out) {
  const TEyeFADCData* fadc = event.GetFADCData();
  if (const TEyePixelList* list = event.GetPixelList()) {
    out += ",\"pixels\":[";
    // The bits are indexed by pixel number and hold for one event only; left over from the last
    // event, they would suppress this one's traces.
    fTraceWritten.reset();
    for (unsigned i = 0; i < list->GetNumPixels(); ++i) {
      const Kestrel::_FdPixelNumber* pixel = list->GetPixel(i);
      const unsigned no = pixel->GetPixelNo();
      if (i) out += ',';
      out += "{\"mirror\":";
      AppendInt(out, Kestrel::Fd::GetEyeMirrorNo(pixel));
      out += ",\"col\":";
      AppendInt(out, Kestrel::Fd::GetColumnNo(Kestrel::Fd::GetPixelNumber(pixel)));
      out += ",\"row\":";
      AppendInt(out, Kestrel::Fd::GetRowNo(Kestrel::Fd::GetPixelNumber(pixel)));
      // A pixel listed twice carries its trace on its first entry.
      const TFADCData* trace = fadc ? fadc->GetFADCData(no) : nullptr;
      if (trace && !fTraceWritten.test(no)) {
        fTraceWritten.set(no);
        out += ",\"resolution\":";
        AppendInt(out, trace->GetTraceResolution());
        out += ",\"trace\":";
        AppendTrace(out, *trace);
      }
      out += '}';
      // A pixel list can make a line many times longer than its stream frame: stop before it grows far.
      if (out.size() - start > EventFileLimits::kMaxEventBytes) return false;
    }
    out += ']';
  } else {
    out += ",\"pixels\":null";
  }
  return true;
}

bool JsonLinesWriter::Encode(const TEyeEvent& event, std::string& out, std::string& error) {
  // Nothing has been appended yet, so a refusal here leaves `out` untouched.
  error = fCheck.Check(event);
  if (!error.empty()) return false;
  const std::size_t start = out.size();
  AppendHead(event, out);
  AppendTimes(event, out);
  AppendPointing(event, out);
  AppendTrigger(event, out);
  if (!AppendPixels(event, start, out)) return TooLong(out, start, error);
  const TEyeFADCData* fadc = event.GetFADCData();
  // Stated on its own, because FADC data may be present without any trace, which the pixel entries
  // would not show.
  out += fadc ? ",\"fadc_data\":true" : ",\"fadc_data\":false";
  if (!fCheck.Truth().empty()) {
    out += ",\"truth\":";
    // Goes in as it stands, without quotes or escapes, so it has to be JSON text already.
    out += fCheck.Truth();
  }
  out += '}';
  // Catches what the test in AppendPixels does not see: the text after the last pixel, above all
  // the truth, and events without a pixel list. The newline is added later and does not count
  // towards the limit.
  if (out.size() - start > EventFileLimits::kMaxEventBytes) return TooLong(out, start, error);
  out += '\n';
  return true;
}

}  // namespace eyet3::eventio
