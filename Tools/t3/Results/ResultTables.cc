/*
 * Writes classification results as comma-separated rows: one per event in EventTable, one per
 * selected pixel in PixelTable. Both begin a row with WriteEventKey, so the rows of the two tables
 * can be joined on file, index and event. An OnEvent that writes returns the outcome of
 * CheckWrites, and OnFinish that of closing the table, so a false from either makes the run fail.
 */
#include "ResultTables.h"

#include <cstdint>
#include <cstdio>

namespace eyet3::tool {

// The order must match the prints in EventTable::OnEvent: three key columns, then eye, class and
// class_name, twelve measured values, and truth.
const char* const kEventTableHeader =
    "file,index,event,eye,class,class_name,selected,triggered,sdp_theta,sdp_phi,sdp_phi_ground,"
    "azimuth_at_ground,time_at_ground,total_signal,azimuth0,azimuth_slope,time0,time_slope,truth";
const char* const kPixelTableHeader =
    "file,index,event,i,mirror,col,row,pixel,t1,tpulse,azimuth,elevation,integral,peak,sign_ov_sigm";

namespace {
// %.9g keeps every single-precision value exactly.
inline double Wide(float value) { return static_cast<double>(value); }
}  // namespace

bool ResultTable::OnFinish(const ClassifyTotals&) { return fTable.Close(fError); }

// Leaves a trailing comma, so the caller goes on with the fourth column. An event number with all
// 32 bits set prints as -1.
void ResultTable::WriteEventKey(const std::string& file, uint64_t index, const TEyeEvent& event) {
  FILE* out = fTable.File();
  fTable.Text(file);
  // Event numbers are signed in the files; the header keeps their 32-bit pattern.
  std::fprintf(out, ",%llu,%d,", static_cast<unsigned long long>(index),
               static_cast<int32_t>(event.GetEventHeader()->GetEventNo()));
}

bool EventTable::OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
                         const EyeEventClassifier& classifier) {
  FILE* out = fTable.File();
  WriteEventKey(file, index, event);
  const int eventClass = classifier.GetEventClass();
  std::fprintf(out, "%u,%d,", event.GetEventHeader()->GetEyeNo(), eventClass);
  fTable.Text(TEyeEventHeader::GetVerboseEventClass(eventClass));
  if (StoppedForMissingInput(classifier)) {
    // The triggered count too would be the previous event's: the classifier did not reach this event's trigger data.
    std::fputs(",,,,,,,,,,,,,", out);
  } else {
    // Twelve values, from selected to time_slope, between thirteen commas. The branch above writes
    // commas alone, so that truth stays in its column.
    std::fprintf(out, ",%d,%d,%.9g,%.9g,%.9g,%.9g,%d,%.9g,%.9g,%.9g,%.9g,%.9g,", classifier.GetNPixels(),
                 classifier.GetNT1(), Wide(classifier.GetSDPTheta()), Wide(classifier.GetSDPPhi()),
                 Wide(classifier.GetSDPPhiGround()), Wide(classifier.GetAzimuthAtGround()),
                 classifier.GetTimeAtGround(), Wide(classifier.GetTotalSignal()), Wide(classifier.GetAzimuth0()),
                 Wide(classifier.GetAzimuthSlope()), Wide(classifier.GetTime0()), Wide(classifier.GetTimeSlope()));
  }
  fTable.Text(event.GetTruthKind());
  std::fputc('\n', out);
  return CheckWrites();
}

bool PixelTable::OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
                         const EyeEventClassifier& classifier) {
  const T3PixelList* list = classifier.GetT3PixelList();
  // An event stopped for a missing input has no list: it adds no rows, and the run goes on.
  if (!list) return true;
  FILE* out = fTable.File();
  const int n = list->GetT3Pixels();
  for (int i = 0; i < n; ++i) {
    const T3PixelSel* pixel = list->GetPixel(static_cast<unsigned>(i));
    if (!pixel) break;
    WriteEventKey(file, index, event);
    // The peak is passed without Wide and gets 17 digits, enough to read any double back exactly;
    // nine do that for the floats.
    std::fprintf(out, "%d,%d,%d,%d,%d,%d,%d,%.9g,%.9g,%.9g,%.17g,%.9g\n", i, pixel->GetMirror(), pixel->GetCol(),
                 pixel->GetRow(), pixel->GetfPixel(), pixel->GetT1(), pixel->GetTPulse(), Wide(pixel->GetAzimuth()),
                 Wide(pixel->GetElevation()), Wide(pixel->GetIntegral()), pixel->GetPeakValue(),
                 Wide(pixel->GetSignOvSigm()));
  }
  return CheckWrites();
}

}  // namespace eyet3::tool
