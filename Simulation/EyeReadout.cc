#include "Simulation/EyeReadout.h"

#include <algorithm>

#include "Kestrel/Fd.h"
#include "SltPattern/SltPatternFinder.h"
#include "EventRecord/TMirrorPixelData.h"

namespace eyet3::sim {

namespace {
// How far above its threshold a noise trigger takes a pixel's boxcar, in boxcar rms: 0.5 plus an
// exponential tail, the shape of the excess of a Gaussian process over a high level.
constexpr double kNoiseExcessOffset = 0.5;
// Duration (rms) of the light fluctuation that makes a noise trigger, ns.
constexpr double kNoiseBumpNs = 250.0;
// Fraction of such a bump inside the best 1-us window.
constexpr double kNoiseBumpInWindow = 0.954;
// Light whose boxcar stays this many boxcar rms below the threshold fires a pixel only on a
// noise fluctuation: as rare as the pixel's noise rate itself.
constexpr double kCanFireMargin = 4.0;
// Attempts at a noise trace that stays below threshold for a pixel the noise rate did not fire.
constexpr int kQuietAttempts = 50;
}  // namespace

EyeReadout::EyeReadout(const EyeCameras& cameras, const PixelModel& model)
    : fCameras(cameras), fModel(model), fKernel(model.Timing()) {}

void EyeReadout::Reset(uint64_t noiseSeed) {
  fNoiseSeed = noiseSeed;
  for (auto& m : fMirror) {
    for (unsigned i : m.used) m.pixel[i] = PixelState{};
    m.used.clear();
    m.forced = false;
    m.extBin = 0;
    m.recorded = false;
  }
  fNSlots = 0;
  fRecorded.clear();
}

int EyeReadout::Slot(unsigned mirror, unsigned index) {
  PixelState& p = fMirror[mirror].pixel[index];
  if (p.slot >= 0) return p.slot;
  const std::size_t n = fModel.Timing().nBins;
  p.slot = fNSlots++;
  if (fSignal.size() < static_cast<std::size_t>(fNSlots) * n) {
    fSignal.resize(static_cast<std::size_t>(fNSlots) * n);
    fAdc.resize(static_cast<std::size_t>(fNSlots) * n);
  }
  std::fill_n(&fSignal[static_cast<std::size_t>(p.slot) * n], n, 0.0f);
  fMirror[mirror].used.push_back(index);
  return p.slot;
}

float* EyeReadout::Signal(unsigned mirror, int col, int row) {
  const unsigned index = Kestrel::CameraGrid::LinearIndex(static_cast<unsigned>(col), static_cast<unsigned>(row));
  return &fSignal[static_cast<std::size_t>(Slot(mirror, index)) * fModel.Timing().nBins];
}

void EyeReadout::AddNoiseFiring(unsigned mirror, int col, int row, double tNs, Random& rng) {
  const PixelNoise& noise = fModel.Noise(mirror, static_cast<unsigned>(col), static_cast<unsigned>(row));
  const double excess = noise.threshold + noise.boxcarSigma * (kNoiseExcessOffset + rng.Exponential());
  // The boxcar sums 10 * factor bins, and one photoelectron adds factor * kCountsPerPe over them.
  const double npe = excess / (PixelModel::kCountsPerPe * fModel.Timing().factor * kNoiseBumpInWindow);
  fKernel.DepositBroad(Signal(mirror, col, row), tNs, kNoiseBumpNs, npe);
}

void EyeReadout::ForceMirror(unsigned mirror, unsigned bin) {
  fMirror[mirror].forced = true;
  fMirror[mirror].extBin = bin;
}

bool EyeReadout::CanFire(unsigned mirror, unsigned index) const {
  const PixelState& p = fMirror[mirror].pixel[index];
  const std::size_t n = fModel.Timing().nBins;
  const unsigned length = PixelModel::kBoxcar100ns * fModel.Timing().factor;
  const PixelNoise& noise = fModel.Noise(mirror, (index - 1) / 22 + 1, (index - 1) % 22 + 1);
  const double level = noise.threshold - kCanFireMargin * noise.boxcarSigma;
  const float* signal = &fSignal[static_cast<std::size_t>(p.slot) * n];
  double sum = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    sum += signal[j];
    if (j >= length) sum -= signal[j - length];
    if (sum > level) return true;
  }
  return false;
}

void EyeReadout::MakeTrace(unsigned mirror, unsigned index, bool mustStayQuiet) {
  PixelState& p = fMirror[mirror].pixel[index];
  const int slot = Slot(mirror, index);
  const std::size_t n = fModel.Timing().nBins;
  const unsigned col = (index - 1) / 22 + 1, row = (index - 1) % 22 + 1;
  const PixelNoise& noise = fModel.Noise(mirror, col, row);
  // Each pixel's noise has its own stream, so it does not depend on the order pixels are made in.
  Random rng(HashPair(fNoiseSeed, mirror * 1000 + index));
  uint16_t* adc = &fAdc[static_cast<std::size_t>(slot) * n];
  const float* signal = &fSignal[static_cast<std::size_t>(slot) * n];
  for (int attempt = 0;; ++attempt) {
    fModel.Synthesize(noise, signal, rng, adc);
    p.fired = fModel.Trigger(noise, adc, p.bits);
    // A pixel that the background rate did not pick must not fire on its own noise, else the
    // rate would be counted twice; such traces are drawn again.
    if (!mustStayQuiet || !p.fired || attempt + 1 >= kQuietAttempts) break;
  }
  p.hasTrace = true;
}

