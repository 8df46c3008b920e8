/// @file ClassifierReports.cc
/// @brief The reports: the per-event lines, the statistics table, the settings and the pixel listing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "T3/ClassificationLimits.h"
#include "Kestrel/ErrorLogger.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/FdConfig.h"
#include "Kestrel/FdGeometry.h"
#include "Kestrel/OstdioStream.h"
#include "T3/detail/ClassifierLog.h"

using eyet3::t3::detail::LogLine;
using Kestrel::ErrorLogger;
using Kestrel::FdGeometry;

// Turns the classifier's current state into text: a summary of the last event, the accumulated
// statistics, the telescope axes with the classification limits, and a table of the selected
// pixels. The event summary is formatted once, for a std::ostream, and the FILE variant wraps its
// handle in a stream and forwards to it. Event lines share a prefix taken from the logger's info
// level, so they line up with logged messages. Nothing here changes the classification, so the
// results shown are whatever the last processing left in the members.
std::string EyeEventClassifier::ReportPrefix() const {
  return ErrorLogger::GetInstance().GetLinePrefix(ErrorLogger::eInfo) + "EyeEventClassifier - ";
}

void EyeEventClassifier::Show(unsigned int level, std::ostream& ostr) {
  if (level == 0) {  // nothing to write: only the flush
    ostr.flush();
    return;
  }
  const std::string prefix = ReportPrefix();
  // Without a header or a list (a report asked for outside an event) print zeros.
  const unsigned eventNo = fHeader ? fHeader->GetEventNo() : 0u;
  const int nPixels = fT3List ? fT3List->GetT3Pixels() : 0;
  char buffer[120];

  // Level 1 reports only shower candidates and close showers; an event of another class prints
  // nothing.
  if (level == 1) {
    if (fEventClass == TEyeEventHeader::kShowerCandidate) {
      ostr << prefix << "Event ";
      // A stream width applies to the next formatted item only, so it is set again before each
      // number.
      ostr.width(5);
      ostr << eventNo << " Shower Candidate ";
      ostr.width(2);
      ostr << nPixels << " pixels selected" << std::endl;
      // snprintf cuts a text that outgrows the buffer instead of writing past it. The format ends
      // in a newline of its own, so the std::endl below leaves an empty line after the fit values.
      std::snprintf(buffer, sizeof buffer, "TSl %8.2f T0 %8.2f ASl %8.2f A0 %8.2f GAz %8.2f GTm %10d\n",
                    static_cast<double>(fTimeSlope), static_cast<double>(fTime0), static_cast<double>(fAzimuthSlope),
                    static_cast<double>(fAzimuth0), static_cast<double>(fAzimuthAtGround), fTimeAtGround);
      ostr << prefix << buffer << std::endl;
    } else if (fEventClass == TEyeEventHeader::kCloseShower) {
      ostr << prefix << "Event ";
      ostr.width(5);
      ostr << eventNo << " : Close Shower ";
      ostr.width(2);
      ostr << nPixels << " pixels selected" << std::endl;
    }
  }
  // From level 2 on, each event gets its class line whatever the class; the geometry and signal
  // line follows only for the two shower classes.
  if (level >= 2) {
    std::snprintf(buffer, sizeof buffer, "T3 results: event %3d, sel pixels= %d - class= %s", static_cast<int>(eventNo),
                  nPixels, TEyeEventHeader::GetVerboseEventClass(fEventClass));
    ostr << prefix << buffer << std::endl;
    if (fEventClass == TEyeEventHeader::kShowerCandidate || fEventClass == TEyeEventHeader::kCloseShower) {
      std::snprintf(buffer, sizeof buffer, "GAz %4.2f GTm %8d SDP-Az %4.2f SDP-Z %4.2f TotSig %.0f",
                    static_cast<double>(fAzimuthAtGround), fTimeAtGround, static_cast<double>(fSDPPhi),
                    static_cast<double>(fSDPTheta), static_cast<double>(fTotSignal));
      ostr << prefix << buffer << std::endl;
    }
  }
  ostr.flush();
}

void EyeEventClassifier::Show(unsigned int level, FILE* str) {
  if (!str) {
    LogLine(ErrorLogger::eError, "EyeEventClassifier::Show() - FILE is NULL !");
    return;
  }
  Kestrel::OstdioStream stream(str);
  Show(level, static_cast<std::ostream&>(stream));
}

void EyeEventClassifier::PrintStatistics(FILE* str) {
  const T3Statistics stats = GetStatistics();
  // The empty case returns before the handle is checked, so a null FILE is reported only when
  // there are statistics to print.
  if (stats.GetTotal() == 0) return;
  if (!str) {
    LogLine(ErrorLogger::eError, "EyeEventClassifier::PrintStatistics() - FILE is NULL !");
    return;
  }
  PrintT3Statistics(str, stats);
}

void EyeEventClassifier::ShowSettings(std::ostream& ostr) {
  ostr << "=== Current settings of class EyeEventClassifier ===" << std::endl;
  const unsigned eye = Kestrel::Singleton<Kestrel::FdConfig>::GetInstance().GetEyeId();
  const unsigned nMirrors = Kestrel::CameraGrid::MirrorsOfEye(eye);
  for (unsigned mirror = 1; mirror <= nMirrors; ++mirror) {
    // Telescopes are numbered through all eyes, with kMaxMirrors numbers set aside per eye: mirror
    // 1 of eye 1 is telescope 1, mirror 1 of eye 2 is kMaxMirrors + 1.
    const int telescope = static_cast<int>(Kestrel::CameraGrid::kMaxMirrors * (eye - 1) + mirror);
    double azimuth = 0.0;
    double elevation = 0.0;
    FdGeometry::GetTelescopeAxis(telescope, azimuth, elevation);
    ostr << "\tAxis[" << telescope << "]= (" << azimuth << "," << elevation << ")" << std::endl;
  }
  ostr << "====================================================" << std::endl;
  // The limits after the axes, one a line: name, value and unit, and what it decides.
  ostr << "=== Limits of the classification (docs/classes.md) ===" << std::endl;
  for (const eyet3::t3::ClassificationLimit& limit : eyet3::t3::kClassificationLimitTable) {
    char line[96];
    // A limit without a unit carries an empty string, not a null pointer, because the first
    // character is read to decide on the space.
    std::snprintf(line, sizeof line, "%s= %.10g%s%s", limit.name, limit.value, *limit.unit ? " " : "", limit.unit);
    // Pads with blanks so that the meanings start in one column: a text of 12 characters gets 28
    // blanks, and one of 40 or more still gets one. The text is measured again because the padding
    // is appended at its end, within what is left of the buffer.
    std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), "%*s",
                  std::max(1, 40 - static_cast<int>(std::strlen(line))), "");
    ostr << "\t" << line << limit.meaning << std::endl;
  }
  ostr << "=======================================================" << std::endl;
}

// Goes to standard output through printf, not to a stream the caller chooses. The listing ends at
// the first null entry.
void EyeEventClassifier::ShowShowerPixels() {
  if (!fT3List) return;
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    // TPulse reads -1 for a pixel whose trace was searched without finding a pulse above the cut.
    std::printf("Mirror %3d , Column %3d , Row %3d , T1 %10d , TPulse %10d , Azimuth %8.2f  , Elevation %8.2f \n",
                sel->GetMirror(), sel->GetCol(), sel->GetRow(), sel->GetT1(), sel->GetTPulse(),
                static_cast<double>(sel->GetAzimuth()), static_cast<double>(sel->GetElevation()));
  }
}
