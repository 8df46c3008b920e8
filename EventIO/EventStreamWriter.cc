/*
 * Turns events into the frames of the binary stream: a header with sync marker, length and two
 * checksums, then a payload of tagged sections. Encode checks the event, leaves the header fields
 * zero, lets the section encoders append to the output buffer, and seals the frame once its size
 * is known. Places in the buffer are kept as offsets, since appending can reallocate it.
 * EncodeFileEnd later adds an end section to the last frame, or rewrites the file header when
 * there was no frame, so it needs those bytes still in the buffer.
 */
#include "EventIO/EventStreamWriter.h"

#include "EventIO/EventStreamLayout.h"
#include "EventIO/OutputSink.h"

namespace eyet3::eventio {

namespace {

using L = StreamLayout;

/// Opens a section; returns the position of its length, to be filled by EndSection.
std::size_t BeginSection(std::string& out, unsigned tag) {
  PutU16(out, tag);
  PutU16(out, 0);
  const std::size_t at = out.size();
  // The length is unknown until the body is appended, so a zero holds its place.
  PutU32(out, 0);
  return at;
}

void EndSection(std::string& out, std::size_t lengthAt) {
  // The 4 subtracted is the length field itself, so only the body is counted: a times section with
  // two stamps gives 4 + 2 * 12 = 28.
  StoreU32(&out[lengthAt], static_cast<uint32_t>(out.size() - lengthAt - 4));
}

void PutMirror(std::string& out, unsigned mirror) {
  // The zeros pad the mirror number to four bytes.
  PutU8(out, mirror);
  PutU8(out, 0);
  PutU16(out, 0);
}

}  // namespace

EventStreamWriter::EventStreamWriter(std::unique_ptr<Sink> sink, std::string name)
    : EventWriter(std::move(sink), std::move(name), EventFormat::kEventStream) {}

namespace {

void PutFileHeader(std::string& out, bool emptyAndWhole) {
  const std::size_t start = out.size();
  out.append(reinterpret_cast<const char*>(L::kMagic), sizeof L::kMagic);
  PutU16(out, L::kVersionMajor);
  PutU16(out, L::kVersionMinor);
  // Counts the entire header, checksum included, and is 4 more when the flag word follows.
  PutU32(out, static_cast<uint32_t>(L::kFileHeaderSize + (emptyAndWhole ? 4 : 0)));
  if (emptyAndWhole) PutU32(out, L::kFlagEmptyAndWhole);
  // Covers everything from the magic on, so it has to be appended last.
  PutU32(out, Crc32(out.data() + start, out.size() - start));
}

/// Sets the length and both checksums of the frame at `frame`, whose payload runs to the end of `out`.
void SealFrame(std::string& out, std::size_t frame) {
  const std::size_t payload = frame + L::kFrameHeaderSize;
  const std::size_t length = out.size() - payload;
  StoreU32(&out[frame + 8], static_cast<uint32_t>(length));
  StoreU32(&out[frame + 12], Crc32(out.data() + payload, length));
  // The header checksum covers the first 16 bytes, among them the length and the payload checksum,
  // so it must be computed after both are stored.
  StoreU32(&out[frame + 16], Crc32(out.data() + frame, 16));
}

}  // namespace

void EventStreamWriter::EncodeFileHeader(std::string& out) { PutFileHeader(out, false); }

void EventStreamWriter::EncodeFileEnd(std::string& out, std::size_t lastEvent) {
  if (lastEvent == std::string::npos) {
    // No frame: the file header, still unwritten, says that the file is whole and empty.
    if (out.size() == L::kFileHeaderSize) {
      // The flag also changes the size field and the checksum, so the header is built anew rather
      // than appended to.
      out.clear();
      PutFileHeader(out, true);
    }
    return;
  }
  // The last frame gets the END section (its payload ends the buffer) and new checksums.
  const std::size_t at = BeginSection(out, L::kEnd);
  EndSection(out, at);
  // Overwrites the fields stored when the frame was first sealed: with the eight bytes of the
  // empty section, a payload of 100 bytes is now 108.
  SealFrame(out, lastEvent);
}

void EventStreamWriter::EncodeHead(const TEyeEvent& event, std::string& out) {
  const TEyeEventHeader& header = *event.GetEventHeader();
  const std::size_t at = BeginSection(out, L::kHead);
  PutU32(out, header.GetEventNo());
  PutU32(out, header.GetRunNo());
  PutMirror(out, header.GetEyeNo());
  EndSection(out, at);
}

void EventStreamWriter::EncodeTimes(const TEyeEvent& event, std::string& out) {
  const TEyeEventHeader& header = *event.GetEventHeader();
  unsigned n = 0;
  // The count precedes the entries in the section, so the stamps are counted in a pass of their
  // own; both loops must select the same mirrors.
  for (unsigned m = 1; m <= TEyeEventHeader::kMaxMirrors; ++m) n += header.GetRawMirrorTimeStamp(m) != nullptr;
  if (n) {
    const std::size_t at = BeginSection(out, L::kTimes);
    PutU32(out, n);
    for (unsigned m = 1; m <= TEyeEventHeader::kMaxMirrors; ++m)
      if (const TTimeStamp* stamp = header.GetRawMirrorTimeStamp(m)) {
        PutMirror(out, m);
        PutU32(out, stamp->GetSec());
        PutU32(out, static_cast<uint32_t>(stamp->GetNanoSec()));
      }
    EndSection(out, at);
  }
}

void EventStreamWriter::EncodePointing(const TEyeEvent& event, std::string& out) {
  const TEyeGeometryData& geometry = *event.GetGeometryData();
  unsigned n = 0;
  for (unsigned m = 1; m <= TEyeGeometryData::kMaxMirrors; ++m) n += geometry.HasCameraPointing(m);
  // Without any camera pointing the section is left out, not written with a count of zero.
  if (n) {
    const std::size_t at = BeginSection(out, L::kPointing);
    PutU32(out, n);
    for (unsigned m = 1; m <= TEyeGeometryData::kMaxMirrors; ++m) {
      if (!geometry.HasCameraPointing(m)) continue;
      Kestrel::FdGeometry::_CameraPointingRec p;
      geometry.GetCameraPointing(m, p);
      PutMirror(out, m);
      PutU32(out, p.fHashValue);
      PutF64(out, p.fAzimuth);
      PutF64(out, p.fElevation);
    }
    EndSection(out, at);
  }
}

void EventStreamWriter::EncodeTrigger(const TEyeEvent& event, std::string& out) {
  // The section depends on the trigger object alone: one that holds no mirror still gives a
  // section, with count 0.
  if (const TEyePixelData* trigger = event.GetPixelData()) {
    const std::size_t at = BeginSection(out, L::kTrigger);
    unsigned n = 0;
    for (unsigned m = 1; m <= TEyePixelData::kMaxMirrors; ++m) n += trigger->GetPixelData(m) != nullptr;
    PutU32(out, n);
    for (unsigned m = 1; m <= TEyePixelData::kMaxMirrors; ++m) {
      const TMirrorPixelData* words = trigger->GetPixelData(m);
      if (!words) continue;
      PutMirror(out, m);
      const std::size_t countAt = out.size();
      // Filled in after the loops, which find out how many words are nonzero.
      PutU32(out, 0);
      uint32_t count = 0;
      for (unsigned col = 1; col <= TMirrorPixelData::kNColumns; ++col)
        for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) {
          const uint32_t word = words->GetPixelData(col, bin)->fWord;
          // Zero words are left out, so each word kept carries its column and bin. A mirror with
          // three of them takes 4 + 4 + 3 * 6 = 26 bytes.
          if (!word) continue;
          PutU8(out, col);
          PutU8(out, bin);
          PutU32(out, word);
          ++count;
        }
      StoreU32(&out[countAt], count);
    }
    EndSection(out, at);
  }
}

