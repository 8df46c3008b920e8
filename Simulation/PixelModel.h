#pragma once
/// @file PixelModel.h
/// @brief The analogue and digital chain of one pixel: noise, pulse response, FADC samples, pixel trigger.

#include <bitset>
#include <cstdint>
#include <vector>

#include "Simulation/SimRandom.h"

namespace eyet3::sim {

/// Number of 1-us trigger time bins of a mirror.
constexpr unsigned kTriggerBins = 100;
/// Pixel trigger bits of one pixel: bit k set when the pixel is triggered in bin k.
using TriggerBits = std::bitset<kTriggerBins>;

/// Timing of the FADC at one resolution code.
struct FadcTiming {
  unsigned resolution;  ///< 0, 1 or 2
  unsigned binNs;       ///< 100, 50 or 25
  unsigned nBins;       ///< 1000, 2000 or 4000
  unsigned factor;      ///< trace bins per 100 ns

  explicit FadcTiming(unsigned resolutionCode);
  /// Trace bins per 1-us trigger bin.
  unsigned BinsPerTriggerBin() const { return 10 * factor; }
};

/// Noise and trigger settings of one pixel.
struct PixelNoise {
  int pedestal = 0;          ///< mean ADC value without light
  double sigmaSky = 0.0;     ///< rms of the correlated night-sky part, counts
  double sigmaElec = 0.0;    ///< rms of the white electronic part, counts
  double sigmaTotal = 0.0;   ///< rms of one sample, counts
  double boxcarSigma = 0.0;  ///< rms of the trigger's boxcar sum of pedestal-subtracted samples
  int threshold = 0;         ///< boxcar sum above the pedestal that fires the pixel (strictly greater)
};

/// The pixel electronics of one eye at one FADC resolution.
///
/// Pedestal and noise of each pixel are properties of the pixel: they follow from the sample
/// seed and the pixel alone, so they are the same in every event of a sample. The trigger
/// threshold of each pixel is set from its noise so that noise alone fires it at about
/// kNoiseRateHz, as the rate control of a camera does.
class PixelModel {
 public:
  /// Night-sky and electronic noise alone fire a pixel at about this rate.
  static constexpr double kNoiseRateHz = 100.0;
  /// Length of the pixel trigger's boxcar at the 100-ns scale.
  static constexpr unsigned kBoxcar100ns = 10;
  /// Hold time of a fired pixel's trigger, at the 100-ns scale (20 us).
  static constexpr unsigned kHold100ns = 200;
  /// Correlation of neighbouring 100-ns samples of the night-sky noise.
  static constexpr double kSkyCorrelation100ns = 0.6;
  /// Threshold in units of the boxcar rms, by resolution code (measured: see docs/simulator.md).
  static const double kThresholdInSigma[3];
  /// Integral of one photoelectron's pulse, ADC counts times 100 ns.
  static constexpr double kCountsPerPe = 1.0;
  /// Largest ADC value.
  static constexpr int kSaturation = 4095;

  PixelModel(uint64_t seed, unsigned eye, unsigned resolution);

  const FadcTiming& Timing() const { return fTiming; }
  /// Noise of pixel (column 1..20, row 1..22) of mirror 1..6.
  const PixelNoise& Noise(unsigned mirror, unsigned col, unsigned row) const {
    return fNoise[(mirror - 1) * 441 + (col - 1) * 22 + row];
  }
  /// Writes n = Timing().nBins ADC words: pedestal, correlated sky noise, white noise and
  /// `signal` (counts per trace bin, may be null), rounded and limited to 0..4095.
  void Synthesize(const PixelNoise& noise, const float* signal, Random& rng, uint16_t* adc) const;

  /// The pixel trigger of a trace: the sum of the last ten 100-ns samples' worth of trace bins
  /// minus the pedestal, compared with the threshold; a firing holds the pixel for 20 us in the
  /// trigger bins. Returns whether the pixel fired at all.
  bool Trigger(const PixelNoise& noise, const uint16_t* adc, TriggerBits& bits) const;

  /// Rms of a sum of `length` consecutive samples of the noise of one pixel.
  static double BoxcarSigma(double sigmaSky, double sigmaElec, double rho, unsigned length);

 private:
  FadcTiming fTiming;
  double fRho;  // correlation of neighbouring samples of the sky noise at this resolution
  std::vector<PixelNoise> fNoise;
};

/// The pulse of photoelectrons in the trace: a Gaussian response, sampled as the mean over each bin.
class PulseKernel {
 public:
  /// Rms of the response to one photoelectron, ns.
  static constexpr double kSigmaNs = 60.0;

  explicit PulseKernel(const FadcTiming& timing, double sigmaNs = kSigmaNs);

  /// Adds the pulse of `npe` photoelectrons arriving at `tNs` (ns from the trace start) to a trace's signal.
  void Deposit(float* signal, double tNs, double npe) const;

  /// Adds a smooth bump of `npe` photoelectrons spread as a Gaussian of rms `widthNs` around `tNs`.
  void DepositBroad(float* signal, double tNs, double widthNs, double npe) const;

 private:
  static constexpr int kSteps = 64;  // sub-bin positions of the table
  unsigned fBinNs, fNBins;
  double fCountsPerPe;        // counts summed over the trace per photoelectron
  int fHalf;                  // bins of the table before and after the arrival bin
  std::vector<float> fTable;  // [step][2 * fHalf + 1]
};

}  // namespace eyet3::sim
