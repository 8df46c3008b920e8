#pragma once
/// @file EyeEventClassifier.h
/// @brief The T3 classifier of the events of one eye: selection, pulses, class, shower geometry, reports.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include "Kestrel/FdGeometry.h"
#include "Kestrel/Singleton.h"
#include "T3/T3PixelList.h"
#include "T3/T3Statistics.h"
#include "EventRecord/TEyeEvent.h"
#include "TStopwatch.h"
#include "TVector3.h"

namespace eyet3::t3 {
class ClassificationObserver;
enum class FitOutcome;
namespace detail {
class RejectionPoints;
struct CameraBits;
}  // namespace detail
}  // namespace eyet3::t3

/// The one T3 classifier of the process: hand it events with DoClassification and read the result back.
class EyeEventClassifier : public Kestrel::Singleton<EyeEventClassifier> {
 public:
  /// Classifies one event; the result stays readable until the next call.
  void DoClassification(TEyeEvent* event);
  /// Sums the pulse integrals of the selected pixels into the total signal.
  void CalculateTotalSignal();

  /// Class of the last event.
  TEyeEventHeader::EEventClass GetEventClass() const { return fEventClass; }
  /// Azimuth of the track at elevation 0, radians.
  float GetAzimuthAtGround() const { return fAzimuthAtGround; }
  /// Time of the track at elevation 0, whole nanoseconds.
  int GetTimeAtGround() const { return fTimeAtGround; }
  /// Number of selected pixels of the last event (0 without a list).
  int GetNPixels() const { return fT3List ? fT3List->GetT3Pixels() : 0; }
  /// Polar angle of the shower-detector plane's normal, radians.
  float GetSDPTheta() const { return fSDPTheta; }
  /// Azimuth of the shower-detector plane's normal, radians.
  float GetSDPPhi() const { return fSDPPhi; }
  /// Azimuth of the line in which the shower-detector plane meets the horizontal, radians.
  float GetSDPPhiGround() const { return fSDPPhiGround; }
  /// Total signal of the selected pixels.
  float GetTotalSignal() const { return fTotSignal; }
  /// Intercept of the track fit (azimuth at elevation 0), degrees.
  float GetAzimuth0() const { return fAzimuth0; }
  /// Slope of the track fit, degrees of azimuth per degree of elevation.
  float GetAzimuthSlope() const { return fAzimuthSlope; }
  /// Intercept of the time fit, nanoseconds.
  float GetTime0() const { return fTime0; }
  /// Slope of the time fit, nanoseconds per degree.
  float GetTimeSlope() const { return fTimeSlope; }
  /// Number of distinct triggered pixels of the last event, summed over its mirrors.
  int GetNT1() const { return fNT1; }
  /// Selected pixels of the last event; owned by the classifier, valid until the next event; null after a missing
  /// input.
  T3PixelList* GetT3PixelList() const { return fT3List; }
  /// Copies of the pixels the track and time fits removed from the last event's list, in removal order.
  const std::vector<T3PixelSel>& GetRejectedPixels() const { return fRejectedPixels; }

  /// Detail of the per-event report on the logger.
  void SetPrintLevel(unsigned int level) { fPrintLevel = level; }
  /// Detail of the per-event report in the log file; only while a log file is open.
  void SetLogLevel(unsigned int level);
  /// Opens the log file unless one is open, and sets the log level to 1.
  void OpenLogfile(const char* filename);
  /// Tells `observer` every decision of the following classifications (ClassificationObserver.h); null
  /// (the default) tells none. The observer is not owned and must outlive its use.
  void SetClassificationObserver(eyet3::t3::ClassificationObserver* observer) { fObserver = observer; }
  eyet3::t3::ClassificationObserver* GetClassificationObserver() const { return fObserver; }
  /// Writes the statistics table to the log file and closes it, as the destructor does otherwise; false when any
  /// write to the log file failed (a full disk), with errno telling why. True when no log file is open.
  bool CloseLogfile();

