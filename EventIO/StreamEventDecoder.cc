/*
 * Decodes the binary payload of one event, a run of tagged sections, into a TEyeEvent. Decode
 * first walks over the section headers and notes where each known body lies, then decodes the
 * bodies in a fixed order, whatever their order in the payload. Later steps lean on earlier ones:
 * trigger data needs the time stamps, and traces need the pixels noted in fListed. The first fault
 * ends the work through Fail; the event may be partly filled by then, so its contents count only
 * when Decode returns true.
 */
#include "EventIO/StreamEventDecoder.h"

#include <cmath>
#include <cstring>

#include "EventIO/EventStreamLayout.h"
#include "EventIO/JsonEventParser.h"
#include "EventRecord/TFADCData.h"

namespace eyet3::eventio {

namespace {

using L = StreamLayout;
constexpr unsigned kMaxMirror = TEyeEventHeader::kMaxMirrors;

std::string SectionField(unsigned tag) { return std::string(SectionName(tag)) + " section"; }

bool ZeroBytes(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace

// Returns false in every case, so that a check can record its field and message and leave its
// method in one statement.
bool StreamEventDecoder::Fail(std::string field, std::string message) {
  fField = std::move(field);
  fMessage = std::move(message);
  return false;
}

bool StreamEventDecoder::Decode(const unsigned char* payload, std::size_t size, TEyeEvent& event,
                                std::shared_ptr<const void> owner) {
  fField.clear();
  fMessage.clear();
  fEndMarker = false;
  event.Clear();

  // Indexed by tag, which leaves slot 0 unused.
  Section sections[L::kMaxTag + 1];
  std::size_t pos = 0;
  while (pos < size) {
    // The length test below keeps pos from passing size, so these subtractions cannot wrap.
    if (size - pos < L::kSectionHeaderSize)
      return Fail("section at payload byte " + std::to_string(pos),
                  "the event ends inside a section header (" + std::to_string(size - pos) + " bytes left)");
    const unsigned tag = LoadU16(payload + pos);
    const unsigned reserved = LoadU16(payload + pos + 2);
    const std::size_t length = LoadU32(payload + pos + 4);
    // The length is compared with the bytes left rather than added to pos, so a huge length cannot
    // overflow the sum. With 12 bytes left after the header, a length of 12 passes and 13 is
    // refused.
    const std::size_t left = size - pos - L::kSectionHeaderSize;
    if (length > left)
      return Fail(SectionField(tag), "length " + std::to_string(length) + " runs past the end of the event (" +
                                         std::to_string(left) + " bytes left)");
    if (tag >= 1 && tag <= L::kMaxTag) {  // a section of a later minor version is skipped
      // An unknown tag skips these tests but not the length test above, which the walk needs to
      // step over its body.
      if (reserved) return Fail(SectionField(tag), "reserved bytes are not zero");
      if (sections[tag].fPresent) return Fail(SectionField(tag), "given twice");
      sections[tag] = Section{payload + pos + L::kSectionHeaderSize, length, true};
      // A payload without an end section is not refused here; the flag only records whether there
      // was one.
      if (tag == L::kEnd) fEndMarker = true;
    }
    pos += L::kSectionHeaderSize + length;
  }
  // The head is the only section an event must have. The others are decoded when present.
  if (!sections[L::kHead].fPresent) return Fail(SectionField(L::kHead), "missing");
  if (sections[L::kEnd].fPresent && sections[L::kEnd].fSize != 0)
    return Fail(SectionField(L::kEnd), "length " + std::to_string(sections[L::kEnd].fSize) + ", not 0");

  // Fixed order: the traces refer to the pixel list, the time check to the trigger data.
  if (!DecodeHead(sections[L::kHead], event)) return false;
  if (sections[L::kTimes].fPresent && !DecodeTimes(sections[L::kTimes], event)) return false;
  if (sections[L::kPointing].fPresent && !DecodePointing(sections[L::kPointing], event)) return false;
  if (sections[L::kTrigger].fPresent && !DecodeTrigger(sections[L::kTrigger], event)) return false;
  if (sections[L::kPixels].fPresent && !DecodePixels(sections[L::kPixels], event)) return false;
  // Only the traces receive the owner, since their words may go on referring to the payload after
  // this call.
  if (sections[L::kTraces].fPresent && !DecodeTraces(sections[L::kTraces], event, std::move(owner))) return false;
  if (sections[L::kTruth].fPresent && !DecodeTruth(sections[L::kTruth], event)) return false;
  return true;
}

// The body has a fixed layout: event number at byte 0, run number at 4, eye at 8, then three
// reserved bytes. The exact length test comes first because the reads below rely on it.
bool StreamEventDecoder::DecodeHead(const Section& s, TEyeEvent& event) {
  if (s.fSize != L::kHeadBytes)
    return Fail(SectionField(L::kHead), "length " + std::to_string(s.fSize) + ", not " + std::to_string(L::kHeadBytes));
  const unsigned eye = s.fBody[8];
  if (eye < 1 || eye > Kestrel::CameraGrid::kMaxEyes)
    return Fail("eye", "out of range: " + std::to_string(eye) + " (1..5)");
  if (!ZeroBytes(s.fBody + 9, 3)) return Fail(SectionField(L::kHead), "reserved bytes are not zero");
  event.GetEventHeader()->SetEventNo(LoadU32(s.fBody));
  event.GetEventHeader()->SetRunNo(LoadU32(s.fBody + 4));
  event.SetEyeNo(eye);
  return true;
}

// Checks a section made of a 4-byte count and entries of equal size, and leaves the count in n.
// The length has to match exactly: 3 entries of 12 bytes need 4 + 36 = 40 bytes. After success the
// caller can read n entries without testing the bounds again.
bool StreamEventDecoder::CountEntries(const Section& s, unsigned tag, std::size_t entryBytes, std::size_t maxEntries,
                                      std::size_t& n) {
  if (s.fSize < 4) return Fail(SectionField(tag), "length " + std::to_string(s.fSize) + ", too short for its count");
  n = LoadU32(s.fBody);
  if (n > maxEntries)
    return Fail(SectionField(tag), std::to_string(n) + " entries, more than " + std::to_string(maxEntries));
  // Worked out in 64 bits, as a count near 2^32 times the entry size would overflow 32 bits.
  const uint64_t need = 4 + uint64_t{n} * entryBytes;
  if (s.fSize != need)
    return Fail(SectionField(tag), "length " + std::to_string(s.fSize) + ", but " + std::to_string(n) +
                                       " entries take " + std::to_string(need) + " bytes");
  return true;
}

bool StreamEventDecoder::DecodeTimes(const Section& s, TEyeEvent& event) {
  std::size_t n;
  if (!CountEntries(s, L::kTimes, L::kTimeEntryBytes, kMaxMirror, n)) return false;
  TEyeEventHeader& header = *event.GetEventHeader();
  for (std::size_t i = 0; i < n; ++i) {
    // Entries follow the 4-byte count. Each has the mirror in its first byte, three reserved
    // bytes, the seconds at byte 4 and the nanoseconds at byte 8.
    const unsigned char* e = s.fBody + 4 + i * L::kTimeEntryBytes;
    const unsigned mirror = e[0];
    const uint32_t sec = LoadU32(e + 4), nsec = LoadU32(e + 8);
    if (mirror < 1 || mirror > kMaxMirror)
      return Fail(IndexedField("times", i, "mirror"), "out of range: " + std::to_string(mirror) + " (1..6)");
    if (!ZeroBytes(e + 1, 3)) return Fail(IndexedField("times", i), "reserved bytes are not zero");
    if (nsec > 999999999u)
      return Fail(IndexedField("times", i, "nsec"), "out of range: " + std::to_string(nsec) + " (0..999999999)");
    // A stamp already present counts as a repeat, so the header must hold none before the first
    // entry; Decode clears the event for this.
    if (header.GetRawMirrorTimeStamp(mirror))
      return Fail(IndexedField("times", i, "mirror"), "mirror " + std::to_string(mirror) + " is listed twice");
    header.SetRawMirrorTimeStamp(mirror, TTimeStamp(sec, nsec));
  }
  return true;
}

bool StreamEventDecoder::DecodePointing(const Section& s, TEyeEvent& event) {
  std::size_t n;
  if (!CountEntries(s, L::kPointing, L::kPointingEntryBytes, kMaxMirror, n)) return false;
  TEyeGeometryData& geometry = *event.GetGeometryData();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char* e = s.fBody + 4 + i * L::kPointingEntryBytes;
    const unsigned mirror = e[0];
    if (mirror < 1 || mirror > kMaxMirror)
      return Fail(IndexedField("pointing", i, "mirror"), "out of range: " + std::to_string(mirror) + " (1..6)");
    if (!ZeroBytes(e + 1, 3)) return Fail(IndexedField("pointing", i), "reserved bytes are not zero");
    Kestrel::FdGeometry::_CameraPointingRec pointing;
    pointing.fHashValue = LoadU32(e + 4);
    pointing.fAzimuth = LoadF64(e + 8);
    pointing.fElevation = LoadF64(e + 16);
    // Raw bytes can spell a NaN or an infinity, which a JSON number cannot express.
    if (!std::isfinite(pointing.fAzimuth)) return Fail(IndexedField("pointing", i, "azimuth"), "not a finite number");
    if (!std::isfinite(pointing.fElevation))
      return Fail(IndexedField("pointing", i, "elevation"), "not a finite number");
    if (geometry.HasCameraPointing(mirror))
      return Fail(IndexedField("pointing", i, "mirror"), "mirror " + std::to_string(mirror) + " is listed twice");
    geometry.SetCameraPointing(mirror, pointing);
  }
  return true;
}

// Entries vary in length with their word counts, so CountEntries does not fit. Instead, each
// entry's header and then its words are measured against the bytes left, and pos has to land
// exactly on the end of the section.
bool StreamEventDecoder::DecodeTrigger(const Section& s, TEyeEvent& event) {
  if (s.fSize < 4)
    return Fail(SectionField(L::kTrigger), "length " + std::to_string(s.fSize) + ", too short for its count");
  const std::size_t n = LoadU32(s.fBody);
  if (n > kMaxMirror) return Fail(SectionField(L::kTrigger), std::to_string(n) + " mirrors, more than 6");
  TEyePixelData& data = event.CreatePixelData();
  // Maps a mirror to its entry's index, so that the time stamp check at the end can name the entry
  // at fault.
  unsigned entryOf[kMaxMirror + 1] = {};
  std::size_t pos = 4;
  for (std::size_t i = 0; i < n; ++i) {
    if (s.fSize - pos < L::kTriggerMirrorBytes)
      return Fail(IndexedField("trigger", i), "the TRIG section ends inside the entry");
    const unsigned char* e = s.fBody + pos;
    const unsigned mirror = e[0];
    const std::size_t nWords = LoadU32(e + 4);
    if (mirror < 1 || mirror > kMaxMirror)
      return Fail(IndexedField("trigger", i, "mirror"), "out of range: " + std::to_string(mirror) + " (1..6)");
    if (!ZeroBytes(e + 1, 3)) return Fail(IndexedField("trigger", i), "reserved bytes are not zero");
    if (nWords > TMirrorPixelData::kNColumns * TMirrorPixelData::kNBins)
      return Fail(IndexedField("trigger", i, "words"), std::to_string(nWords) + " words, more than 2000");
    pos += L::kTriggerMirrorBytes;
    // Dividing the bytes left avoids a product with the count. With 6-byte words and 20 bytes
    // left, 3 words fit and 4 are refused.
    if ((s.fSize - pos) / L::kTriggerWordBytes < nWords)
      return Fail(IndexedField("trigger", i, "words"),
                  std::to_string(nWords) + " words run past the end of the TRIG section");
    // Has to come before AddMirror, which makes the mirror present even when its entry has no
    // words.
    if (data.GetPixelData(mirror))
      return Fail(IndexedField("trigger", i, "mirror"), "mirror " + std::to_string(mirror) + " is listed twice");
    TMirrorPixelData& words = *data.AddMirror(mirror);
    entryOf[mirror] = static_cast<unsigned>(i);
    // Cleared for each mirror, since different mirrors may use the same column and bin.
    fWordSeen.reset();
    for (std::size_t j = 0; j < nWords; ++j, pos += L::kTriggerWordBytes) {
      const unsigned char* w = s.fBody + pos;
      const unsigned col = w[0], bin = w[1];
      // A lambda, so that the name is spelt out only for a word that is refused, not for each of
      // up to 2000 words.
      const auto name = [&] { return FieldPath("trigger", i, "words").At(j).Text(); };
      if (col < 1 || col > TMirrorPixelData::kNColumns)
        return Fail(name(), "column out of range: " + std::to_string(col) + " (1..20)");
      if (bin >= TMirrorPixelData::kNBins) return Fail(name(), "bin out of range: " + std::to_string(bin) + " (0..99)");
      // Columns count from 1 and bins from 0: column 2, bin 5 is slot 105, and column 20, bin 99
      // is the last, 1999.
      const std::size_t slot = (col - 1) * TMirrorPixelData::kNBins + bin;
      // Repeats are found by this bit and not by the stored word, because a listed word may itself
      // be zero.
      if (fWordSeen.test(slot))
        return Fail(name(), "column " + std::to_string(col) + " and bin " + std::to_string(bin) + " are listed twice");
      fWordSeen.set(slot);
      words.SetPixelData(col, bin, LoadU32(w + 2));
    }
  }
  if (pos != s.fSize)
    return Fail(SectionField(L::kTrigger),
                "length " + std::to_string(s.fSize) + ", but its mirrors take " + std::to_string(pos) + " bytes");
  // Goes by mirror number, so when several mirrors lack a stamp the lowest one is named, whatever
  // the order of the entries.
  for (unsigned m = 1; m <= kMaxMirror; ++m)
    if (data.GetPixelData(m) && !event.GetEventHeader()->GetRawMirrorTimeStamp(m))
      return Fail(IndexedField("trigger", entryOf[m], "mirror"),
                  "mirror " + std::to_string(m) + " has trigger data but no time stamp in times");
  return true;
}

bool StreamEventDecoder::DecodePixels(const Section& s, TEyeEvent& event) {
  std::size_t n;
  // The count is bounded by the section length, checked against it before anything is reserved.
  if (!CountEntries(s, L::kPixels, 2, SIZE_MAX, n)) return false;
  // Created even for a count of 0, so an empty pixel list stays distinct from an absent one.
  TEyePixelList& list = event.CreatePixelList();
  list.Reserve(static_cast<unsigned>(n));
  // DecodeTraces reads these bits to tell whether a trace's pixel is listed.
  fListed.reset();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned no = LoadU16(s.fBody + 4 + 2 * i);
    if (no < 1 || no > Kestrel::Fd::kMaxPixelNo)
      return Fail(IndexedField("pixels", i), "pixel number out of range: " + std::to_string(no) + " (1..2640)");
    Kestrel::_FdPixelNumber pixel;
    pixel.fWord = static_cast<uint16_t>(no);
    list.AddPixel(pixel);
    // A pixel given twice is no fault: it joins the list both times, and its bit is simply set
    // again.
    fListed.set(no);
  }
  return true;
}

// Reads entries made of a header (pixel number, resolution, one reserved byte) and 16-bit words.
// No word count is stored, since the resolution fixes it. As with the trigger data, each part is
// measured against the bytes left before it is read.
bool StreamEventDecoder::DecodeTraces(const Section& s, TEyeEvent& event, std::shared_ptr<const void> owner) {
  if (s.fSize < 4)
    return Fail(SectionField(L::kTraces), "length " + std::to_string(s.fSize) + ", too short for its count");
  const std::size_t n = LoadU32(s.fBody);
  if (n > Kestrel::Fd::kMaxPixelNo)
    return Fail(SectionField(L::kTraces), std::to_string(n) + " traces, more than one per pixel");
  TEyeFADCData& fadc = event.CreateFADCData();
  // Comes before the first trace is added, because whether the memory is kept decides if words are
  // referred to or copied. The owner handed in has to keep the payload itself alive.
  if (owner) fadc.KeepBytes(std::move(owner));
  // fListed is reset only in DecodePixels, so for an event without a pixel list it may still hold
  // an earlier event's pixels. This flag keeps those from counting.
  const bool haveList = event.GetPixelList() != nullptr;
  std::size_t pos = 4;
  for (std::size_t i = 0; i < n; ++i) {
    if (s.fSize - pos < L::kTraceHeaderBytes)
      return Fail(IndexedField("traces", i), "the TRAC section ends inside the entry");
    const unsigned char* e = s.fBody + pos;
    const unsigned no = LoadU16(e), resolution = e[2];
    if (no < 1 || no > Kestrel::Fd::kMaxPixelNo)
      return Fail(IndexedField("traces", i, "pixel"),
                  "pixel number out of range: " + std::to_string(no) + " (1..2640)");
    if (resolution >= TFADCData::kNResolutions)
      return Fail(IndexedField("traces", i, "resolution"), "out of range: " + std::to_string(resolution) + " (0..2)");
    if (e[3]) return Fail(IndexedField("traces", i), "reserved bytes are not zero");
    pos += L::kTraceHeaderBytes;
    // The resolution has been checked by now, as it selects the number of words.
    const std::size_t bins = TFADCData::GetNFADCBins(resolution);
    // A word takes two bytes, so 2001 bytes left hold 1000 words, the odd byte counting for
    // nothing.
    if ((s.fSize - pos) / 2 < bins)
      return Fail(IndexedField("traces", i, "words"), std::to_string(bins) + " words (resolution " +
                                                          std::to_string(resolution) +
                                                          ") run past the end of the TRAC section");
    if (!haveList || !fListed.test(no))
      return Fail(IndexedField("traces", i, "pixel"),
                  "a trace for pixel " + std::to_string(no) + ", which is not in the pixel list");
    Kestrel::_FdPixelNumber pixel;
    pixel.fWord = static_cast<uint16_t>(no);
    // The words are referred to where they are when the payload's memory is kept, else copied.
    if (!fadc.AddFADCDataAt(pixel, resolution, s.fBody + pos, bins))
      return Fail(IndexedField("traces", i, "pixel"),
                  "a second trace for pixel " + std::to_string(no) + " (a pixel holds one trace)");
    pos += 2 * bins;
  }
  // Bytes left over after the last trace are refused, so a count that is too small does not pass
  // unnoticed.
  if (pos != s.fSize)
    return Fail(SectionField(L::kTraces),
                "length " + std::to_string(s.fSize) + ", but its traces take " + std::to_string(pos) + " bytes");
  return true;
}

// Brings the truth text into its canonical form before the event takes it. Failure is told by a
// non-empty error string, and the event's truth is then left unset.
bool StreamEventDecoder::DecodeTruth(const Section& s, TEyeEvent& event) {
  std::string error;
  fTruthText.Canonicalize(std::string_view(reinterpret_cast<const char*>(s.fBody), s.fSize), fTruth, fTruthKind, error);
  if (!error.empty()) return Fail("truth", error);
  // fTruth is given up here and must not be read again until the next Canonicalize fills it.
  event.SetTruth(std::move(fTruth), fTruthKind);
  return true;
}

}  // namespace eyet3::eventio
