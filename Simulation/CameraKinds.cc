/// @file CameraKinds.cc
/// @brief The kinds that are not showers: muons, noise coincidences, lightning flashes, empty triggers.

#include <algorithm>
#include <cmath>
#include "Kestrel/Angles.h"

#include "Simulation/EventKinds.h"
#include "SltPattern/SltPattern.h"
#include "SltPattern/SltPatternFinder.h"

namespace eyet3::sim {

namespace {
using Kestrel::kPi;
constexpr double kDeg = Kestrel::kDegree;

// Muons: a straight piece of track through the camera, 3 to 6.5 pixel widths long.
constexpr double kMuonMinLength = 3.0, kMuonMaxLength = 6.5;
constexpr double kMuonMedianPe = 350.0, kMuonPeSpread = 0.5;  // log-normal per pixel
constexpr double kMuonJitterNs = 2.0;
constexpr double kEarliestNs = 15000.0;  // light of any kind after the pedestal region
constexpr double kMuonLatestNs = 95000.0;
// Noise coincidences: four noise triggers within this long of each other (below the 20-us hold).
constexpr double kNoiseSpreadNs = 15000.0, kNoiseLatestBaseNs = 80000.0;
// Lightning: a broad glow of one to three strokes.
constexpr double kFlashMinWidthDeg = 10.0, kFlashMaxWidthDeg = 35.0;
constexpr double kFlashMinLgRate = -0.5, kFlashMaxLgRate = 1.5;  // log10 pe per ns at the centre
constexpr double kFlashRiseNs = 500.0, kFlashMinDecayNs = 3000.0, kFlashMaxDecayNs = 30000.0;
constexpr double kFlashLatestNs = 85000.0;
constexpr double kFlashMinRate = 0.02;  // pe per ns (2 counts per sample): dimmer glow is left out
// Empty triggers: an external request in one of these bins, with up to three pixels lit before it.
constexpr int kEmptyFirstBin = 40, kEmptyLastBin = 99;
constexpr double kEmptyMedianPe = 300.0;

double LogNormalPe(Random& rng, double median, double spread) {
  return std::exp(std::log(median) + spread * rng.Normal());
}

// The pixels along a straight segment of the camera plane, in order, each once.
std::vector<std::pair<int, int>> PixelsAlong(double x0, double y0, double angle, double length) {
  std::vector<std::pair<int, int>> out;
  const double dx = std::cos(angle), dy = std::sin(angle);
  for (double s = -0.5 * length; s <= 0.5 * length + 1e-9; s += 0.05) {
    const GridPixel p = EyeCameras::NearestPixel(x0 + s * dx, y0 + s * dy);
    if (!EyeCameras::InCamera(p.col, p.row)) continue;
    if (!out.empty() && out.back() == std::make_pair(p.col, p.row)) continue;
    if (std::find(out.begin(), out.end(), std::make_pair(p.col, p.row)) != out.end()) continue;
    out.emplace_back(p.col, p.row);
  }
  return out;
}

void PulseInPixels(KindContext& ctx, unsigned mirror, const std::vector<std::pair<int, int>>& pixels, double tNs,
                   double medianPe) {
  for (const auto& p : pixels) {
    const uint32_t npe = ctx.rng.Poisson(LogNormalPe(ctx.rng, medianPe, kMuonPeSpread));
    const double t = tNs + kMuonJitterNs * ctx.rng.Normal();
    ctx.readout.Kernel().Deposit(ctx.readout.Signal(mirror, p.first, p.second), t, npe);
  }
}
}  // namespace

bool MakeMuon(KindContext& ctx) {
  Random& rng = ctx.rng;
  const unsigned m = 1 + rng.Below(ctx.cameras.NMirrors());
  const double x0 = rng.Uniform(2.0, 19.5), y0 = rng.Uniform(2.0, 21.0) * EyeCameras::kRowPitch;
  const double angle = rng.Uniform(0.0, kPi);
  const double length = rng.Uniform(kMuonMinLength, kMuonMaxLength);
  const auto pixels = PixelsAlong(x0, y0, angle, length);
  const double t = rng.Uniform(kEarliestNs, kMuonLatestNs);
  PulseInPixels(ctx, m, pixels, t, kMuonMedianPe);
  TruthWriter& tw = ctx.truth;
  tw.Add("mirror", m);
  tw.Add("t_ns", t + ctx.nsOffset, 1);
  tw.Add("length", length, 3);
  tw.AddPixels("pixels", pixels);
  return true;
}

bool MakeNoise(KindContext& ctx) {
  Random& rng = ctx.rng;
  const unsigned m = 1 + rng.Below(ctx.cameras.NMirrors());
  // A pattern of four pixels that fits inside the camera, as the pattern finder sees it.
  for (int tries = 0; tries < 1000; ++tries) {
    const int cls = 1 + static_cast<int>(rng.Below(SltPattern::kNPattern));
    const int col = 1 + static_cast<int>(rng.Below(20)), row = 1 + static_cast<int>(rng.Below(22));
    const short* diff = (row % 2 == 1) ? SltPattern::fgDiffOdd[cls - 1] : SltPattern::fgDiffEven[cls - 1];
    const int start = (col - 1) * 22 + row;
    std::pair<int, int> pix[4] = {{col, row}};
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      const int i = start + diff[k];
      inside = i >= 1 && i <= 440;
      pix[k + 1] = {(i - 1) / 22 + 1, (i - 1) % 22 + 1};
    }
    if (!inside) continue;
    std::uint32_t bits[SltPatternFinder::kNColumn + 1] = {};
    for (const auto& p : pix) bits[p.first] |= 1u << (p.second - 1);
    std::uint8_t classes[SltPatternFinder::kNColumn + 1];
    SltPatternFinder::Find(bits, classes);
    if (classes[col] != cls) continue;  // the shape ran past the top or bottom row

    const double base = rng.Uniform(kEarliestNs, kNoiseLatestBaseNs);
    std::vector<double> times;
    for (const auto& p : pix) {
      const double t = base + rng.Uniform(0.0, kNoiseSpreadNs);
      ctx.readout.AddNoiseFiring(m, p.first, p.second, t, rng);
      times.push_back(t + ctx.nsOffset);
    }
    TruthWriter& tw = ctx.truth;
    tw.Add("mirror", m);
    tw.Add("pattern", cls);
    tw.AddPixels("pixels", std::vector<std::pair<int, int>>(pix, pix + 4));
    tw.Add("fire_ns", times, 1);
    return true;
  }
  return false;
}

