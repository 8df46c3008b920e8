/// @file ClassifierObserved.cc
/// @brief What the classifier tells its observer of the shower fits: the figures that the fits' fast
/// paths never form (the chi-square in list order, a removed pixel's place), worked out only when observed.
#include <cmath>

#include "T3/ClassificationObserver.h"
#include "T3/EyeEventClassifier.h"
#include "T3/detail/Chi2Bound.h"
#include "T3/detail/LineFit.h"
#include "T3/detail/RejectionPoints.h"

using eyet3::t3::FitLine;
using eyet3::t3::FitOutcome;
using eyet3::t3::detail::Residual2;
using Limits = eyet3::t3::ClassificationLimits;

namespace {

eyet3::t3::FitReport StartReport(bool timeLine, int n, double det, TEyeEventHeader::EEventClass result) {
  eyet3::t3::FitReport report;
  report.line = timeLine ? FitLine::kTime : FitLine::kTrack;
  report.n = n;
  report.det = det;
  report.chi2Limit = timeLine ? Limits::kTimeChi2 : Limits::kTrackChi2;
  report.result = result;
  return report;
}

}  // namespace

void EyeEventClassifier::ReportFit(bool timeLine, bool againstAzimuth, int pixels, int n, double det, float a, float b,
                                   bool noisy) const {
  eyet3::t3::FitReport report = StartReport(timeLine, n, det, fEventClass);
  report.againstAzimuth = againstAzimuth;
  report.refit = fInRejection;
  report.pixels = pixels;
  if (!(std::fabs(det) > Limits::kDetAbove)) {
    report.outcome = FitOutcome::kDegenerate;
    fObserver->Fit(report);
    return;
  }
  report.intercept = a;
  report.slope = b;
  // The fits' own chi-square: the squared residuals in list order (a time left out adds 0).
  for (int i = 0; i < pixels; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const float x = timeLine && againstAzimuth ? sel->GetAzimuth() : sel->GetElevation();
    const float y = timeLine ? static_cast<float>(sel->GetT1()) : sel->GetAzimuth();
    report.chi2 += Residual2(x, y, a, b, timeLine);
  }
  report.reducedChi2 = report.chi2 / (n - 1);
  report.outcome = noisy ? FitOutcome::kNoisy : FitOutcome::kAccepted;
  fObserver->Fit(report);
}

void EyeEventClassifier::ReportRefit(bool timeLine, int n, double det, float a, float b, FitOutcome outcome) const {
  eyet3::t3::FitReport report = StartReport(timeLine, n, det, fEventClass);
  report.refit = true;
  report.pixels = fPoints->InPlay();
  report.outcome = outcome;
  if (outcome == FitOutcome::kAccepted || outcome == FitOutcome::kNoisy) {
    report.intercept = a;
    report.slope = b;
    fPoints->ForEachInPlay([&](float x, float y) { report.chi2 += Residual2(x, y, a, b, timeLine); });
    report.reducedChi2 = report.chi2 / (n - 1);
  }
  fObserver->Fit(report);
}

void EyeEventClassifier::ReportRemoval(bool timeLine, int index, bool fromCopies, float residual2) const {
  eyet3::t3::RemovedPixelReport report;
  report.line = timeLine ? FitLine::kTime : FitLine::kTrack;
  report.residual2 = residual2;
  const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(index));
  if (sel) {
    report.mirror = sel->GetMirror();
    report.col = sel->GetCol();
    report.row = sel->GetRow();
  }
  // RejectFromCopies leaves the list whole until its loop ends: count the index as the list would stand.
  report.index = index;
  if (fromCopies)
    for (const int removed : fRemoved)
      if (removed < index) --report.index;
  report.remaining = (fromCopies ? fPoints->InPlay() : fT3List->GetT3Pixels()) - 1;
  fObserver->PixelRemoved(report);
}
