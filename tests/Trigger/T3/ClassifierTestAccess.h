#pragma once
/// @file ClassifierTestAccess.h
/// @brief White-box access to the classifier for its unit tests: its members, its protected steps, and
/// hand-made states to run one step on (a list of pixels, an event begun by hand, one mirror selected).
///
/// Each test program that includes this header gets the one definition of the class the classifier
/// befriends.

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "T3/EyeEventClassifier.h"
#include "Kestrel/FdGeometry.h"
#include "Kestrel/Singleton.h"
#include "T3/T3PixelList.h"
#include "T3/T3PixelSel.h"
#include "T3/T3Statistics.h"
#include "EventRecord/TEyeEvent.h"

/// One hand-made selected pixel: where it looks, when it triggered, its pulse.
struct PixelSpec {
  static constexpr int kPulseAtT1 = INT_MIN;  ///< pulse time equal to the trigger time

  float elevation;
  float azimuth;
  int t1;
  int tpulse = kPulseAtT1;
  float integral = 0.0f;
};

/// Reaches the classifier's members and runs its protected steps one at a time (the class is its friend).
class EyeEventClassifierTestAccess {
 public:
  using C = EyeEventClassifier;
  using Class = TEyeEventHeader::EEventClass;

  /// Marks a member that no step has written.
  static constexpr float kUnset = -777.0f;
  static constexpr int kUnsetTime = -777;

  /// The process's classifier.
  static C& Classifier() { return Kestrel::Singleton<EyeEventClassifier>::GetInstance(); }

  // The members.
  static Class& EventClass() { return Classifier().fEventClass; }
  /// The selected pixels; the list must exist.
  static T3PixelList& List() { return *Classifier().fT3List; }
  static T3PixelList*& ListPointer() { return Classifier().fT3List; }
  static TEyeEventHeader*& Header() { return Classifier().fHeader; }
  static TEyePixelList*& EyePixelList() { return Classifier().fEyePixelList; }
  static TEyeFADCData*& EyeFadcData() { return Classifier().fEyeFadcData; }
  static TMirrorPixelData*& PixelData() { return Classifier().fPixelData; }
  static auto& PixelSelected() { return Classifier().fPixelSelected; }
  static auto& NanoTime() { return Classifier().fNanoTime; }
  static int& CurrentMirror() { return Classifier().fCurrentMirror; }
  static Kestrel::FdGeometry::_CameraPointingRec& CurrentAxis() { return Classifier().fCurrentAxis; }
  static int& NT1() { return Classifier().fNT1; }
  static float& Azimuth0() { return Classifier().fAzimuth0; }
  static float& AzimuthSlope() { return Classifier().fAzimuthSlope; }
  static float& Time0() { return Classifier().fTime0; }
  static float& TimeSlope() { return Classifier().fTimeSlope; }
  static float& SDPTheta() { return Classifier().fSDPTheta; }
  static float& SDPPhi() { return Classifier().fSDPPhi; }
  static float& SDPPhiGround() { return Classifier().fSDPPhiGround; }
  static float& AzimuthAtGround() { return Classifier().fAzimuthAtGround; }
  static int& TimeAtGround() { return Classifier().fTimeAtGround; }
  static float& TotalSignal() { return Classifier().fTotSignal; }
  static unsigned& PrintLevel() { return Classifier().fPrintLevel; }
  static unsigned& LogLevel() { return Classifier().fLogLevel; }
  static FILE*& Logfile() { return Classifier().fLogfile; }
  static TStopwatch& Stopwatch() { return Classifier().fClassificationTime; }

  // Life and counters.
  static void Clear() { Classifier().Clear(); }
  static void ClearMirrorData() { Classifier().ClearMirrorData(); }
  static void CountEvent(Class c) { C::CountEvent(c); }
  static void ResetCounters() { C::ResetCounters(); }

