/// @file ClassifierPulses.cc
/// @brief The pulse finding: each selected pixel matched to its trace, its pedestal, and its pulse.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "T3/ClassificationLimits.h"
#include "Kestrel/ErrorLogger.h"
#include "T3/EyeEventClassifier.h"
#include "Kestrel/Fd.h"
#include "T3/detail/PixelKey.h"
#include "T3/detail/SimdKernels.h"
#include "T3/detail/TraceBins.h"

using eyet3::t3::detail::BinsPer100ns;
using eyet3::t3::detail::PedestalSums;
using eyet3::t3::detail::PixelKey;
using Kestrel::Fd;

namespace {

// The running mean of three words, float(s / 3.0), for every sum s of three 12-bit values.
const float* ThirdOf() {
  static const std::vector<float> table = [] {
    std::vector<float> t(3 * 4095 + 1);
    for (std::size_t s = 0; s < t.size(); ++s) t[s] = static_cast<float>(static_cast<double>(s) / 3.0);
    return t;
  }();
  return table.data();
}

/// A pixel's trace as the pulse finding reads it: its words, their number and the bins per 100 ns.
struct TraceView {
  const TFADCWord* words = nullptr;
  unsigned nbins = 0;
  int factor = 0;
};

/// The pixel's trace, when it has one long enough for the pedestal and for its own resolution; if not, says so
/// on `errors` (`i` the pixel's place in the list).
bool UsableTrace(const TFADCData* fadc, const Kestrel::_FdPixelNumber& p, int i, std::ostream& errors,
                 TraceView& trace) {
  if (!fadc) {
    errors << "TEyeFADCData::GetFADCData(" << Fd::GetPixelNo(&p) << ") is NULL !" << std::endl;
    errors << "\tloop index= " << i << std::endl;
    return false;
  }
  trace.factor = BinsPer100ns(fadc->GetTraceResolution());
  trace.nbins = fadc->GetNFADCBins();
  trace.words = fadc->GetFADCTrace();
  if (trace.factor <= 0 || !trace.words || trace.nbins < static_cast<unsigned>(100 * trace.factor) ||
      trace.nbins < TFADCData::GetNFADCBins(fadc->GetTraceResolution())) {
    errors << "TEyeFADCData::GetFADCData(" << Fd::GetPixelNo(&p) << ") has a trace of " << trace.nbins
           << " bins, too short for resolution " << fadc->GetTraceResolution() << " !" << std::endl;
    errors << "\tloop index= " << i << std::endl;
    return false;
  }
  return true;
}

/// The mean and spread of a trace's first 100 * factor words.
struct Pedestal {
  double mean = 0.0;
  double sigma = 0.0;
};

Pedestal PedestalOf(const TFADCWord* trace, int factor) {
  // The sums in whole numbers: below 2^53 every partial sum is exact in double as well, so these are
  // the values that adding in double gives, at integer speed.
  uint64_t isum = 0;
  uint64_t isum2 = 0;
  PedestalSums(trace, 100 * factor, isum, isum2);
  const double sum = static_cast<double>(isum);
  const double sum2 = static_cast<double>(isum2);
  const double N = factor * 100.0;
  const double ped = sum / N;
  const double variance = sum2 / N - ped * ped;
  return {ped, std::sqrt(variance)};
}

/// The largest running mean of three words in the window after a pixel's trigger bin, where it lies, and the
/// sum of the means over the window [start + 1, end).
struct Pulse {
  int start = 0;
  int end = 0;
  float largest = 0.0f;
  float integral = 0.0f;
  int at = 0;
};

Pulse PulseOf(const TFADCWord* trace, unsigned nbins, int factor, int t1) {
  Pulse pulse;
  int tstart = (10 * t1 - 20) * factor;
  if (tstart < 0) tstart = 0;
  const unsigned lastBin = nbins - 1;
  const unsigned windowEnd = static_cast<unsigned>(tstart + 50 * factor);
  const int tend = static_cast<int>(lastBin < windowEnd ? lastBin : windowEnd);
  pulse.start = tstart;
  pulse.end = tend;

  float pulsemax = 0.0f;
  float pulseint = 0.0f;
  int tmax = 0;
  const float* third = ThirdOf();  // float(s / 3.0) without a division
  if (tstart + 1 < tend) {
    // The three words of the running mean slide along: one new word per bin.
    unsigned before = trace[tstart].GetData();
    unsigned here = trace[tstart + 1].GetData();
    for (int t = tstart + 1; t < tend; ++t) {
      const unsigned after = trace[t + 1].GetData();
      const float mean = third[before + here + after];
      before = here;
      here = after;
      pulseint += mean;
      if (mean > pulsemax) {
        pulsemax = mean;
        tmax = t;
      }
    }
  }
  pulse.largest = pulsemax;
  pulse.integral = pulseint;
  pulse.at = tmax;
  return pulse;
}

/// A pulse above the pedestal by the limit's sigmas: its bin, peak, integral over the pedestal and significance;
/// otherwise no pulse.
void StorePulse(T3PixelSel& sel, const Pulse& pulse, const Pedestal& pedestal) {
  const double ped = pedestal.mean;
  const double sig = pedestal.sigma;
  const double max = pulse.largest;
  const double cut = ped + eyet3::t3::ClassificationLimits::kPulseSigmas * sig;
  if (max > cut) {
    sel.SetTPulse(pulse.at);
    sel.SetPeakValue(max);
    const float count = static_cast<float>(pulse.end - pulse.start - 1);
    sel.SetIntegral(static_cast<float>(static_cast<double>(pulse.integral) - static_cast<double>(count) * ped));
    const float sigovsigm = sig > 0.0 ? static_cast<float>((max - ped) / sig) : 0.0f;
    sel.SetSignOvSigm(sigovsigm);
  } else {
    sel.SetTPulse(-1);
    sel.SetIntegral(0.0f);
  }
}

}  // namespace

