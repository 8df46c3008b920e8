/*
 * Turns each classified event into CSV text: one line in the event table, and one line per
 * remaining selected pixel in the pixel table. Rows written here begin in WriteEventKey, which
 * leaves the line open for the caller to finish. Write failures, found after an event's rows or on
 * closing, leave their text in fError for Error() to report. Values match the header lines by
 * position alone, so a column must change in both places.
 */
#include "Run/ResultTables.h"

#include <cstdint>
#include <cstdio>

namespace eyet3::run {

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

// Counts the row when it is started, so Rows() holds only if the caller ends each one with a line
// break.
void ResultTable::WriteEventKey(const std::string& file, uint64_t index, int32_t eventNo) {
  FILE* out = fTable.File();
  ++fRows;
  fTable.Text(file);
  std::fprintf(out, ",%llu,%d,", static_cast<unsigned long long>(index), eventNo);
}

bool EventTable::OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
                         const EyeEventClassifier& classifier) {
  FILE* out = fTable.File();
  const EventRow row = MakeEventRow(event, classifier);
  WriteEventKey(file, index, row.event);
  std::fprintf(out, "%u,%d,", row.eye, row.eventClass);
  fTable.Text(row.className);
  // The twelve columns from selected to time_slope stay empty, which takes thirteen commas, so
  // that the truth kind still lands in the last column.
  if (row.stopped) {
    std::fputs(",,,,,,,,,,,,,", out);
  } else {
    std::fprintf(out, ",%d,%d,%.9g,%.9g,%.9g,%.9g,%d,%.9g,%.9g,%.9g,%.9g,%.9g,", row.selected, row.triggered,
                 Wide(row.sdpTheta), Wide(row.sdpPhi), Wide(row.sdpPhiGround), Wide(row.azimuthAtGround),
                 row.timeAtGround, Wide(row.totalSignal), Wide(row.azimuth0), Wide(row.azimuthSlope), Wide(row.time0),
                 Wide(row.timeSlope));
  }
  fTable.Text(event.GetTruthKind());
  std::fputc('\n', out);
  return CheckWrites();
}

bool PixelTable::OnEvent(const std::string& file, uint64_t index, const TEyeEvent& event,
                         const EyeEventClassifier& classifier) {
  // Here fRows is PixelTable's own vector, which hides the row counter of that name in
  // ResultTable; WriteEventKey still advances the counter.
  fRows.clear();
  AppendPixelRows(classifier, fRows);
  if (fRows.empty()) return true;
  FILE* out = fTable.File();
  const auto eventNo = static_cast<int32_t>(event.GetEventHeader()->GetEventNo());
  for (const PixelRow& pixel : fRows) {
    WriteEventKey(file, index, eventNo);
    // The peak is a double and needs 17 significant digits to read back exactly, where 9 do for a
    // float.
    std::fprintf(out, "%d,%d,%d,%d,%d,%d,%d,%.9g,%.9g,%.9g,%.17g,%.9g\n", pixel.i, pixel.mirror, pixel.col, pixel.row,
                 pixel.pixel, pixel.t1, pixel.tpulse, Wide(pixel.azimuth), Wide(pixel.elevation), Wide(pixel.integral),
                 pixel.peak, Wide(pixel.sign_ov_sigm));
  }
  return CheckWrites();
}

}  // namespace eyet3::run
