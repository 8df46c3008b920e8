/// @file ClassifierShowerFits.cc
/// @brief The shower stage: the track and time fits and the loops that reject pixels until a fit holds.
#include <cmath>
#include <vector>

#include "T3/ClassificationObserver.h"
#include "T3/EyeEventClassifier.h"
#include "T3/detail/Chi2Bound.h"
#include "T3/detail/LineFit.h"
#include "T3/detail/RejectionPoints.h"

using eyet3::t3::FitLine;
using eyet3::t3::FitOutcome;
using eyet3::t3::ShowerStep;
using Limits = eyet3::t3::ClassificationLimits;

void EyeEventClassifier::ProcessShower() {
  TEyeEventHeader::EEventClass before = fEventClass;
  // Tells the observer, if any, how a step left the class and whether the processing stops there.
  const auto told = [this, &before](ShowerStep step, bool stops) {
    if (fObserver) fObserver->ShowerStepDone({step, before, fEventClass, stops});
    before = fEventClass;
    return stops;
  };
  FitTrack();
  told(ShowerStep::kTrackFit, false);
  if (fEventClass == TEyeEventHeader::kNoise) {
    PixelTrackReject();
    if (told(ShowerStep::kTrackRejection, fEventClass == TEyeEventHeader::kNoise)) return;
  }
  FitTime();
  if (told(ShowerStep::kTimeFit, fEventClass == TEyeEventHeader::kUnClassified)) return;
  if (fEventClass == TEyeEventHeader::kNoise) {
    PixelTimeReject();
    if (told(ShowerStep::kTimeRejection, fEventClass == TEyeEventHeader::kNoise)) return;
    ClassifyEvent();
    told(ShowerStep::kClassifyAgain, false);
    FitTrack();
    told(ShowerStep::kSecondTrackFit, false);
  }
  if (fEventClass == TEyeEventHeader::kHorizontalShower || fEventClass == TEyeEventHeader::kUnClassified ||
      fEventClass == TEyeEventHeader::kNoise)
    return;
  ConvertAzimuthTime();
  FindSDP();
  CalculateTotalSignal();
  if (fObserver)
    fObserver->Plane(
        {fT3List->GetT3Pixels(), fAzimuthAtGround, fTimeAtGround, fSDPTheta, fSDPPhi, fSDPPhiGround, fTotSignal});
}

// The line fits. A fit adds its sums in list order and judges itself by its chi-square, formed directly as
// the sum of squared residuals (its expanded form cancels catastrophically). The chi-square is only
// compared with a limit: it is added in four interleaved sums, and in list order only when it comes within
// rounding of the limit (eyet3::t3::detail::Chi2Exceeds).

void EyeEventClassifier::FitTrack() {
  const int n = fT3List->GetT3Pixels();
  eyet3::t3::detail::LineSums sums;
  for (int i = 0; i < n; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    sums.Add(sel->GetElevation(), sel->GetAzimuth());
  }
  float a = 0.0f, b = 0.0f;
  if (!eyet3::t3::detail::SolveLine(sums, n, a, b)) {
    fEventClass = TEyeEventHeader::kHorizontalShower;
    if (fObserver) ReportFit(false, false, n, n, eyet3::t3::detail::LineDet(sums, n), 0.0f, 0.0f, false);
    return;
  }
  fAzimuthSlope = b;
  fAzimuth0 = a;
  const bool noisy = eyet3::t3::detail::Chi2Exceeds(
      [&](int i) {
        const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
        return eyet3::t3::detail::Residual2(sel->GetElevation(), sel->GetAzimuth(), a, b, false);
      },
      sums.n, n, Limits::kTrackChi2);
  if (noisy) fEventClass = TEyeEventHeader::kNoise;
  if (fObserver) ReportFit(false, false, n, n, eyet3::t3::detail::LineDet(sums, n), a, b, noisy);
}

