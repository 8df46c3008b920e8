#include "Display/EventPicture.h"

#include "Explain/ExplanationRecorder.h"
#include "Explain/ExplanationText.h"
#include "T3/EyeEventClassifier.h"
#include "T3/T3PixelList.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::display {

using Kestrel::CameraGrid;
using Kestrel::FdGeometry;

namespace {

// A trigger bin of the pixel trigger data as nanoseconds on the scale of the mirror's time stamp,
// the same conversion the classifier applies once it has found the pulses.
long long BinToNs(int bin, int nano) { return (static_cast<long long>(bin) - 100) * 1000 + nano; }

PictureMirror MakeMirror(const TEyeEvent& event, int m) {
  PictureMirror mirror;
  mirror.mirror = m;
  event.GetGeometryData()->GetCameraPointing(static_cast<unsigned>(m), mirror.pointing);
  // The geometry cache may drop this entry on a later call: copy the directions out at once.
  const FdGeometry& geometry = FdGeometry::GetInstance(mirror.pointing);
  for (unsigned col = 1; col <= CameraGrid::kNColumns; ++col)
    for (unsigned row = 1; row <= CameraGrid::kNRows; ++row) {
      const unsigned i = CameraGrid::LinearIndex(col, row);
      mirror.azimuth[i] = geometry.GetPixelAzimuth(col, row);
      mirror.elevation[i] = geometry.GetPixelElevation(col, row);
    }
  const TEyeEventHeader* header = event.GetEventHeader();
  if (const TTimeStamp* stamp = header->GetRawMirrorTimeStamp(static_cast<unsigned>(m))) {
    mirror.hasTimeStamp = true;
    mirror.nanoSec = stamp->GetNanoSec();
  }
  const TEyePixelData* trigger = event.GetPixelData();
  const TMirrorPixelData* data = trigger ? trigger->GetPixelData(static_cast<unsigned>(m)) : nullptr;
  if (!data) return mirror;
  mirror.hasData = true;
  for (unsigned col = 1; col <= CameraGrid::kNColumns; ++col) {
    uint32_t rows = 0;
    for (unsigned bin = 0; bin < TMirrorPixelData::kNBins; ++bin) rows |= data->GetPixelData(col, bin)->GetPixel();
    for (unsigned row = 1; row <= CameraGrid::kNRows; ++row)
      if ((rows >> (row - 1)) & 1u) mirror.triggered.set(CameraGrid::LinearIndex(col, row));
  }
  return mirror;
}

}  // namespace

PicturePixel PicturePixel::FromRecord(const T3PixelSel& record) {
  PicturePixel p;
  p.mirror = record.GetMirror();
  p.col = record.GetCol();
  p.row = record.GetRow();
  p.azimuth = record.GetAzimuth();
  p.elevation = record.GetElevation();
  p.t1 = record.GetT1();
  p.tpulse = record.GetTPulse();
  p.timeNs = record.GetT1();
  p.integral = record.GetIntegral();
  p.peak = record.GetPeakValue();
  p.signOvSigm = record.GetSignOvSigm();
  p.listIndex = record.GetfPixel();
  return p;
}

const PictureMirror* EventPicture::FindMirror(int mirror) const {
  for (const PictureMirror& m : mirrors)
    if (m.mirror == mirror) return &m;
  return nullptr;
}

EventPicture EventPicture::Make(const TEyeEvent& event, const EyeEventClassifier& classifier) {
  EventPicture p;
  const TEyeEventHeader* header = event.GetEventHeader();
  p.eye = header->GetEyeNo();
  p.eventNo = header->GetEventNo();
  p.runNo = header->GetRunNo();
  p.eventClass = static_cast<int>(classifier.GetEventClass());
  p.className = TEyeEventHeader::GetVerboseEventClass(p.eventClass);
  p.truthKind = event.GetTruthKind();

  // The cameras of the eye, and any other mirror with trigger data (an event of an unknown eye).
  const unsigned nEye = p.eye >= 1 && p.eye <= CameraGrid::kMaxEyes ? CameraGrid::MirrorsOfEye(p.eye) : 0;
  const TEyePixelData* trigger = event.GetPixelData();
  for (unsigned m = 1; m <= CameraGrid::kMaxMirrors; ++m)
    if (m <= nEye || (trigger && trigger->GetPixelData(m))) p.mirrors.push_back(MakeMirror(event, static_cast<int>(m)));

  const T3PixelList* list = classifier.GetT3PixelList();
  p.missingInput = list == nullptr;
  const TEyeEventHeader::EEventClass cls = classifier.GetEventClass();
  // The classifier turns bins into nanoseconds only on the way through pulse finding,
  // which an empty event, a muon and a missing input skip.
  p.timesConverted = list && cls != TEyeEventHeader::kEmpty && cls != TEyeEventHeader::kIsMuon;
  const auto finishTime = [&p](PicturePixel& px) {
    if (p.timesConverted) return;
    const PictureMirror* m = p.FindMirror(px.mirror);
    // Without a time stamp the classifier takes -1 nanoseconds; so do we.
    px.timeNs = BinToNs(px.t1, m && m->hasTimeStamp ? m->nanoSec : -1);
  };
  if (list) {
    p.selected.reserve(static_cast<std::size_t>(list->GetT3Pixels()));
    for (int i = 0; i < list->GetT3Pixels(); ++i)
      if (const T3PixelSel* record = list->GetPixel(static_cast<unsigned>(i))) {
        p.selected.push_back(PicturePixel::FromRecord(*record));
        finishTime(p.selected.back());
      }
  }
  for (const T3PixelSel& record : classifier.GetRejectedPixels()) {
    p.removed.push_back(PicturePixel::FromRecord(record));
    finishTime(p.removed.back());
  }

  p.nSelected = classifier.GetNPixels();
  p.nTriggered = classifier.GetNT1();
  p.azimuth0 = classifier.GetAzimuth0();
  p.azimuthSlope = classifier.GetAzimuthSlope();
  p.time0 = classifier.GetTime0();
  p.timeSlope = classifier.GetTimeSlope();
  // The classifier zeroes the lines at each event and a fit that stores nothing leaves them so.
  p.hasTrackLine = p.azimuth0 != 0.0f || p.azimuthSlope != 0.0f;
  p.hasTimeLine = p.time0 != 0.0f || p.timeSlope != 0.0f;
  // Only a horizontal shower whose first time fit was accepted keeps a line against the azimuth;
  // a time rejection refits against the elevation, and it always removes pixels.
  p.timeLineAgainstAzimuth = cls == TEyeEventHeader::kHorizontalShower && p.removed.empty();

  p.sdpTheta = classifier.GetSDPTheta();
  p.sdpPhi = classifier.GetSDPPhi();
  p.sdpPhiGround = classifier.GetSDPPhiGround();
  p.azimuthAtGround = classifier.GetAzimuthAtGround();
  p.timeAtGround = classifier.GetTimeAtGround();
  p.totalSignal = classifier.GetTotalSignal();
  // The plane angles are zeroed at each event and set only by the plane computation.
  p.hasPlane = p.sdpTheta != 0.0f || p.sdpPhi != 0.0f;
  // An explained classification: the steps that decided it go under the picture.
  if (const auto* recorder = dynamic_cast<const explain::ExplanationRecorder*>(classifier.GetClassificationObserver()))
    p.decisiveSteps = explain::DecisiveSteps(recorder->Get());
  return p;
}

}  // namespace eyet3::display