const std::vector<unsigned>& EyeReadout::Finish(Random& rng, bool background) {
  const FadcTiming& timing = fModel.Timing();
  const double windowNs = static_cast<double>(timing.nBins) * timing.binNs;
  const double meanNoiseTriggers = Kestrel::CameraGrid::kNPixels * PixelModel::kNoiseRateHz * windowNs * 1e-9;
  fRecorded.clear();
  for (unsigned m = 1; m <= fCameras.NMirrors(); ++m) {
    MirrorState& ms = fMirror[m];
    if (ms.used.empty() && !ms.forced) continue;
    if (background) {
      const uint32_t n = rng.Poisson(meanNoiseTriggers);
      for (uint32_t k = 0; k < n; ++k) {
        const unsigned index = 1 + rng.Below(Kestrel::CameraGrid::kNPixels);
        const double t = rng.Uniform(0.0, windowNs);
        AddNoiseFiring(m, static_cast<int>((index - 1) / 22 + 1), static_cast<int>((index - 1) % 22 + 1), t, rng);
      }
    }
    // Pixels whose light can bring them near their threshold get a trace and a trigger now; the
    // others can fire only on a noise fluctuation, which the background rate already covers,
    // and get a trace only if they are read out.
    std::sort(ms.used.begin(), ms.used.end());
    std::vector<unsigned> candidates;
    for (unsigned index : ms.used)
      if (CanFire(m, index)) candidates.push_back(index);
    if (candidates.size() < 4 && !ms.forced) continue;  // no pattern of four can form
    for (unsigned index : candidates) MakeTrace(m, index, false);

    // Row masks per column and bin, then the pattern finder bin by bin.
    std::uint32_t bits[kTriggerBins][SltPatternFinder::kNColumn + 1] = {};
    for (unsigned index : ms.used) {
      const PixelState& p = ms.pixel[index];
      if (!p.fired) continue;
      const unsigned col = (index - 1) / 22 + 1, row = (index - 1) % 22 + 1;
      for (unsigned b = 0; b < kTriggerBins; ++b)
        if (p.bits.test(b)) bits[b][col] |= 1u << (row - 1);
    }
    bool anyPattern = false;
    for (unsigned b = 0; b < kTriggerBins; ++b) {
      std::uint8_t classes[SltPatternFinder::kNColumn + 1];
      SltPatternFinder::Find(bits[b], classes);
      for (unsigned c = 1; c <= 20; ++c) {
        anyPattern = anyPattern || classes[c] != SltPatternFinder::kNoPattern;
        const unsigned ext = (ms.forced && b == ms.extBin) ? 1u : 0u;
        ms.words[(c - 1) * 100 + b] = TPixelTriggerWord::Compose(bits[b][c], classes[c], 0, 0, ext);
      }
    }
    ms.recorded = anyPattern || ms.forced;
    if (!ms.recorded) continue;
    fRecorded.push_back(m);

    // Read out the fired pixels and their neighbours.
    std::array<GridPixel, 6> nb;
    for (unsigned index : ms.used) {
      if (!ms.pixel[index].fired) continue;
      ms.pixel[index].readout = true;
      const int col = static_cast<int>((index - 1) / 22 + 1), row = static_cast<int>((index - 1) % 22 + 1);
      const int n = EyeCameras::Neighbours(col, row, nb);
      for (int k = 0; k < n; ++k)
        ms.pixel[Kestrel::CameraGrid::LinearIndex(static_cast<unsigned>(nb[k].col), static_cast<unsigned>(nb[k].row))]
            .readout = true;
    }
    for (unsigned index = 1; index <= Kestrel::CameraGrid::kNPixels; ++index) {
      PixelState& p = ms.pixel[index];
      if (p.readout && !p.hasTrace) MakeTrace(m, index, true);
    }
    std::sort(ms.used.begin(), ms.used.end());
  }
  return fRecorded;
}

void EyeReadout::Fill(TEyeEvent& event, const TTimeStamp& stamp) const {
  TEyePixelData& pixelData = event.CreatePixelData();
  TEyePixelList& list = event.CreatePixelList();
  TEyeFADCData& fadc = event.CreateFADCData();
  const FadcTiming& timing = fModel.Timing();
  for (unsigned m : fRecorded) {
    const MirrorState& ms = fMirror[m];
    TMirrorPixelData* words = pixelData.AddMirror(m);
    for (unsigned c = 1; c <= 20; ++c)
      for (unsigned b = 0; b < kTriggerBins; ++b) words->SetPixelData(c, b, ms.words[(c - 1) * 100 + b]);
    event.GetEventHeader()->SetRawMirrorTimeStamp(m, stamp);
    for (unsigned index : ms.used) {
      const PixelState& p = ms.pixel[index];
      if (!p.readout) continue;
      const Kestrel::_FdPixelNumber no = Kestrel::Fd::MakeFdPixelNumber(m, (index - 1) / 22 + 1, (index - 1) % 22 + 1);
      list.AddPixel(no);
      TFADCData* trace = fadc.AddFADCData(no);
      trace->Set(no, timing.resolution, &fAdc[static_cast<std::size_t>(p.slot) * timing.nBins], timing.nBins);
    }
  }
}

}  // namespace eyet3::sim