  // Selection, pulses, times and classes.
  /// Starts an event by hand: the previous one cleared, the inputs of `event` taken, an empty list.
  static T3PixelList& BeginEvent(TEyeEvent& event) {
    C& c = Classifier();
    c.Clear();
    c.fHeader = event.GetEventHeader();
    c.fEyePixelList = event.GetPixelList();
    c.fEyeFadcData = event.GetFADCData();
    c.fT3List = new T3PixelList();
    c.fNT1 = 0;
    return *c.fT3List;
  }
  /// Runs the pixel selection of one mirror of `event` the way the driver prepares it.
  static void SelectMirror(TEyeEvent& event, int mirror) {
    C& c = Classifier();
    c.ClearMirrorData();
    c.fPixelData = event.GetPixelData()->GetPixelData(static_cast<unsigned>(mirror));
    c.fCurrentMirror = mirror;
    event.GetGeometryData()->GetCameraPointing(static_cast<unsigned>(mirror), c.fCurrentAxis);
    c.PixelSelection();
  }
  /// The multiple-pattern test on the mirror that SelectMirror prepared last.
  static void TestMultiPattern(int col, int row, int time) { Classifier().TestMultiPattern(col, row, time); }
  static void AssignPixel() { Classifier().AssignPixel(); }
  static void PulseFinding() { Classifier().PulseFinding(); }
  static void RejectMuons() { Classifier().RejectMuons(); }
  static void ConvertAzimuthTimePixel() { Classifier().ConvertAzimuthTimePixel(); }
  static void ClassifyEvent() { Classifier().ClassifyEvent(); }

  // The shower stage.
  /// Replaces the event's list by records made from `pixels`, sets the entry class and marks every fit,
  /// plane and ground member unset. Record i sits at column i / 22 + 1, row i % 22 + 1, so Survivors()
  /// can name it after deletions.
  static void Load(const std::vector<PixelSpec>& pixels, Class entry) {
    static Kestrel::FdGeometry geo(Kestrel::FdGeometry::_CameraPointingRec{});
    auto* list = new T3PixelList();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const PixelSpec& s = pixels[i];
      const int col = static_cast<int>(i / 22 + 1);
      const int row = static_cast<int>(i % 22 + 1);
      geo.SetPixelDirection(static_cast<unsigned>(col), static_cast<unsigned>(row), s.azimuth, s.elevation);
      auto* pixel = new T3PixelSel(geo, 1, col, row, s.t1);
      pixel->SetTPulse(s.tpulse == PixelSpec::kPulseAtT1 ? s.t1 : s.tpulse);
      pixel->SetIntegral(s.integral);
      list->AddT3Pixel(pixel);
    }
    C& c = Classifier();
    delete c.fT3List;
    c.fT3List = list;
    c.fNT1 = static_cast<int>(pixels.size());
    c.fEventClass = entry;
    c.fAzimuth0 = c.fAzimuthSlope = c.fTime0 = c.fTimeSlope = kUnset;
    c.fSDPTheta = c.fSDPPhi = c.fSDPPhiGround = c.fAzimuthAtGround = c.fTotSignal = kUnset;
    c.fTimeAtGround = kUnsetTime;
  }
  /// Indices, in the vector given to Load, of the records still in the list, in list order.
  static std::vector<int> Survivors() {
    std::vector<int> ids;
    const T3PixelList& list = List();
    for (int i = 0; i < list.GetT3Pixels(); ++i) {
      const T3PixelSel* p = list.GetPixel(static_cast<unsigned>(i));
      ids.push_back((p->GetCol() - 1) * 22 + p->GetRow() - 1);
    }
    return ids;
  }
  static void ProcessShower() { Classifier().ProcessShower(); }
  static void FitTrack() { Classifier().FitTrack(); }
  static void FitTime() { Classifier().FitTime(); }
  static void PixelTrackReject() { Classifier().PixelTrackReject(); }
  static void PixelTimeReject() { Classifier().PixelTimeReject(); }
  static void ConvertAzimuthTime() { Classifier().ConvertAzimuthTime(); }
  static void FindSDP() { Classifier().FindSDP(); }
};

namespace eyet3::test {

/// Everything PrintStatistics writes, read back from a temporary file.
inline std::string StatisticsText() {
  FILE* f = std::tmpfile();
  EyeEventClassifierTestAccess::Classifier().PrintStatistics(f);
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

/// The counts of the statistics table by row label ("Muons", ...) and "Total"; empty while no event was
/// counted (as the table is then not written).
inline std::map<std::string, int> StatisticsCounts() {
  const T3Statistics stats = EyeEventClassifierTestAccess::Classifier().GetStatistics();
  std::map<std::string, int> counts;
  if (stats.GetTotal() == 0) return counts;
  for (std::size_t row = 0; row < kT3ReportedClasses.size(); ++row)
    counts[kT3ReportedClasses[row].fLabel] = stats.fCounts[row];
  counts["Total"] = stats.GetTotal();
  return counts;
}

}  // namespace eyet3::test
