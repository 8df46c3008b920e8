/// @file ClassifierEventClass.cc
/// @brief The times of the selected pixels and the event's class from them.
#include "T3/ClassificationObserver.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/FdGeometry.h"
#include "T3/detail/CameraLayout.h"
#include "T3/detail/TraceBins.h"

using Kestrel::FdGeometry;

using eyet3::t3::ClassRule;
using Limits = eyet3::t3::ClassificationLimits;

// Compares raw trigger bins, so it has to run before ConvertAzimuthTimePixel, which adds each
// mirror's own offset: equal bins in two mirrors could differ afterwards. A missing list, or a
// pixel count other than four, leaves fEventClass as it was.
void EyeEventClassifier::RejectMuons() {
  if (!fT3List || fT3List->GetT3Pixels() != Limits::kMuonPixels) {
    if (fObserver) fObserver->MuonTest({fT3List ? fT3List->GetT3Pixels() : 0, false, {}, false, fEventClass});
    return;
  }
  static_assert(Limits::kMuonPixels == 4, "the muon test compares the trigger bins of four pixels");
  int t1[Limits::kMuonPixels];
  for (int i = 0; i < Limits::kMuonPixels; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) return;
    t1[i] = sel->GetT1();
  }
  const TEyeEventHeader::EEventClass before = fEventClass;
  if (t1[0] == t1[1] && t1[1] == t1[2] && t1[2] == t1[3]) fEventClass = TEyeEventHeader::kIsMuon;
  if (fObserver)
    fObserver->MuonTest(
        {Limits::kMuonPixels, true, {t1[0], t1[1], t1[2], t1[3]}, fEventClass == TEyeEventHeader::kIsMuon, before});
}

// Rewrites the list in place, bringing trigger and pulse bins onto one nanosecond scale. It may
// run only once per list, because a second pass would take nanoseconds for bins. Trigger bin 50
// gives (50 - 100) * 1000 = -50000; pulse bin 500 at 10 bins per microsecond gives the same, each
// plus the mirror's offset. fHeader and fT3List must be set.
void EyeEventClassifier::ConvertAzimuthTimePixel() {
  const unsigned eye = fHeader->GetEyeNo();
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const int m = sel->GetMirror();
    // Mirror numbers start at 1; one outside 1 to kMirrors gets -1 rather than an index beyond
    // that range.
    const int nano = (m >= 1 && m <= eyet3::t3::detail::kMirrors) ? fNanoTime[m] : -1;
    sel->SetAzimuth(static_cast<float>(FdGeometry::GetPixelAzimuth(
        eye, static_cast<unsigned>(m), static_cast<unsigned>(sel->GetCol()), static_cast<unsigned>(sel->GetRow()))));
    // A negative trigger bin is left as it is, and so is a negative pulse bin below.
    if (sel->GetT1() >= 0) sel->SetT1(static_cast<int>(static_cast<float>(sel->GetT1() - 100) * 1000.0f) + nano);
    if (sel->GetTPulse() >= 0) {
      // A pulse bin is 100 ns only in a 1000-bin trace: divide by the bins per 100 ns as well.
      double binsPerMicro = 10.0;
      if (const TFADCData* fadc = FindTrace(*sel)) {
        const int factor = eyet3::t3::detail::BinsPer100ns(fadc->GetTraceResolution());
        // With a factor of 2, pulse bin 1000 is divided by 20 and lands at 50 microseconds, as bin
        // 500 does with a factor of 1. Without a trace or a positive factor the divisor stays 10.
        if (factor > 0) binsPerMicro = 10.0 * static_cast<double>(factor);
      }
      // The value is narrowed to float before scaling and then truncated towards zero, so another
      // precision here could shift a pulse time slightly.
      const float micro = static_cast<float>(sel->GetTPulse() / binsPerMicro - 100.0);
      sel->SetTPulse(static_cast<int>(micro * 1000.0f) + nano);
    }
  }
}

namespace {

/// The times the class rules look at: the latest and earliest pulse time (or trigger time, where a pixel has no
/// pulse), and the brightest pixel, its place in the list and its pulse time.
struct EventTimes {
  int tmax = Limits::kNoLatest;
  int tmin = Limits::kNoEarliest;
  int tpmax = Limits::kNoEarliest;
  float signmax = 0.0f;
  // Stays 0 when no peak is positive, so 0 alone does not prove that the first pixel is the
  // brightest; signmax tells the two cases apart.
  int imax = 0;
};

EventTimes FindEventTimes(const T3PixelList& list) {
  EventTimes times;
  for (int i = 0; i < list.GetT3Pixels(); ++i) {
    const T3PixelSel* sel = list.GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const float peak = static_cast<float>(sel->GetPeakValue());
    // The strict comparison keeps the first of equally bright pixels.
    if (peak > times.signmax) {
      times.signmax = peak;
      times.tpmax = sel->GetTPulse();
      times.imax = i;
    }
    // The fallback depends on the sign after conversion: a pulse time that came out negative also
    // yields to the trigger time.
    const int t = sel->GetTPulse() >= 0 ? sel->GetTPulse() : sel->GetT1();
    if (t > 0) {
      if (t > times.tmax) times.tmax = t;
      if (t < times.tmin) times.tmin = t;
    }
  }
  return times;
}

/// The brightest pixel and the other pixels whose pulse lies near its pulse.
int CountNearBrightest(const T3PixelList& list, const EventTimes& times) {
  // Starts at 1 for the brightest pixel itself, which the loop skips by its index so that it is
  // not counted twice.
  int ntpmax = 1;
  for (int i = 0; i < list.GetT3Pixels(); ++i) {
    const T3PixelSel* sel = list.GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    if (sel->GetTPulse() > 0 && i != times.imax) {
      const long long d = static_cast<long long>(sel->GetTPulse()) - times.tpmax;
      if (d >= -Limits::kNear && d <= Limits::kNear) ++ntpmax;
    }
  }
  return ntpmax;
}

/// The pixels with a pulse, and how many of them lie near the latest and near the earliest time.
struct NearExtremes {
  int n = 0;
  int ntmax = 0;
  int ntmin = 0;
};

NearExtremes CountNearExtremes(const T3PixelList& list, const EventTimes& times) {
  NearExtremes near;
  for (int i = 0; i < list.GetT3Pixels(); ++i) {
    const T3PixelSel* sel = list.GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const int t = sel->GetTPulse();
    if (t > 0) {
      ++near.n;
      // One-sided tests are enough, since FindEventTimes took every positive pulse time of this
      // list into tmax and tmin. Those extremes may also be trigger times, so a count can be 0.
      if (static_cast<long long>(times.tmax) - t <= Limits::kNear) ++near.ntmax;
      if (static_cast<long long>(t) - times.tmin <= Limits::kNear) ++near.ntmin;
    }
  }
  return near;
}

}  // namespace

