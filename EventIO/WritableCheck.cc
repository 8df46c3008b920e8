/*
 * Decides whether an event can be written without loss, and returns the first obstacle found as a
 * sentence, or an empty string. The checks run from the header through mirrors, pixel list and
 * traces to the truth text. The pixel list is read before the traces because it fills the bit set
 * they are tested against. A canonical view of the truth is set only once all else has passed.
 */
#include "EventIO/WritableCheck.h"

#include <cmath>

namespace eyet3::eventio {

std::string WritableCheck::Check(const TEyeEvent& event) {
  // Cleared first, so that a refused event leaves Truth() empty rather than showing the text of
  // the event before.
  fTruth.clear();
  fTruthView = {};
  const TEyeEventHeader& header = *event.GetEventHeader();
  const unsigned eye = header.GetEyeNo();
  if (eye < 1 || eye > Kestrel::CameraGrid::kMaxEyes) return "eye " + std::to_string(eye) + " is not 1..5";
  if (event.GetGeometryData()->GetEyeNo() != eye)
    return "the geometry data is of eye " + std::to_string(event.GetGeometryData()->GetEyeNo()) +
           ", the header of eye " + std::to_string(eye);
  for (unsigned m = 1; m <= TEyeEventHeader::kMaxMirrors; ++m) {
    const TTimeStamp* stamp = header.GetRawMirrorTimeStamp(m);
    // A negative count is printed as unsigned, so -1 reads 4294967295 and the words "more than
    // 999999999" still hold.
    if (stamp && (stamp->GetNanoSec() < 0 || stamp->GetNanoSec() > 999999999))
      return "the time stamp of mirror " + std::to_string(m) + " has " +
             std::to_string(static_cast<uint32_t>(stamp->GetNanoSec())) + " ns, more than 999999999";
    if (event.GetGeometryData()->HasCameraPointing(m)) {
      Kestrel::FdGeometry::_CameraPointingRec p;
      event.GetGeometryData()->GetCameraPointing(m, p);
      if (!std::isfinite(p.fAzimuth) || !std::isfinite(p.fElevation))
        return "the pointing of mirror " + std::to_string(m) + " is not finite";
    }
    if (event.GetPixelData() && event.GetPixelData()->GetPixelData(m) && !stamp)
      return "mirror " + std::to_string(m) + " has trigger data but no time stamp";
  }

  fListed.reset();
  if (const TEyePixelList* list = event.GetPixelList()) {
    for (unsigned i = 0; i < list->GetNumPixels(); ++i) {
      const Kestrel::_FdPixelNumber& pixel = *list->GetPixel(i);
      // This must precede the set() below, which throws for an index beyond the bit set; a
      // repeated entry passes and sets the same bit again.
      if (!IsPlainPixel(pixel))
        return "pixel list entry " + std::to_string(i) + " is not a plain pixel number 1..2640 (word " +
               std::to_string(pixel.fWord) + ")";
      fListed.set(pixel.fWord);
    }
  }
  if (const TEyeFADCData* fadc = event.GetFADCData()) {
    for (unsigned i = 0; i < fadc->GetNTraces(); ++i) {
      const TFADCData& trace = *fadc->GetTrace(i);
      const unsigned no = trace.GetPixelNumber().GetPixelNo();
      // Comparing addresses also refuses a second trace with the same number, as the lookup can
      // return only one of the two.
      if (!IsPlainPixel(trace.GetPixelNumber()) || fadc->GetFADCData(no) != &trace)
        return "trace " + std::to_string(i) + " is not filed under its own pixel number";
      if (!fListed.test(no)) return "the trace of pixel " + std::to_string(no) + " belongs to no pixel list entry";
      const unsigned bins = TFADCData::GetNFADCBins(trace.GetTraceResolution());
      if (trace.GetNFADCBins() != bins)
        return "the trace of pixel " + std::to_string(no) + " has " + std::to_string(trace.GetNFADCBins()) +
               " words, but resolution " + std::to_string(trace.GetTraceResolution()) + " needs " +
               std::to_string(bins);
    }
  }

  if (!event.GetTruth().empty()) {
    // A truth the readers made is canonical already: it is checked, not copied.
    std::string error;
    bool canonical = false;
    fTruthText.Check(event.GetTruth(), canonical, fTruth, fKind, error);
    if (!error.empty()) {
      fTruth.clear();
      return "the truth " + error;
    }
    // A truth without a kind leaves fKind empty, so the event's kind must then be empty too.
    if (fKind != event.GetTruthKind()) {
      fTruth.clear();
      return "the truth's kind is \"" + fKind + "\", but the event says \"" + event.GetTruthKind() + "\"";
    }
    // The view borrows either the event's own string or fTruth, which the next Check clears.
    fTruthView = canonical ? std::string_view(event.GetTruth()) : std::string_view(fTruth);
  } else if (!event.GetTruthKind().empty()) {
    return "the event has a truth kind but no truth";
  }
  return {};
}

}  // namespace eyet3::eventio
