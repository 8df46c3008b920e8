/*
 * Rebuilds an event inside another one through the setters of the event classes, so that the
 * target ends up with storage of its own. The target is cleared, then receives the header and
 * geometry, and after them the optional parts. Such a part is created only where the source has
 * it, so absent stays absent and empty stays empty. No lock is taken here: the caller keeps both
 * events from changing meanwhile.
 */
#include "EventCopy.h"

#include <algorithm>

namespace eyet3::python {

void CopyEvent(const TEyeEvent& from, TEyeEvent& to) {
  // The two events must be different objects, or this would empty the source before it is read.
  to.Clear();
  const TEyeEventHeader& header = *from.GetEventHeader();
  to.GetEventHeader()->SetEventNo(header.GetEventNo());
  to.GetEventHeader()->SetRunNo(header.GetRunNo());
  to.GetEventHeader()->SetEyeNo(header.GetEyeNo());
  // Copied apart from the header's eye number, so a source in which the two differ keeps that
  // difference.
  to.GetGeometryData()->SetEyeNo(from.GetGeometryData()->GetEyeNo());
  for (unsigned mirror = 1; mirror <= TEyeEventHeader::kMaxMirrors; ++mirror) {
    if (const TTimeStamp* stamp = header.GetRawMirrorTimeStamp(mirror)) {
      to.GetEventHeader()->SetRawMirrorTimeStamp(mirror, *stamp);
    }
    if (from.GetGeometryData()->HasCameraPointing(mirror)) {
      Kestrel::FdGeometry::_CameraPointingRec pointing;
      from.GetGeometryData()->GetCameraPointing(mirror, pointing);
      to.GetGeometryData()->SetCameraPointing(mirror, pointing);
    }
  }
  if (const TEyePixelList* list = from.GetPixelList()) {
    TEyePixelList& copy = to.CreatePixelList();
    copy.Reserve(list->GetNumPixels());
    for (unsigned i = 0; i < list->GetNumPixels(); ++i) copy.AddPixel(*list->GetPixel(i));
  }
  if (const TEyeFADCData* fadc = from.GetFADCData()) {
    TEyeFADCData& copy = to.CreateFADCData();
    for (unsigned i = 0; i < fadc->GetNTraces(); ++i) {
      const TFADCData* trace = fadc->GetTrace(i);
      TFADCData* added = copy.AddFADCData(trace->GetPixelNumber());
      if (!added) continue;  // cannot happen: the source holds each valid pixel once
      TFADCWord* words = added->Resize(trace->GetPixelNumber(), trace->GetTraceResolution(), trace->GetNFADCBins());
      if (words) std::copy(trace->GetFADCTrace(), trace->GetFADCTrace() + trace->GetNFADCBins(), words);
    }
  }
  if (const TEyePixelData* trigger = from.GetPixelData()) {
    TEyePixelData& copy = to.CreatePixelData();
    for (unsigned mirror = 1; mirror <= TEyePixelData::kMaxMirrors; ++mirror) {
      const TMirrorPixelData* words = trigger->GetPixelData(mirror);
      if (!words) continue;
      TMirrorPixelData* out = copy.AddMirror(mirror);
      for (unsigned col = 1; col <= TMirrorPixelData::kNColumns; ++col) {
        for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) {
          out->SetPixelData(col, bin, words->GetPixelData(col, bin)->fWord);
        }
      }
    }
  }
  // The kind is handed over with the text, so the JSON need not be parsed again.
  to.SetTruth(from.GetTruth(), from.GetTruthKind());
}

}  // namespace eyet3::python