void EyeEventClassifier::ClassifyEvent() {
  const EventTimes times = FindEventTimes(*fT3List);
  const int tmax = times.tmax;
  const int tmin = times.tmin;
  const int tpmax = times.tpmax;

  // Each rule's verdict goes to the observer, if any, with the values it compared.
  const auto step = [this](ClassRule rule, double quantity, double limit, bool applies, long long c0, long long c1,
                           long long c2) {
    // Reads fEventClass at the call, so a rule must set the class first, and uses fObserver
    // untested, so each caller checks it.
    fObserver->ClassStep({rule, quantity, limit, applies, fEventClass, {c0, c1, c2}});
  };
  const int count = fT3List->GetT3Pixels();
  if (fObserver) fObserver->TimesFound({count, fNT1, tmax, tmin, tpmax, times.imax, times.signmax});

  // 14 selected of 100 triggered is a large event, 15 of 100 is not.
  const float share = static_cast<float>(count) / static_cast<float>(fNT1);
  const bool large = static_cast<double>(share) < Limits::kLargeShare;
  if (large) fEventClass = TEyeEventHeader::kLargeEvent;
  if (fObserver)
    step(ClassRule::kSelectedShare, static_cast<double>(share), Limits::kLargeShare, large, count, fNT1, 0);
  if (large) return;
  // Has to come before the spread: with both sentinels the spread would be 0 - 1000000000, which
  // is below 250 and would pass for a long muon.
  const bool noTime = tmax == Limits::kNoLatest && tmin == Limits::kNoEarliest;
  if (noTime) fEventClass = TEyeEventHeader::kNoise;
  if (fObserver) step(ClassRule::kNoTime, tmax, 0.0, noTime, tmax, tmin, 0);
  if (noTime) return;
  const long long spread = static_cast<long long>(tmax) - tmin;
  const bool longMuon = spread < Limits::kLongMuonSpread;
  if (longMuon) fEventClass = TEyeEventHeader::kLongMuon;
  if (fObserver)
    step(ClassRule::kLongMuonSpread, static_cast<double>(spread), Limits::kLongMuonSpread, longMuon, tmax, tmin, 0);
  if (longMuon) return;

  const int ntpmax = CountNearBrightest(*fT3List, times);
  const auto [n, ntmax, ntmin] = CountNearExtremes(*fT3List, times);

  // Pulses at 1000, 1050, 1100, 1150 and 3000 ns give n = 5 and ntmin = 4, so one outlier makes
  // the event muon and noise. Two pulses that are themselves the extremes would always match, as
  // the spread is at least 250 ns here; hence n > 2.
  const bool nearExtremes = n > 2 && (ntmax == n - 1 || ntmin == n - 1);
  if (nearExtremes) fEventClass = TEyeEventHeader::kMuonAndNoise;
  if (fObserver) step(ClassRule::kNearExtremes, n, n - 1, nearExtremes, n, ntmax, ntmin);
  if (!nearExtremes) {
    const bool close = spread < Limits::kCloseSpread;
    fEventClass = close ? TEyeEventHeader::kCloseShower : TEyeEventHeader::kShowerCandidate;
    if (fObserver)
      step(ClassRule::kCloseSpread, static_cast<double>(spread), Limits::kCloseSpread, close, tmax, tmin, 0);
  }

  // Runs whatever the previous rules decided and can replace a shower class. Pixels without a
  // pulse still count in the divisor: of 8 pixels, 4 near give 0.5 and change nothing, 5 give
  // 0.625 and make it muon and noise. The list cannot be empty here, because without a positive
  // time the method has already returned.
  const float nearShare = static_cast<float>(ntpmax) / static_cast<float>(fT3List->GetT3Pixels());
  const bool nearBrightest = nearShare > Limits::kBrightShare;
  if (nearBrightest) fEventClass = TEyeEventHeader::kMuonAndNoise;
  if (fObserver)
    step(ClassRule::kNearBrightest, static_cast<double>(nearShare), Limits::kBrightShare, nearBrightest, ntpmax,
         fT3List->GetT3Pixels(), tpmax);
}
