/// @file EyeEventClassifier.cc
/// @brief The classifier's life, the road of one event through the stages, and the process-wide counters.
#include "T3/EyeEventClassifier.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "T3/ClassificationObserver.h"
#include "Kestrel/ErrorLogger.h"
#include "Kestrel/Fd.h"
#include "T3/detail/RejectionPoints.h"
#include "T3/detail/CameraLayout.h"
#include "T3/detail/ClassifierLog.h"

using eyet3::t3::ClassificationLimits;
using eyet3::t3::detail::LogLine;
using Kestrel::ErrorLogger;
using Kestrel::Fd;

namespace {

// Event counters of the whole process, one per reported class.
int fNMuon = 0;
int fNNoise = 0;
int fNEmpty = 0;
int fNLongMuon = 0;
int fNMuonAndNoise = 0;
int fNCloseShower = 0;
int fNShowerCandidate = 0;
int fNUnclassified = 0;
int fNLargeEvent = 0;
int fNHorizontalShower = 0;

// The counter of each row of the statistics table, in the table's order (kT3ReportedClasses).
struct CounterRow {
  // Read only by the compile-time check below; counting goes by row index, so this field ties a
  // row to its class.
  TEyeEventHeader::EEventClass code;
  int* counter;
};
constexpr std::array<CounterRow, kT3NReportedClasses> kCounterRows = {{
    {TEyeEventHeader::kLargeEvent, &fNLargeEvent},
    {TEyeEventHeader::kIsMuon, &fNMuon},
    {TEyeEventHeader::kNoise, &fNNoise},
    {TEyeEventHeader::kEmpty, &fNEmpty},
    {TEyeEventHeader::kLongMuon, &fNLongMuon},
    {TEyeEventHeader::kMuonAndNoise, &fNMuonAndNoise},
    {TEyeEventHeader::kCloseShower, &fNCloseShower},
    {TEyeEventHeader::kHorizontalShower, &fNHorizontalShower},
    {TEyeEventHeader::kShowerCandidate, &fNShowerCandidate},
    {TEyeEventHeader::kUnClassified, &fNUnclassified},
}};

// CountEvent and GetStatistics address the counters by row number alone, so a row out of step with
// kT3ReportedClasses would compile and count events under the wrong class. This check turns that
// into a build error.
constexpr bool CountersFollowTheTable() {
  for (std::size_t row = 0; row < kCounterRows.size(); ++row)
    if (kCounterRows[row].code != kT3ReportedClasses[row].fCode) return false;
  return true;
}
static_assert(CountersFollowTheTable(), "one counter per row of the statistics table, in its order");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

EyeEventClassifier::EyeEventClassifier()
    : fT3List(nullptr),
      fCurrentAxis(),
      fNT1(0),
      fHeader(nullptr),
      fEyePixelList(nullptr),
      fPixelData(nullptr),
      fEyeFadcData(nullptr),
      fPrintLevel(2),
      fLogLevel(0),
      fLogfile(nullptr) {
  fCurrentMirror = 0;
  fTotSignal = 0.0f;
  LogLine(ErrorLogger::eInfo, "EyeEventClassifier::EyeEventClassifier() - initializing ...");
  // A TStopwatch starts running when it is constructed; Reset stops it and zeroes its sums, so the
  // time before the first event is not counted.
  fClassificationTime.Reset();
  // Clear deletes fT3List, so the initializer list must have set it to null before this call.
  Clear();
  // StartEvent replaces these three with 0, so -9999 can be read only before the first event.
  fSDPTheta = -9999.0f;
  fSDPPhi = -9999.0f;
  fSDPPhiGround = -9999.0f;
  fDirections.reserve(Fd::kMaxPixelNo);
  fPoints = std::make_unique<eyet3::t3::detail::RejectionPoints>();
  fPoints->Reserve(Fd::kMaxPixelNo);
  fRemoved.reserve(Fd::kMaxPixelNo);
  fPulseTraces.reserve(Fd::kMaxPixelNo);
}

// The log file gets its table before it is closed; after CloseLogfile the pointer is null and the
// table is not written twice. The counters outlive the object, so they are zeroed last, once both
// tables are out.
EyeEventClassifier::~EyeEventClassifier() {
  Clear();
  if (fExitStatistics) PrintStatistics(fExitStatistics);
  if (fLogfile) {
    PrintStatistics(fLogfile);
    std::fclose(fLogfile);
    fLogfile = nullptr;
  }
  ResetCounters();
}

void EyeEventClassifier::ResetCounters() {
  for (const CounterRow& row : kCounterRows) *row.counter = 0;
}

void EyeEventClassifier::CountEvent(TEyeEventHeader::EEventClass eventClass) {
  // Every code the table does not name (any code above 12, any negative one) counts as unclassified.
  ++*kCounterRows[static_cast<std::size_t>(T3ReportedClassRow(eventClass))].counter;
}

// Only the selected-pixel list is owned and deleted here; the other pointers belong to the event
// and are merely dropped. Running at the start of the next event, not at the end of this one,
// keeps the results readable in between, but a list pointer handed out earlier dangles afterwards.
void EyeEventClassifier::Clear() {
  for (auto& column : fPixelSelected)
    for (bool& selected : column) selected = false;
  fEyeFadcData = nullptr;
  fPixelData = nullptr;
  fEyePixelList = nullptr;
  fHeader = nullptr;
  if (fT3List) {
    delete fT3List;
    fT3List = nullptr;
  }
  // This is the "undecided" state that DoClassification tests before it runs the pulse and class
  // stages.
  fEventClass = TEyeEventHeader::kUnClassified;
  fRejectedPixels.clear();
  fRejectedPixels.reserve(Fd::kMaxPixelNo);  // room for every pixel of an eye: no allocation after the first event
  // -1 stays for a mirror that has no data or no time stamp.
  for (int& t : fNanoTime) t = -1;
  fCurrentAxis.fAzimuth = 0.0;
  fCurrentAxis.fElevation = 0.0;
  fTimeAtGround = 0;
  fAzimuth0 = 0.0f;
  fAzimuthSlope = 0.0f;
  fTime0 = 0.0f;
  fTimeSlope = 0.0f;
  fAzimuthAtGround = 0.0f;
}

// fPixelSelected is indexed by column and row without the mirror, so marks left by one mirror
// would pass for selected pixels of the next. The selected list and fNT1 are left alone because
// they add up over the mirrors.
void EyeEventClassifier::ClearMirrorData() {
  for (auto& column : fPixelSelected)
    for (bool& selected : column) selected = false;
  fPixelData = nullptr;
}

void EyeEventClassifier::OpenLogfile(const char* filename) {
  // Mode "w" empties an existing file. While a file is open the new name is ignored, though the
  // level still goes back to 1.
  if (!fLogfile && filename) fLogfile = std::fopen(filename, "w");
  fLogLevel = 1;
}

bool EyeEventClassifier::CloseLogfile() {
  if (!fLogfile) return true;
  PrintStatistics(fLogfile);
  // The flush brings out failures of text still buffered, and ferror those of earlier writes.
  const bool written = std::fflush(fLogfile) == 0 && !std::ferror(fLogfile);
  // fclose may change errno, so the reason for a failed write is saved and put back below; if only
  // fclose fails, its own errno stands.
  const int why = errno;
  const bool closed = std::fclose(fLogfile) == 0;
  fLogfile = nullptr;
  if (!written) errno = why;
  return written && closed;
}

// Call this after OpenLogfile: before it the level is ignored, and opening sets it to 1.
void EyeEventClassifier::SetLogLevel(unsigned int level) {
  if (fLogfile) fLogLevel = level;
}

// ---------------------------------------------------------------------------------------------
// The road of one event

void EyeEventClassifier::DoClassification(TEyeEvent* event) {
  // Comes before the null check so that a null event also clears the previous result and starts
  // the stopwatch that EndWithoutInputs stops.
  StartEvent();
  if (!event) {
    LogLine(ErrorLogger::eError, "EyeEventClassifier::DoClassification() - no event !");
    if (fObserver) fObserver->Inputs({0, false, false, false, false});
    EndWithoutInputs();
    return;
  }
  // NoticeRunChange and TakeInputs read the event number through fHeader, so it must be set first.
  fHeader = event->GetEventHeader();
  NoticeRunChange(*event);
  TEyePixelData* eyeTrigger = TakeInputs(*event);
  if (!eyeTrigger) {
    EndWithoutInputs();
    return;
  }

  SelectPixels(*event, *eyeTrigger);
  RejectMuons();
  // SelectPixels may already have set kEmpty; an event that has a class by now skips these stages.
  if (fEventClass == TEyeEventHeader::kUnClassified) {
    AssignPixel();
    PulseFinding();
    ConvertAzimuthTimePixel();
    ClassifyEvent();
  }
  if (fEventClass == TEyeEventHeader::kShowerCandidate || fEventClass == TEyeEventHeader::kCloseShower) ProcessShower();
  if (fObserver) fObserver->Finished({fEventClass, fT3List->GetT3Pixels(), false});

  // Counted after the last stage, so the counter takes the class the event ends with. The watch
  // stops before ReportEvent, which keeps the printing out of the measured time.
  CountEvent(fEventClass);
  fClassificationTime.Stop();
  ReportEvent();
}

void EyeEventClassifier::StartEvent() {
  // kFALSE keeps the sums of earlier events, from which the mean time is formed.
  fClassificationTime.Start(kFALSE);
  fSDPTheta = 0.0f;
  fSDPPhi = 0.0f;
  fSDPPhiGround = 0.0f;
  fTotSignal = 0.0f;
  Clear();
  if (fObserver) fObserver->EventStarted();
}

void EyeEventClassifier::NoticeRunChange(TEyeEvent& event) {
  // A new run shows as an event number below the previous one; the first event of the process starts one too.
  static int event_no = -1;
  const int eventNo = static_cast<int>(fHeader->GetEventNo());
  // After event 500, number 3 is lower, so event_no becomes -1, the geometry is printed and 3 is
  // stored; event 4 then prints nothing. An equal number prints nothing either.
  if (eventNo < event_no) event_no = -1;
  if (event_no == -1) event.GetGeometryData()->Print(ErrorLogger::GetInstance().GetStream(ErrorLogger::eInfo), 1);
  event_no = eventNo;
}

TEyePixelData* EyeEventClassifier::TakeInputs(TEyeEvent& event) {
  // Checked in this order; the first one missing ends the event.
  const char* missing = nullptr;
  // Stays null when an earlier input is missing, so a null return stands for any of the three.
  TEyePixelData* eyeTrigger = nullptr;
  fEyePixelList = event.GetPixelList();
  if (!fEyePixelList) {
    missing = "no pixelList !";
  } else {
    fEyeFadcData = event.GetFADCData();
    if (!fEyeFadcData) {
      missing = "no FADC data !";
    } else {
      eyeTrigger = event.GetPixelData();
      if (!eyeTrigger) missing = "no Eye Triggerdata  ";
    }
  }
  // The observer is told what the event holds, also of the inputs after a missing one, which the classifier
  // does not take.
  if (fObserver)
    fObserver->Inputs({static_cast<unsigned>(fHeader->GetEventNo()), fEyePixelList != nullptr,
                       event.GetFADCData() != nullptr, event.GetPixelData() != nullptr});
  if (missing) LogLine(ErrorLogger::eError, std::string("EyeEventClassifier::DoClassification() - ") + missing);
  return eyeTrigger;
}

// fT3List is still null on this path, hence the literal 0 for the pixel count. The event is
// counted as empty but not reported through Show.
void EyeEventClassifier::EndWithoutInputs() {
  fEventClass = TEyeEventHeader::kEmpty;
  if (fObserver) fObserver->Finished({fEventClass, 0, true});
  CountEvent(fEventClass);
  fClassificationTime.Stop();
}

void EyeEventClassifier::SelectPixels(TEyeEvent& event, TEyePixelData& eyeTrigger) {
  // StartEvent has already deleted the previous list through Clear; without that, this assignment
  // would leak it.
  fT3List = new T3PixelList();
  fNT1 = 0;
  bool anyMirrorData = false;
  for (int m = 1; m <= eyet3::t3::detail::kMirrors; ++m) {
    ClearMirrorData();
    fPixelData = eyeTrigger.GetPixelData(static_cast<unsigned>(m));
    if (!fPixelData) continue;
    // If no mirror has data, the event stays kUnClassified and goes on to the later stages,
    // although its list is empty.
    anyMirrorData = true;
    const TTimeStamp* stamp = fHeader->GetRawMirrorTimeStamp(static_cast<unsigned>(m));
    if (stamp) {
      fNanoTime[m] = stamp->GetNanoSec();
    } else {
      LogLine(ErrorLogger::eError,
              "EyeEventClassifier::DoClassification() - no time stamp for mirror " + std::to_string(m) + " !");
    }
    // PixelSelection takes no arguments: the mirror, its pointing and its pixel data must be in
    // the members before the call.
    fCurrentMirror = m;
    event.GetGeometryData()->GetCameraPointing(static_cast<unsigned>(m), fCurrentAxis);
    // Both counts run over the whole event, so the mirror's share is a difference: 12 selected
    // before and 20 after means 8 from this mirror.
    const int triggeredBefore = fNT1, selectedBefore = fT3List->GetT3Pixels();
    PixelSelection();
    if (fObserver)
      fObserver->MirrorSelected(
          {m, fNT1 - triggeredBefore, fT3List->GetT3Pixels() - selectedBefore, fT3List->GetT3Pixels()});
  }
  // An event is empty when all its mirrors together leave kEmptyAtMost selected pixels or fewer.
  if (anyMirrorData && fT3List->GetT3Pixels() <= ClassificationLimits::kEmptyAtMost)
    fEventClass = TEyeEventHeader::kEmpty;
  if (fObserver) fObserver->EmptyTest({fT3List->GetT3Pixels(), anyMirrorData, fEventClass == TEyeEventHeader::kEmpty});
}

void EyeEventClassifier::ReportEvent() {
  // The time printed is the mean over all starts of the watch, not that of this event: 0.5 s over
  // 200 starts gives 2.5 ms.
  if (fPrintLevel > 2)
    std::printf("DoClassification: <time>= %f ms\n",
                fClassificationTime.RealTime() * 1000.0 / static_cast<double>(fClassificationTime.Counter()));
  Show(fPrintLevel, ErrorLogger::GetInstance().GetStream(ErrorLogger::eInfo));
  if (fLogfile) Show(fLogLevel, fLogfile);
}

// ---------------------------------------------------------------------------------------------
// Counters

T3Statistics EyeEventClassifier::GetStatistics() const {
  T3Statistics stats;
  // The compile-time check on the row order makes fCounts[row] belong to kT3ReportedClasses[row].
  for (std::size_t row = 0; row < kCounterRows.size(); ++row) stats.fCounts[row] = *kCounterRows[row].counter;
  // Outside DoClassification the stopwatch is stopped, so reading its times changes nothing.
  TStopwatch& watch = const_cast<TStopwatch&>(fClassificationTime);
  // On a running watch, RealTime and CpuTime would stop it, so call this only between events.
  stats.fRealSeconds = watch.RealTime();
  stats.fCpuSeconds = watch.CpuTime();
  // Includes events that ended for a missing input, since the watch starts before the inputs are
  // checked.
  stats.fNTimed = watch.Counter();
  return stats;
}