void EyeEventClassifier::FitTime() {
  const int count = fT3List->GetT3Pixels();
  if (count < Limits::kTimeFitAtLeast) {
    fEventClass = TEyeEventHeader::kNoise;
    if (fObserver) {
      eyet3::t3::FitReport report;
      report.line = FitLine::kTime;
      report.pixels = report.n = count;
      report.chi2Limit = Limits::kTimeChi2;
      report.outcome = FitOutcome::kTooFewPixels;
      report.result = fEventClass;
      fObserver->Fit(report);
    }
    return;
  }
  const bool againstAzimuth = fEventClass == TEyeEventHeader::kHorizontalShower;
  const auto abscissa = [againstAzimuth](const T3PixelSel& sel) {
    return againstAzimuth ? sel.GetAzimuth() : sel.GetElevation();
  };
  eyet3::t3::detail::LineSums sums;
  for (int i = 0; i < count; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const float y = static_cast<float>(sel->GetT1());
    if (y > 0.0f) sums.Add(abscissa(*sel), y);
  }
  const int n = sums.n;
  float a = 0.0f, b = 0.0f;
  if (!eyet3::t3::detail::SolveLine(sums, n, a, b)) {
    fEventClass = TEyeEventHeader::kUnClassified;
    if (fObserver) ReportFit(true, againstAzimuth, count, n, eyet3::t3::detail::LineDet(sums, n), 0.0f, 0.0f, false);
    return;
  }
  fTimeSlope = b;
  fTime0 = a;
  // A pixel left out of the fit adds 0, which changes no sum.
  const bool noisy = eyet3::t3::detail::Chi2Exceeds(
      [&](int i) {
        const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
        return eyet3::t3::detail::Residual2(abscissa(*sel), static_cast<float>(sel->GetT1()), a, b, true);
      },
      count, n, Limits::kTimeChi2);
  if (noisy) fEventClass = TEyeEventHeader::kNoise;
  if (fObserver) ReportFit(true, againstAzimuth, count, n, eyet3::t3::detail::LineDet(sums, n), a, b, noisy);
}

// The rejection loops. A pass ranks the pixels against the line stored last and deletes the first of the
// largest squared residual; the refit decides whether to go on. RejectFromCopies runs this loop over
// copies of the points (eyet3::t3::detail::RejectionPoints): each refit is solved from sums that taking a point out
// keeps exact and is judged from moment sums unless its chi-square lies within their rounding bound of
// the limit (then it is added in list order), and the rejected pixels leave the list together once the
// loop has ended. Every pass sees the same points, lines and classes as on the list. Only when the sums
// cannot be kept exact does the loop run on the list itself.

