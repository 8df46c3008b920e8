/// @file ClassifierEventClass.cc
/// @brief The times of the selected pixels and the event's class from them.
#include "EyeEventClassifier.h"
#include "FdGeometry.h"
#include "detail/CameraLayout.h"
#include "detail/TraceBins.h"

using Kestrel::FdGeometry;

namespace {

constexpr int kNoTime = 1000000000;  // time sentinel of the classification

}  // namespace

void EyeEventClassifier::RejectMuons() {
  if (!fT3List || fT3List->GetT3Pixels() != 4) return;
  int t1[4];
  for (unsigned i = 0; i < 4; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(i);
    if (!sel) return;
    t1[i] = sel->GetT1();
  }
  if (t1[0] == t1[1] && t1[1] == t1[2] && t1[2] == t1[3]) fEventClass = TEyeEventHeader::kIsMuon;
}

void EyeEventClassifier::ConvertAzimuthTimePixel() {
  const unsigned eye = fHeader->GetEyeNo();
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const int m = sel->GetMirror();
    const int nano = (m >= 1 && m <= eyet3::t3::detail::kMirrors) ? fNanoTime[m] : -1;
    sel->SetAzimuth(static_cast<float>(FdGeometry::GetPixelAzimuth(
        eye, static_cast<unsigned>(m), static_cast<unsigned>(sel->GetCol()), static_cast<unsigned>(sel->GetRow()))));
    if (sel->GetT1() >= 0) sel->SetT1(static_cast<int>(static_cast<float>(sel->GetT1() - 100) * 1000.0f) + nano);
    if (sel->GetTPulse() >= 0) {
      // A pulse bin is 100 ns only in a 1000-bin trace: divide by the bins per 100 ns as well.
      double binsPerMicro = 10.0;
      if (const TFADCData* fadc = FindTrace(*sel)) {
        const int factor = eyet3::t3::detail::BinsPer100ns(fadc->GetTraceResolution());
        if (factor > 0) binsPerMicro = 10.0 * static_cast<double>(factor);
      }
      const float micro = static_cast<float>(sel->GetTPulse() / binsPerMicro - 100.0);
      sel->SetTPulse(static_cast<int>(micro * 1000.0f) + nano);
    }
  }
}

void EyeEventClassifier::ClassifyEvent() {
  int tmax = 0;
  int tmin = kNoTime;
  int tpmax = kNoTime;
  float signmax = 0.0f;
  int imax = 0;

  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const float peak = static_cast<float>(sel->GetPeakValue());
    if (peak > signmax) {
      signmax = peak;
      tpmax = sel->GetTPulse();
      imax = i;
    }
    const int t = sel->GetTPulse() >= 0 ? sel->GetTPulse() : sel->GetT1();
    if (t > 0) {
      if (t > tmax) tmax = t;
      if (t < tmin) tmin = t;
    }
  }

  const float share = static_cast<float>(fT3List->GetT3Pixels()) / static_cast<float>(fNT1);
  if (static_cast<double>(share) < 0.15) {
    fEventClass = TEyeEventHeader::kLargeEvent;
    return;
  }
  if (tmax == 0 && tmin == kNoTime) {
    fEventClass = TEyeEventHeader::kNoise;
    return;
  }
  const long long spread = static_cast<long long>(tmax) - tmin;
  if (spread < 250) {
    fEventClass = TEyeEventHeader::kLongMuon;
    return;
  }

  int ntpmax = 1;
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    if (sel->GetTPulse() > 0 && i != imax) {
      const long long d = static_cast<long long>(sel->GetTPulse()) - tpmax;
      if (d >= -199 && d <= 199) ++ntpmax;
    }
  }

  int n = 0;
  int ntmax = 0;
  int ntmin = 0;
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const int t = sel->GetTPulse();
    if (t > 0) {
      ++n;
      if (static_cast<long long>(tmax) - t <= 199) ++ntmax;
      if (static_cast<long long>(t) - tmin <= 199) ++ntmin;
    }
  }

  if (n > 2 && (ntmax == n - 1 || ntmin == n - 1))
    fEventClass = TEyeEventHeader::kMuonAndNoise;
  else if (spread < 1000)
    fEventClass = TEyeEventHeader::kCloseShower;
  else
    fEventClass = TEyeEventHeader::kShowerCandidate;

  if (static_cast<float>(ntpmax) / static_cast<float>(fT3List->GetT3Pixels()) > 0.5f)
    fEventClass = TEyeEventHeader::kMuonAndNoise;
}
