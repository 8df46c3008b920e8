#pragma once
/// @file ClassificationObserver.h
/// @brief An optional listener to the classifier: every decision it takes, in order, with the values it
/// compared and the limits it compared them with.
///
/// Set one with EyeEventClassifier::SetClassificationObserver. Without one the classifier does exactly
/// what it does with one, and pays one test of a null pointer at each decision; with one it works out, only
/// for the listener, the few figures that its fast paths never form (a determinant, a chi-square in list
/// order, a removed pixel's residual). The calls come on the classifying thread, during DoClassification;
/// a listener must not call the classifier back.

#include "T3/ClassificationLimits.h"
#include "EventRecord/TEyeEventHeader.h"

namespace eyet3::t3 {

using EventClass = TEyeEventHeader::EEventClass;

/// The event's inputs, checked in this order; the first missing one ends the event as empty. Each tells
/// whether the event holds it, also when an earlier one is missing and the classifier does not take it.
struct InputsReport {
  unsigned eventNo = 0;
  bool pixelList = false;
  bool fadcData = false;
  bool triggerData = false;
  bool event = true;  ///< false: DoClassification was given no event at all
};

/// One mirror's pixel selection (mirrors without trigger data are not reported).
struct MirrorReport {
  int mirror = 0;
  int triggered = 0;  ///< distinct pixels triggered in bins 0 to 98
  int selected = 0;   ///< pixels the confirmed patterns added in this mirror
  int listSize = 0;   ///< selected pixels of the event so far
};

/// The empty test, after the pixel selection of every mirror.
struct EmptyReport {
  int selected = 0;        ///< selected pixels of the event
  bool anyMirror = false;  ///< some mirror had trigger data (else the test does not apply)
  bool empty = false;      ///< selected <= kEmptyAtMost with some mirror's data: the class is empty
};

/// The muon test: exactly four selected pixels that began to trigger in one bin.
struct MuonReport {
  int selected = 0;
  bool compared = false;  ///< four pixels: their first trigger bins were compared
  int t1[4] = {0, 0, 0, 0};
  bool muon = false;
  EventClass before = TEyeEventHeader::kUnClassified;  ///< the class the selection left (a muon replaces it)
};

/// What the first pass of the classification found among the pixel times (ns).
struct TimesReport {
  int selected = 0;
  int triggered = 0;
  int latest = ClassificationLimits::kNoLatest;           ///< latest positive time (pulse time, else trigger time)
  int earliest = ClassificationLimits::kNoEarliest;       ///< earliest positive time
  int brightestTime = ClassificationLimits::kNoEarliest;  ///< pulse time of the brightest pixel
  int brightestIndex = 0;                                 ///< its list index
  float brightestPeak = 0.0f;                             ///< its peak (0: no pixel has a positive peak)
};

/// The rules of the classification, in the order it tries them.
enum class ClassRule {
  kSelectedShare,   ///< selected / triggered against kLargeShare: below, a large event
  kNoTime,          ///< latest and earliest still at their sentinels: noise
  kLongMuonSpread,  ///< latest - earliest against kLongMuonSpread: below, a long muon
  kNearExtremes,    ///< pulses near the latest or the earliest: all but one of more than two, muon + noise
  kCloseSpread,     ///< latest - earliest against kCloseSpread: below, a close shower, else a shower candidate
  kNearBrightest,   ///< pulses near the brightest / selected against kBrightShare: above, muon + noise
};

/// One step of the classification. `counts` holds the whole numbers behind the quantity:
/// kSelectedShare {selected, triggered}; kNoTime {latest, earliest}; kLongMuonSpread and kCloseSpread
/// {latest, earliest}; kNearExtremes {pulses with a positive time, near the latest, near the earliest};
/// kNearBrightest {pulses near the brightest (the brightest itself included), selected, brightest's time}.
struct ClassStepReport {
  ClassRule rule = ClassRule::kSelectedShare;
  double quantity = 0.0;                               ///< the value compared (share, spread, pulse count)
  double limit = 0.0;                                  ///< what it was compared with
  bool applies = false;                                ///< the rule set the class
  EventClass result = TEyeEventHeader::kUnClassified;  ///< the class after the step
  long long counts[3] = {0, 0, 0};
};

/// The two lines of the shower stage.
enum class FitLine {
  kTrack,  ///< azimuth against elevation
  kTime,   ///< trigger time against elevation (against azimuth for a horizontal shower)
};

/// How a fit ended.
enum class FitOutcome {
  kAccepted,      ///< chi2/(n-1) not above its limit
  kNoisy,         ///< chi2/(n-1) above its limit: noise (the line stays stored)
  kDegenerate,    ///< |det| not above kDetAbove: nothing stored
  kTooFewPixels,  ///< the time fit got kTimeFitAtLeast - 1 pixels or fewer: noise, nothing stored
};

/// One track or time fit, also each refit of a rejection loop.
struct FitReport {
  FitLine line = FitLine::kTrack;
  bool againstAzimuth = false;  ///< a time fit against the azimuth
  bool refit = false;           ///< a fit after a rejection loop removed a pixel
  int pixels = 0;               ///< pixels in the list
  int n = 0;                    ///< points of the fit (the time fit takes only positive times)
  double det = 0.0;             ///< not formed for kTooFewPixels
  float intercept = 0.0f;       ///< stored line, when not degenerate
  float slope = 0.0f;
  double chi2 = 0.0;         ///< sum of squared residuals in list order, when not degenerate
  double reducedChi2 = 0.0;  ///< chi2 / (n - 1)
  double chi2Limit = 0.0;
  FitOutcome outcome = FitOutcome::kAccepted;
  EventClass result = TEyeEventHeader::kUnClassified;  ///< the class after the fit
};

/// A pixel that a rejection loop removed: the first of the largest squared residual from the stored line.
struct RemovedPixelReport {
  FitLine line = FitLine::kTrack;
  int index = 0;  ///< its index in the list before the removal
  int mirror = 0, col = 0, row = 0;
  float residual2 = 0.0f;  ///< in single precision: azimuth in deg^2, time in ns^2
  int remaining = 0;       ///< pixels left after it
};

/// The steps of the shower processing.
enum class ShowerStep {
  kTrackFit,
  kTrackRejection,
  kTimeFit,
  kTimeRejection,
  kClassifyAgain,  ///< the classification of the reduced list after a time rejection
  kSecondTrackFit,
};

/// The class before and after a step of the shower processing; `stops`: the processing ends after it.
struct ShowerStepReport {
  ShowerStep step = ShowerStep::kTrackFit;
  EventClass before = TEyeEventHeader::kUnClassified;
  EventClass after = TEyeEventHeader::kUnClassified;
  bool stops = false;
};

/// The shower-detector plane and the ground quantities of an accepted shower.
struct PlaneReport {
  int pixels = 0;
  float azimuthAtGround = 0.0f;                      ///< radians
  int timeAtGround = 0;                              ///< ns
  float theta = 0.0f, phi = 0.0f, phiGround = 0.0f;  ///< radians
  float totalSignal = 0.0f;
};

/// The end of one event.
struct FinalReport {
  EventClass eventClass = TEyeEventHeader::kUnClassified;
  int selected = 0;           ///< pixels left in the list
  bool missingInput = false;  ///< the event ended at the input checks
};

/// Receives the decisions of each classification in the order the classifier takes them. Every call has
/// an empty default, so a listener overrides only what it wants.
class ClassificationObserver {
 public:
  virtual ~ClassificationObserver() = default;

  /// First call of every event.
  virtual void EventStarted() {}
  virtual void Inputs(const InputsReport&) {}
  virtual void MirrorSelected(const MirrorReport&) {}
  virtual void EmptyTest(const EmptyReport&) {}
  virtual void MuonTest(const MuonReport&) {}
  virtual void TimesFound(const TimesReport&) {}
  virtual void ClassStep(const ClassStepReport&) {}
  virtual void Fit(const FitReport&) {}
  virtual void PixelRemoved(const RemovedPixelReport&) {}
  virtual void ShowerStepDone(const ShowerStepReport&) {}
  virtual void Plane(const PlaneReport&) {}
  /// Last call of every event.
  virtual void Finished(const FinalReport&) {}

 protected:
  ClassificationObserver() = default;
  ClassificationObserver(const ClassificationObserver&) = default;
  ClassificationObserver& operator=(const ClassificationObserver&) = default;
};

}  // namespace eyet3::t3