void EyeEventClassifier::AssignPixel() {
  // One pass over the event's pixel list records the last index of every (mirror, column, row), which is
  // the match that a comparison of every selected pixel with every entry would keep.
  if (++fAssignStamp == 0) {
    for (unsigned& stamp : fListStamp) stamp = 0;
    fAssignStamp = 1;
  }
  const unsigned numPixels = fEyePixelList->GetNumPixels();
  for (unsigned j = 0; j < numPixels; ++j) {
    const Kestrel::_FdPixelNumber* p = fEyePixelList->GetPixel(j);
    if (!p) continue;
    const unsigned pcol = Fd::GetColumnNo(Fd::GetPixelNumber(p));
    const unsigned prow = Fd::GetRowNo(Fd::GetPixelNumber(p));
    const unsigned pmirror = Fd::GetEyeMirrorNo(p);
    const int key = PixelKey(static_cast<int>(pmirror), static_cast<int>(pcol), static_cast<int>(prow));
    if (key < 0) continue;  // matches no selected pixel
    fListIndex[key] = static_cast<int>(j);
    fListStamp[key] = fAssignStamp;
  }
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const int key = PixelKey(sel->GetMirror(), sel->GetCol(), sel->GetRow());
    if (key >= 0 && fListStamp[key] == fAssignStamp) sel->SetfPixel(fListIndex[key]);
  }
}

void EyeEventClassifier::PrefetchTrace(const TFADCData* fadc, int t1) {
  if (!fadc || !fadc->GetFADCTrace()) return;
  const unsigned factor = static_cast<unsigned>(BinsPer100ns(fadc->GetTraceResolution()));
  if (factor == 0) return;
  const unsigned n = fadc->GetNFADCBins();
  const TFADCWord* words = fadc->GetFADCTrace();
  // Every line that holds a word of [first, end): the words need not start a line.
  const auto prefetchLines = [](const TFADCWord* first, const TFADCWord* end) {
    const char* bytes = reinterpret_cast<const char*>(first);
    const std::size_t count = static_cast<std::size_t>(end - first) * sizeof(TFADCWord);
    __builtin_prefetch(bytes);
    for (std::size_t at = 64 - (reinterpret_cast<uintptr_t>(bytes) & 63); at < count; at += 64)
      __builtin_prefetch(bytes + at);
  };
  const unsigned pedestal = std::min(n, 100 * factor);
  if (pedestal > 0) prefetchLines(words, words + pedestal);
  const int start = (10 * t1 - 20) * static_cast<int>(factor);
  if (start > 0 && static_cast<unsigned>(start) < n) {
    const unsigned end = std::min(n, static_cast<unsigned>(start) + 51 * factor);
    prefetchLines(words + start, words + end);
  }
}

const TFADCData* EyeEventClassifier::FindTrace(const T3PixelSel& pixel) const {
  const Kestrel::_FdPixelNumber* p = fEyePixelList->GetPixel(static_cast<unsigned>(pixel.GetfPixel()));
  return p ? fEyeFadcData->GetFADCData(p) : nullptr;
}

void EyeEventClassifier::PulseFinding() {
  // Every trace is looked up first: the look-ups of different pixels wait for no other, so the memory serves
  // them side by side. The words of the pixels kPrefetchAhead on are then asked for while one is worked on.
  constexpr int kPrefetchAhead = 8;
  fPulseTraces.clear();
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    fPulseTraces.push_back(FindTrace(*sel));
  }
  const int n = static_cast<int>(fPulseTraces.size());
  for (int i = 0; i < n && i < kPrefetchAhead; ++i)
    PrefetchTrace(fPulseTraces[static_cast<std::size_t>(i)], fT3List->GetPixel(static_cast<unsigned>(i))->GetT1());
  // The logger's error stream (standard error unless a host has set another), so a host can take these lines too.
  std::ostream& errors = Kestrel::ErrorLogger::GetInstance().GetStream(Kestrel::ErrorLogger::eError);
  for (int i = 0; i < n; ++i) {
    T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (i + kPrefetchAhead < n)
      PrefetchTrace(fPulseTraces[static_cast<std::size_t>(i + kPrefetchAhead)],
                    fT3List->GetPixel(static_cast<unsigned>(i + kPrefetchAhead))->GetT1());

    const Kestrel::_FdPixelNumber* p = fEyePixelList->GetPixel(static_cast<unsigned>(sel->GetfPixel()));
    if (!p) {
      errors << "FdPixelNumber is NULL, returned by TEyePixelList(" << sel->GetfPixel() << ") " << i << std::endl;
      errors << "TEyePixelList::GetNumPixels()= " << fEyePixelList->GetNumPixels() << std::endl;
      continue;
    }
    TraceView trace;
    if (!UsableTrace(fPulseTraces[static_cast<std::size_t>(i)], *p, i, errors, trace)) continue;
    const Pedestal pedestal = PedestalOf(trace.words, trace.factor);
    StorePulse(*sel, PulseOf(trace.words, trace.nbins, trace.factor, sel->GetT1()), pedestal);
  }
}