void EventStreamWriter::EncodePixels(const TEyeEvent& event, std::string& out) {
  const TEyePixelList* list = event.GetPixelList();
  // An empty list still gets a section, with count 0, which keeps it distinct from an event
  // without a list.
  if (list) {
    const std::size_t at = BeginSection(out, L::kPixels);
    PutU32(out, list->GetNumPixels());
    for (unsigned i = 0; i < list->GetNumPixels(); ++i) PutU16(out, list->GetPixel(i)->fWord);
    EndSection(out, at);
  }
}

void EventStreamWriter::EncodeTraces(const TEyeEvent& event, std::string& out) {
  const TEyePixelList* list = event.GetPixelList();
  if (const TEyeFADCData* fadc = event.GetFADCData()) {
    const std::size_t at = BeginSection(out, L::kTraces);
    // This count comes from the FADC data but the entries from the pixel list, so the two agree
    // when each trace has its pixel listed exactly once or more.
    PutU32(out, fadc->GetNTraces());
    // In pixel list order, so that a stream converted from JSON and back comes out the same.
    fTraceWritten.reset();
    for (unsigned i = 0; list && i < list->GetNumPixels(); ++i) {
      const unsigned no = list->GetPixel(i)->GetPixelNo();
      const TFADCData* trace = fadc->GetFADCData(no);
      // A listed pixel may have no trace, and one listed twice must not have its trace written
      // twice.
      if (!trace || fTraceWritten.test(no)) continue;
      fTraceWritten.set(no);
      PutU16(out, no);
      PutU8(out, trace->GetTraceResolution());
      PutU8(out, 0);
      const TFADCWord* words = trace->GetFADCTrace();
      const unsigned bins = trace->GetNFADCBins();
      // The stream stores words low byte first, so a little-endian host can copy the samples as
      // one block; the other branch gives the same bytes one word at a time.
      if (kHostLittleEndian) {
        out.append(reinterpret_cast<const char*>(words), 2 * std::size_t{bins});
      } else {
        for (unsigned k = 0; k < bins; ++k) PutU16(out, words[k].fWord);
      }
    }
    EndSection(out, at);
  }
}