  /// Writes the table of event counts and mean classification times.
  void PrintStatistics(FILE* str);
  /// Where the destructor writes the statistics table: standard output unless set; null for nowhere, for a host
  /// that reports the statistics itself (GetStatistics) before the process ends.
  void SetExitStatistics(FILE* str) { fExitStatistics = str; }
  /// The counts and stopwatch sums behind the statistics table, as they stand between events.
  T3Statistics GetStatistics() const;
  /// Writes the report of the last event on a libc FILE.
  virtual void Show(unsigned int level, FILE* str);
  /// Writes the report of the last event on a stream.
  virtual void Show(unsigned int level, std::ostream& ostr);
  /// Writes the eye id's telescope axes.
  void ShowSettings(std::ostream& ostr);
  /// Lists the selected pixels on standard output.
  void ShowShowerPixels();

 protected:
  void Clear();
  void ClearMirrorData();

  void PixelSelection();
  void TestPattern(int pattern, int col, int row, int time);
  void TestMultiPattern(int col, int row, int time);

  void AssignPixel();
  void PulseFinding();

  void RejectMuons();
  void ConvertAzimuthTimePixel();
  void ClassifyEvent();

  void ProcessShower();
  void FitTrack();
  void PixelTrackReject();
  void FitTime();
  void PixelTimeReject();

  void ConvertAzimuthTime();
  void FindSDP();

 private:
  friend class Kestrel::Singleton<EyeEventClassifier>;
  friend class EyeEventClassifierTestAccess;  // white-box access for the unit tests
  EyeEventClassifier();
  ~EyeEventClassifier() override;
  EyeEventClassifier(const EyeEventClassifier&) = delete;
  EyeEventClassifier& operator=(const EyeEventClassifier&) = delete;

  /// The road of one event (DoClassification) in its parts: the stopwatch started and the last event cleared;
  /// the geometry printed at a new run; the inputs checked (the eye's trigger data, or null when one is missing,
  /// which is logged); an event ended as empty for a missing input; the pixel selection of every mirror with
  /// the empty test; the timing line and the reports of a classified event.
  void StartEvent();
  void NoticeRunChange(TEyeEvent& event);
  TEyePixelData* TakeInputs(TEyeEvent& event);
  void EndWithoutInputs();
  void SelectPixels(TEyeEvent& event, TEyePixelData& eyeTrigger);
  void ReportEvent();

  /// The track (or time) rejection loop over copies of the points (fPoints): it judges
  /// each refit from moment sums, and deletes the rejected pixels from the list once, at the end; false,
  /// with nothing changed, when the points do not allow it (the loop must then work on the list).
  bool RejectFromCopies(bool timeLine);
  /// The same loop on the list itself: ranking, deletion and refit from the list at every pass.
  void RejectOnList(bool timeLine);

  /// What the observer is told of a fit on the list (ClassifierObserved.cc), of a refit of RejectFromCopies on
  /// its points, and of a removed pixel (`index` into the list, or into the points of RejectFromCopies).
  void ReportFit(bool timeLine, bool againstAzimuth, int pixels, int n, double det, float a, float b, bool noisy) const;
  void ReportRefit(bool timeLine, int n, double det, float a, float b, eyet3::t3::FitOutcome outcome) const;
  void ReportRemoval(bool timeLine, int index, bool fromCopies, float residual2) const;

  /// The viewing direction of a selected pixel as FindSDP builds it, built again only when its angles changed.
  TVector3 KnownDirection(const T3PixelSel& pixel);
  /// The selected pixels as row bits per column and as CameraBits lays them out, for the pattern scan.
  void LaySelectedPixels();
  /// TestMultiPattern for every row of `rows` in ascending order, while PixelSelection runs; `bits` the
  /// bits of the bin, filled on its first use in the bin (`filled`).
  void TestMultiPatterns(int col, int time, uint32_t rows, eyet3::t3::detail::CameraBits& bits, bool& filled);
  /// The 108 pattern tests of a multiple pattern whose window passed, `triggered` the bits of the bin.
  void TestPatternsAt(int col, int row, int time, const uint64_t* triggered);
  /// What TestPattern does once the pattern's three other pixels are known to have triggered: a record
  /// for each of the four not yet selected.
  void SelectPatternPixels(int pattern, int col, int row, int time);