bool EyeEventClassifier::RejectFromCopies(bool timeLine) {
  const int count = fT3List->GetT3Pixels();
  eyet3::t3::detail::RejectionPoints& points = *fPoints;
  points.Clear();
  eyet3::t3::detail::LineSums sums;
  eyet3::t3::detail::MomentSums moments;
  for (int i = 0; i < count; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    const float x = sel->GetElevation();
    const float y = timeLine ? static_cast<float>(sel->GetT1()) : sel->GetAzimuth();
    points.Add(x, y);
    if (timeLine && !(y > 0.0f)) continue;  // ranked, but not a point of the time fit
    sums.Add(x, y);
    moments.Add(x, y);
  }
  if (!sums.Exact()) return false;

  const double limit = timeLine ? Limits::kTimeChi2 : Limits::kTrackChi2;
  float& line0 = timeLine ? fTime0 : fAzimuth0;
  float& slope = timeLine ? fTimeSlope : fAzimuthSlope;
  fRemoved.clear();
  for (;;) {
    fEventClass = TEyeEventHeader::kShowerCandidate;
    if (points.InPlay() <= Limits::kRejectionStopsAtMost) {
      fEventClass = TEyeEventHeader::kNoise;
      break;
    }
    const int worst = points.Largest(line0, slope);
    if (worst < 0) break;
    const float x = points.X(worst), y = points.Y(worst);
    if (fObserver) ReportRemoval(timeLine, worst, true, eyet3::t3::detail::RankResidual2(x, y, line0, slope));
    points.Remove(worst);
    fRemoved.push_back(worst);
    if (!timeLine || y > 0.0f) {
      sums.Remove(x, y);
      moments.Remove(x, y);
    }
    const int inPlay = points.InPlay();
    if (timeLine && inPlay < Limits::kTimeFitAtLeast) {  // the time fit refuses so few pixels
      fEventClass = TEyeEventHeader::kNoise;
      if (fObserver) ReportRefit(true, inPlay, 0.0, 0.0f, 0.0f, FitOutcome::kTooFewPixels);
      continue;
    }
    const int n = timeLine ? sums.n : inPlay;
    float a = 0.0f, b = 0.0f;
    if (!eyet3::t3::detail::SolveLine(sums, n, a, b)) {
      fEventClass = timeLine ? TEyeEventHeader::kUnClassified : TEyeEventHeader::kHorizontalShower;
      if (fObserver) ReportRefit(timeLine, n, eyet3::t3::detail::LineDet(sums, n), a, b, FitOutcome::kDegenerate);
      continue;
    }
    slope = b;
    line0 = a;
    const eyet3::t3::detail::Chi2Verdict verdict = eyet3::t3::detail::JudgeChi2(moments, a, b, inPlay, limit);
    bool noisy = verdict == eyet3::t3::detail::Chi2Verdict::kExceeds;
    if (verdict == eyet3::t3::detail::Chi2Verdict::kUndecided) {
      double chi2 = 0.0;
      points.ForEachInPlay([&](float px, float py) { chi2 += eyet3::t3::detail::Residual2(px, py, a, b, timeLine); });
      noisy = chi2 / (n - 1) > limit;
    }
    if (!noisy) {  // accepted: the class stays a shower candidate
      if (fObserver) ReportRefit(timeLine, n, eyet3::t3::detail::LineDet(sums, n), a, b, FitOutcome::kAccepted);
      break;
    }
    fEventClass = TEyeEventHeader::kNoise;
    if (fObserver) ReportRefit(timeLine, n, eyet3::t3::detail::LineDet(sums, n), a, b, FitOutcome::kNoisy);
  }
  for (const int i : fRemoved) fRejectedPixels.push_back(*fT3List->GetPixel(static_cast<unsigned>(i)));
  fT3List->DeleteT3PixelsIf([&points](unsigned i) { return !points.InPlay(static_cast<int>(i)); });
  return true;
}

void EyeEventClassifier::RejectOnList(bool timeLine) {
  for (;;) {
    fEventClass = TEyeEventHeader::kShowerCandidate;
    const int count = fT3List->GetT3Pixels();
    if (count <= Limits::kRejectionStopsAtMost) {
      fEventClass = TEyeEventHeader::kNoise;
      return;
    }
    const float a = timeLine ? fTime0 : fAzimuth0;
    const float b = timeLine ? fTimeSlope : fAzimuthSlope;
    float maxdelta2 = 0.0f;
    int imaxdelta2 = -1;
    for (int i = 0; i < count; ++i) {
      const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
      const float y = timeLine ? static_cast<float>(sel->GetT1()) : sel->GetAzimuth();
      const float delta2 = eyet3::t3::detail::RankResidual2(sel->GetElevation(), y, a, b);
      if (delta2 > maxdelta2) {
        maxdelta2 = delta2;
        imaxdelta2 = i;
      }
    }
    if (imaxdelta2 < 0) return;
    if (fObserver) ReportRemoval(timeLine, imaxdelta2, false, maxdelta2);
    fRejectedPixels.push_back(*fT3List->GetPixel(static_cast<unsigned>(imaxdelta2)));
    fT3List->DeleteT3Pixel(static_cast<unsigned>(imaxdelta2));
    fInRejection = true;
    if (timeLine)
      FitTime();
    else
      FitTrack();
    fInRejection = false;
    if (fEventClass == TEyeEventHeader::kShowerCandidate) return;
  }
}

void EyeEventClassifier::PixelTrackReject() {
  if (!RejectFromCopies(false)) RejectOnList(false);
}

void EyeEventClassifier::PixelTimeReject() {
  // Every pixel is ranked, those that the time fit leaves out included; the fits inside the loop see a
  // shower candidate and so fit against the elevation.
  if (!RejectFromCopies(true)) RejectOnList(true);
}
