/*
 * Turns light in a pixel into ADC samples and trigger bits. The kernel first adds pulses to a
 * float signal in counts per bin, then the model adds noise and digitises it, and last a running
 * sum over the samples is compared with the pixel's threshold. Noise and thresholds are drawn once
 * at construction and only read afterwards. The threshold calculation and the trigger share one
 * boxcar length, so they must change together.
 */
#include "Simulation/PixelModel.h"

#include <algorithm>
#include <cmath>

#include "Kestrel/FdGeometry.h"
#include "EventRecord/TFADCData.h"

namespace eyet3::sim {

namespace {
double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
}  // namespace

// Set from noise-only traces so that a pixel fires about kNoiseRateHz times per second at each
// resolution (a finer sampling of the same noise crosses a little more often).
const double PixelModel::kThresholdInSigma[3] = {3.92, 3.995, 4.045};

// The factor is computed from binNs, so binNs must stay declared before it in the struct.
FadcTiming::FadcTiming(unsigned resolutionCode)
    : resolution(resolutionCode),
      binNs(TFADCData::GetBinWidth(resolutionCode)),
      nBins(TFADCData::GetNFADCBins(resolutionCode)),
      factor(binNs ? 100 / binNs : 0) {}

// The variance of a sum is the sum of all covariances. With rho 0.6 and length 10, corr is about
// 32.5, against 10 for independent samples.
double PixelModel::BoxcarSigma(double sigmaSky, double sigmaElec, double rho, unsigned length) {
  // An AR(1) sky part, a white electronic part, and the rounding of each sample.
  double corr = length;
  double rk = 1.0;
  for (unsigned k = 1; k < length; ++k) {
    rk *= rho;
    // There are length - k pairs of samples k apart, each counted twice.
    corr += 2.0 * (length - k) * rk;
  }
  return std::sqrt(sigmaSky * sigmaSky * corr + length * (sigmaElec * sigmaElec + 1.0 / 12.0));
}

PixelModel::PixelModel(uint64_t seed, unsigned eye, unsigned resolution) : fTiming(resolution), fNoise(6 * 441) {
  // Correlation per bin, chosen so that factor bins together give the 100-ns value: at factor 4 it
  // is about 0.88, and 0.88^4 is about 0.6.
  fRho = std::pow(kSkyCorrelation100ns, 1.0 / fTiming.factor);
  const unsigned length = kBoxcar100ns * fTiming.factor;
  const uint64_t base = HashPair(seed, 0x50495845'4C4D4F44ULL + eye);
  for (unsigned m = 1; m <= 6; ++m)
    for (unsigned i = 1; i <= Kestrel::CameraGrid::kNPixels; ++i) {
      // The resolution is not part of the seed, so a pixel keeps its pedestal and sigmas at every
      // resolution as long as the draws keep their order.
      Random rng(HashPair(base, m * 1000 + i));
      PixelNoise& p = fNoise[(m - 1) * 441 + i];
      p.pedestal = rng.Int(200, 400);
      p.sigmaTotal = rng.Uniform(3.0, 6.0);
      p.sigmaElec = 1.2;
      // The total is at least 3.0, above the electronic 1.2, so the root is real.
      p.sigmaSky = std::sqrt(p.sigmaTotal * p.sigmaTotal - p.sigmaElec * p.sigmaElec);
      p.boxcarSigma = BoxcarSigma(p.sigmaSky, p.sigmaElec, fRho, length);
      // Rounded to the nearest count. At resolution 0, a sigmaTotal of 3.0 gives a boxcarSigma
      // near 16.16 and a threshold of 63.
      p.threshold = static_cast<int>(std::floor(kThresholdInSigma[resolution] * p.boxcarSigma + 0.5));
    }
}

void PixelModel::Synthesize(const PixelNoise& noise, const float* signal, Random& rng, uint16_t* adc) const {
  const double rho = fRho;
  // This scale keeps the sky variance constant from sample to sample, since rho^2 + (1 - rho^2) =
  // 1.
  const double innovation = std::sqrt(1.0 - fRho * fRho) * noise.sigmaSky;
  const double elec = noise.sigmaElec;
  const double offset = noise.pedestal + 0.5;      // + 0.5: truncation of a positive value rounds it
  double sky = noise.sigmaSky * rng.FastNormal();  // an AR(1) process started in its stationary state
  const unsigned n = fTiming.nBins;
  for (unsigned j = 0; j < n; ++j) {
    double zSky, zElec;
    rng.FastNormalPair(zSky, zElec);
    if (j > 0) sky = rho * sky + innovation * zSky;
    double v = offset + sky + elec * zElec;
    if (signal) v += signal[j];
    // Limited before the cast, because a negative value does not fit an unsigned sample.
    adc[j] = static_cast<uint16_t>(v < 1.0 ? 0 : static_cast<int>(v < kSaturation ? v : kSaturation));
  }
}

bool PixelModel::Trigger(const PixelNoise& noise, const uint16_t* adc, TriggerBits& bits) const {
  bits.reset();
  const unsigned length = kBoxcar100ns * fTiming.factor;
  const unsigned hold = kHold100ns * fTiming.factor;
  const unsigned perBin = fTiming.BinsPerTriggerBin();
  long sum = 0;
  bool fired = false;
  int heldTo = -1;  // last trigger bin already set
  for (unsigned j = 0; j < fTiming.nBins; ++j) {
    sum += static_cast<long>(adc[j]) - noise.pedestal;
    if (j >= length) sum -= static_cast<long>(adc[j - length]) - noise.pedestal;
    // No decision until the boxcar is full; a sum equal to the threshold does not fire.
    if (j + 1 < length || sum <= noise.threshold) continue;
    fired = true;
    // Held from this sample for the hold time: trigger bins j / perBin .. (j + hold - 1) / perBin.
    const int first = std::max<int>(static_cast<int>(j / perBin), heldTo + 1);
    // With 100-ns bins, a firing at sample 57 sets bins 5 to (57 + 199) / 10 = 25; the end of the
    // trace cuts the hold short.
    const int last = std::min<int>(static_cast<int>((j + hold - 1) / perBin), kTriggerBins - 1);
    for (int k = first; k <= last; ++k) bits.set(static_cast<std::size_t>(k));
    heldTo = std::max(heldTo, last);
  }
  return fired;
}

PulseKernel::PulseKernel(const FadcTiming& timing, double sigmaNs)
    : fBinNs(timing.binNs), fNBins(timing.nBins), fCountsPerPe(PixelModel::kCountsPerPe * timing.factor) {
  fHalf = static_cast<int>(std::ceil(5.0 * sigmaNs / fBinNs)) + 1;
  const int width = 2 * fHalf + 1;
  fTable.assign(static_cast<std::size_t>(kSteps * width), 0.0f);
  for (int s = 0; s < kSteps; ++s) {
    // Middle of the step, so the arrival time is off by at most 1/128 of a bin.
    const double frac = (s + 0.5) / kSteps;
    for (int k = -fHalf; k <= fHalf; ++k) {
      const double lo = (k - frac) * fBinNs / sigmaNs, hi = (k + 1 - frac) * fBinNs / sigmaNs;
      fTable[static_cast<std::size_t>(s * width + k + fHalf)] =
          static_cast<float>(fCountsPerPe * (NormalCdf(hi) - NormalCdf(lo)));
    }
  }
}

void PulseKernel::Deposit(float* signal, double tNs, double npe) const {
  const double pos = tNs / fBinNs;
  const double j0 = std::floor(pos);
  // The limit matters for a tiny negative pos, where pos - j0 can round to 1.0 and give step 64.
  const int s = std::min(kSteps - 1, static_cast<int>((pos - j0) * kSteps));
  const float* row = &fTable[static_cast<std::size_t>(s * (2 * fHalf + 1))];
  const long first = static_cast<long>(j0) - fHalf;
  for (int k = 0; k <= 2 * fHalf; ++k) {
    const long j = first + k;
    // Parts of the pulse outside the trace are dropped, so light arriving just before the start
    // still leaves its tail.
    if (j >= 0 && j < static_cast<long>(fNBins)) signal[j] += static_cast<float>(npe * row[k]);
  }
}

void PulseKernel::DepositBroad(float* signal, double tNs, double widthNs, double npe) const {
  // Independent Gaussian widths add in quadrature: 250 ns of light and 60 ns of response give
  // about 257 ns.
  const double sigma = std::sqrt(widthNs * widthNs + PulseKernel::kSigmaNs * PulseKernel::kSigmaNs);
  const long first = std::max<long>(0, static_cast<long>(std::floor((tNs - 5.0 * sigma) / fBinNs)));
  const long last =
      std::min<long>(static_cast<long>(fNBins) - 1, static_cast<long>(std::floor((tNs + 5.0 * sigma) / fBinNs)));
  for (long j = first; j <= last; ++j) {
    const double lo = (static_cast<double>(j) * static_cast<double>(fBinNs) - tNs) / sigma,
                 hi = (static_cast<double>(j + 1) * static_cast<double>(fBinNs) - tNs) / sigma;
    signal[j] += static_cast<float>(npe * fCountsPerPe * (NormalCdf(hi) - NormalCdf(lo)));
  }
}

}  // namespace eyet3::sim
