/*
 * Turns the classifier's state after an event into output rows: one for the event and one for each
 * pixel in its list. The classifier holds results of one event at a time, so both functions must
 * run before it takes the next.
 */
#include "Run/ResultRows.h"

#include "Run/ClassifyObserver.h"

namespace eyet3::run {

EventRow MakeEventRow(const TEyeEvent& event, const EyeEventClassifier& classifier) {
  EventRow row;
  // Event numbers are signed in the files; the header keeps their 32-bit pattern.
  row.event = static_cast<int32_t>(event.GetEventHeader()->GetEventNo());
  row.eye = event.GetEventHeader()->GetEyeNo();
  row.eventClass = classifier.GetEventClass();
  row.className = TEyeEventHeader::GetVerboseEventClass(row.eventClass);
  // The triggered count too would be the previous event's: the classifier did not reach this event's trigger data.
  row.stopped = StoppedForMissingInput(classifier);
  // A stopped row carries its number, eye and class; the fields below keep EventRow's initial
  // values.
  if (row.stopped) return row;
  row.selected = classifier.GetNPixels();
  row.triggered = classifier.GetNT1();
  row.sdpTheta = classifier.GetSDPTheta();
  row.sdpPhi = classifier.GetSDPPhi();
  row.sdpPhiGround = classifier.GetSDPPhiGround();
  row.azimuthAtGround = classifier.GetAzimuthAtGround();
  row.timeAtGround = classifier.GetTimeAtGround();
  row.totalSignal = classifier.GetTotalSignal();
  row.azimuth0 = classifier.GetAzimuth0();
  row.azimuthSlope = classifier.GetAzimuthSlope();
  row.time0 = classifier.GetTime0();
  row.timeSlope = classifier.GetTimeSlope();
  return row;
}

void AppendPixelRows(const EyeEventClassifier& classifier, std::vector<PixelRow>& rows) {
  const T3PixelList* list = classifier.GetT3PixelList();
  if (!list) return;
  const int n = list->GetT3Pixels();
  for (int i = 0; i < n; ++i) {
    const T3PixelSel* pixel = list->GetPixel(static_cast<unsigned>(i));
    // The first null pixel ends the list early; rows already appended stay.
    if (!pixel) break;
    // Values are positional and must follow PixelRow's order. The index i restarts at 0 with each
    // call, and rows from earlier calls are kept.
    rows.push_back(PixelRow{i, pixel->GetMirror(), pixel->GetCol(), pixel->GetRow(), pixel->GetfPixel(), pixel->GetT1(),
                            pixel->GetTPulse(), pixel->GetAzimuth(), pixel->GetElevation(), pixel->GetIntegral(),
                            pixel->GetPeakValue(), pixel->GetSignOvSigm()});
  }
}

}  // namespace eyet3::run