  /// The start of every report line under the logger's current options.
  std::string ReportPrefix() const;
  /// Asks the memory for the trace words that the pulse finding of a pixel with trigger bin `t1` reads from
  /// `fadc` (no effect for a null trace).
  static void PrefetchTrace(const TFADCData* fadc, int t1);
  /// The trace of a selected pixel as the pulse finding looks it up, or null.
  const TFADCData* FindTrace(const T3PixelSel& pixel) const;
  /// Adds 1 to the process-wide counter of a final event class.
  static void CountEvent(TEyeEventHeader::EEventClass eventClass);
  /// Sets the ten process-wide class counters back to 0.
  static void ResetCounters();

  T3PixelList* fT3List;
  bool fPixelSelected[Kestrel::CameraGrid::kNColumns + 1][Kestrel::CameraGrid::kNRows + 1];
  float fAzimuth0;
  float fAzimuthSlope;
  float fTime0;
  float fTimeSlope;
  float fSDPTheta;
  float fSDPPhi;
  int fNanoTime[Kestrel::CameraGrid::kMaxMirrors + 1];
  float fAzimuthAtGround;
  int fTimeAtGround;
  float fTotSignal;
  int fCurrentMirror;
  Kestrel::FdGeometry::_CameraPointingRec fCurrentAxis;
  int fNT1;
  TEyeEventHeader* fHeader;
  TEyePixelList* fEyePixelList;
  TMirrorPixelData* fPixelData;
  TEyeFADCData* fEyeFadcData;
  TStopwatch fClassificationTime;
  unsigned int fPrintLevel;
  unsigned int fLogLevel;
  FILE* fLogfile;
  FILE* fExitStatistics = stdout;
  float fSDPPhiGround;
  TEyeEventHeader::EEventClass fEventClass;
  std::vector<T3PixelSel> fRejectedPixels;                 // capacity reserved once, kept across events
  eyet3::t3::ClassificationObserver* fObserver = nullptr;  // told every decision when set
  bool fInRejection = false;                               // a fit runs inside a rejection loop on the list

  // The pixels' viewing directions while FindSDP runs (room reserved once).
  std::vector<TVector3> fDirections;
  // The points of RejectFromCopies, and the list indices it removed in their order.
  std::unique_ptr<eyet3::t3::detail::RejectionPoints> fPoints;
  std::vector<int> fRemoved;
  // The trace of each selected pixel while PulseFinding runs, null where it has none (room reserved once).
  std::vector<const TFADCData*> fPulseTraces;

  // fPixelSelected as row masks, kept by TestPattern while PixelSelection runs (and only then valid), so
  // that the multiple-pattern test reads a column's selected pixels in one word.
  uint32_t fSelectedRows[Kestrel::CameraGrid::kNColumns + 1] = {};
  // The same pixels by linear index as CameraBits lays them out (bit 64 + p), kept alongside.
  uint64_t fSelectedBits[10] = {};
  bool fSelectedRowsValid = false;
  // Bit c: column c holds a pixel that triggered in bin fFreshBin and is not selected. Read at the bin's first
  // multiple pattern, then kept by each selection in that bin (-1: not read for the bin being scanned).
  uint32_t fFreshColumns = 0;
  int fFreshBin = -1;
  // The geometry of fCurrentAxis while fSelectedRowsValid, once the mirror's first record asked for it.
  Kestrel::FdGeometry* fSelectionGeometry = nullptr;

  // Working storage of AssignPixel: the last pixel-list index of each (mirror, column, row), valid for the
  // event whose stamp it carries, so that nothing is cleared or allocated per event.
  static constexpr int kPixelKeys =
      (Kestrel::CameraGrid::kMaxMirrors + 1) * (Kestrel::CameraGrid::kNColumns + 1) * (Kestrel::CameraGrid::kNRows + 1);
  int fListIndex[kPixelKeys] = {};
  unsigned fListStamp[kPixelKeys] = {};
  unsigned fAssignStamp = 0;

  // The last direction built for each (mirror, column, row), with the angles it was built from.
  struct KnownDirectionRec {
    float azimuth = 0.0f;
    float elevation = 0.0f;
    bool valid = false;
    TVector3 direction;
  };
  KnownDirectionRec fKnownDirections[kPixelKeys];
};