bool MakeLarge(KindContext& ctx) {
  Random& rng = ctx.rng;
  const EyeCameras& cams = ctx.cameras;
  double azMin = cams.AxisAzimuth(1), azMax = azMin;
  for (unsigned m = 2; m <= cams.NMirrors(); ++m) {
    azMin = std::min(azMin, cams.AxisAzimuth(m));
    azMax = std::max(azMax, cams.AxisAzimuth(m));
  }
  const double az = rng.Uniform(azMin - 15.0, azMax + 15.0);
  const double el = cams.AxisElevation(1) + rng.Uniform(-15.0, 10.0);
  const Vec3 centre = DirectionFromAzEl(az, el);
  const double width = rng.Uniform(kFlashMinWidthDeg, kFlashMaxWidthDeg) * kDeg;
  const double peakRate = std::pow(10.0, rng.Uniform(kFlashMinLgRate, kFlashMaxLgRate));
  const int strokes = 1 + static_cast<int>(rng.Below(3));
  std::vector<double> start(strokes), amp(strokes), decay(strokes);
  for (int k = 0; k < strokes; ++k) {
    start[k] = rng.Uniform(kEarliestNs, kFlashLatestNs);
    amp[k] = rng.Uniform(0.3, 1.0);
    decay[k] = rng.Uniform(kFlashMinDecayNs, kFlashMaxDecayNs);
  }
  // The flash's time profile, the same for every pixel, per trace bin.
  const FadcTiming& timing = ctx.readout.Model().Timing();
  std::vector<double> profile(timing.nBins, 0.0);
  unsigned first = timing.nBins, last = 0;
  for (unsigned j = 0; j < timing.nBins; ++j) {
    const double t = (j + 0.5) * timing.binNs;
    for (int k = 0; k < strokes; ++k)
      if (t > start[k])
        profile[j] += amp[k] * (1.0 - std::exp(-(t - start[k]) / kFlashRiseNs)) * std::exp(-(t - start[k]) / decay[k]);
    if (profile[j] > 1e-6) {
      first = std::min(first, j);
      last = j;
    }
  }
  // Photoelectrons per bin: rate * profile * bin width, with their Poisson spread.
  std::vector<double> rootProfile(timing.nBins);
  for (unsigned j = 0; j < timing.nBins; ++j) rootProfile[j] = std::sqrt(profile[j] * timing.binNs);
  const double countsPerPe = PixelModel::kCountsPerPe * timing.factor;
  for (unsigned m = 1; m <= cams.NMirrors(); ++m)
    for (int col = 1; col <= 20; ++col)
      for (int row = 1; row <= 22; ++row) {
        const double cosA = Dot(cams.PixelDirection(m, col, row), centre);
        const double a = std::acos(std::max(-1.0, std::min(1.0, cosA)));
        const double rate = peakRate * std::exp(-a * a / (2.0 * width * width));
        if (rate < kFlashMinRate || first >= timing.nBins) continue;
        const double mean = rate * timing.binNs * countsPerPe, spread = std::sqrt(rate) * countsPerPe;
        float* signal = ctx.readout.Signal(m, col, row);
        for (unsigned j = first; j <= last; j += 2) {
          double z0, z1;
          rng.FastNormalPair(z0, z1);
          signal[j] += static_cast<float>(mean * profile[j] + spread * rootProfile[j] * z0);
          if (j + 1 <= last)
            signal[j + 1] += static_cast<float>(mean * profile[j + 1] + spread * rootProfile[j + 1] * z1);
        }
      }
  TruthWriter& tw = ctx.truth;
  tw.Add("azimuth_deg", az, 3);
  tw.Add("elevation_deg", el, 3);
  tw.Add("width_deg", width / kDeg, 3);
  tw.Add("peak_pe_per_ns", peakRate, 4);
  std::vector<double> startNs;
  for (double s : start) startNs.push_back(s + ctx.nsOffset);
  tw.Add("stroke_ns", startNs, 1);
  return true;
}