// Takes the truth from fCheck and not from an event, so Encode has to run the check on the same
// event first.
void EventStreamWriter::EncodeTruth(std::string& out) {
  if (!fCheck.Truth().empty()) {
    const std::size_t at = BeginSection(out, L::kTruth);
    out += fCheck.Truth();
    EndSection(out, at);
  }
}

bool EventStreamWriter::Encode(const TEyeEvent& event, std::string& out, std::string& error) {
  // Comes before the first append, so an event refused here leaves the buffer untouched.
  error = fCheck.Check(event);
  if (!error.empty()) return false;
  const std::size_t frame = out.size();
  out.append(reinterpret_cast<const char*>(L::kSync), sizeof L::kSync);
  out.append(12, '\0');  // length, payload CRC and header CRC, filled below
  const std::size_t payload = out.size();
  // Sections in tag order, each left out when the event has none (HEAD always written).
  EncodeHead(event, out);
  EncodeTimes(event, out);
  EncodePointing(event, out);
  EncodeTrigger(event, out);
  EncodePixels(event, out);
  EncodeTraces(event, out);
  EncodeTruth(out);

  // Room is left for the END section the last frame gets, so that any frame written may be the last.
  const std::size_t length = out.size() - payload;
  if (length + L::kSectionHeaderSize > EventFileLimits::kMaxEventBytes) {
    // Takes back the frame with its header, leaving earlier events as they were. A payload of
    // exactly kMaxEventBytes less kSectionHeaderSize is still accepted.
    out.resize(frame);
    error = "the event takes " + std::to_string(length) + " bytes in the event stream, more than the " +
            std::to_string(EventFileLimits::kMaxEventBytes) + " of a frame";
    return false;
  }
  // The payload must run to the end of the buffer here, so nothing may be appended between the
  // sections and this call.
  SealFrame(out, frame);
  return true;
}

}  // namespace eyet3::eventio