bool MakeEmpty(KindContext& ctx) {
  Random& rng = ctx.rng;
  const unsigned m = 1 + rng.Below(ctx.cameras.NMirrors());
  const int bin = rng.Int(kEmptyFirstBin, kEmptyLastBin);
  const int lit = static_cast<int>(rng.Below(4));
  std::vector<std::pair<int, int>> pixels;
  if (lit > 0) {
    // A short aligned group of pixels, too few to make a pattern.
    const double x0 = rng.Uniform(3.0, 18.5), y0 = rng.Uniform(3.0, 20.0) * EyeCameras::kRowPitch;
    const double angle = rng.Int(0, 5) * kPi / 3.0;
    pixels = PixelsAlong(x0, y0, angle, lit - 1.0);
    if (pixels.size() > static_cast<std::size_t>(lit)) pixels.resize(static_cast<std::size_t>(lit));
    const double t = std::max(kEarliestNs, bin * 1000.0 - rng.Uniform(0.0, 5000.0));
    PulseInPixels(ctx, m, pixels, t, kEmptyMedianPe);
  }
  ctx.readout.ForceMirror(m, static_cast<unsigned>(bin));
  TruthWriter& tw = ctx.truth;
  tw.Add("mirror", m);
  tw.Add("ext_bin", bin);
  tw.AddPixels("pixels", pixels);
  return true;
}

}  // namespace eyet3::sim
