#pragma once
/// @file EyeReadout.h
/// @brief From the light in the pixels to a recorded event: traces, pixel trigger, pattern trigger, readout.

#include <array>
#include <cstdint>
#include <vector>

#include "Simulation/EyeCameras.h"
#include "Simulation/PixelModel.h"
#include "Simulation/SimRandom.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::sim {

/// Collects the light of one event in the pixels of an eye and turns it into what the eye records.
///
/// Light sources add photoelectron pulses to pixel signals (counts per trace bin). Finish() then
/// adds the night-sky background, makes every pixel's trace, runs the pixel trigger (boxcar and
/// hold) and, per trigger bin, the track-pattern finder. A mirror in which at least one pattern
/// is found (or that an external request forces) is recorded: it gets its trigger data, a time
/// stamp, and the traces of its fired pixels and of their neighbours.
class EyeReadout {
 public:
  EyeReadout(const EyeCameras& cameras, const PixelModel& model);

  /// Forgets the previous event; `noiseSeed` seeds the noise of every trace of this one.
  void Reset(uint64_t noiseSeed);

  /// The signal buffer (counts per trace bin) of a pixel inside the camera, zeroed on first use.
  float* Signal(unsigned mirror, int col, int row);
  /// A noise trigger of a pixel at `tNs` (ns from the trace start): a background fluctuation
  /// just large enough to pass the pixel's threshold.
  void AddNoiseFiring(unsigned mirror, int col, int row, double tNs, Random& rng);
  /// Records the mirror even without a pattern, with the external-trigger bit in `bin`.
  void ForceMirror(unsigned mirror, unsigned bin);

  /// Runs trigger and readout. With `background`, each mirror that received light also gets
  /// random noise triggers at the pixel noise rate. Returns the recorded mirrors, ascending.
  const std::vector<unsigned>& Finish(Random& rng, bool background = true);

  /// Writes the recorded mirrors into an event: trigger data, time stamps, pixel list and traces.
  void Fill(TEyeEvent& event, const TTimeStamp& stamp) const;

  const PixelModel& Model() const { return fModel; }
  /// The photoelectron pulse of this eye's FADC resolution.
  const PulseKernel& Kernel() const { return fKernel; }

 private:
  struct PixelState {
    int slot = -1;  // index into the buffers, -1 when the pixel has none
    bool hasTrace = false;
    bool fired = false;
    bool readout = false;
    TriggerBits bits;
  };
  struct MirrorState {
    std::array<PixelState, 441> pixel;
    std::vector<unsigned> used;  // linear indices with a slot
    bool forced = false;
    unsigned extBin = 0;
    bool recorded = false;
    std::array<uint32_t, 20 * 100> words{};
  };

  int Slot(unsigned mirror, unsigned index);
  void MakeTrace(unsigned mirror, unsigned index, bool mustStayQuiet);
  bool CanFire(unsigned mirror, unsigned index) const;

  const EyeCameras& fCameras;
  const PixelModel& fModel;
  PulseKernel fKernel;
  uint64_t fNoiseSeed = 0;
  std::array<MirrorState, 7> fMirror;
  std::vector<float> fSignal;
  std::vector<uint16_t> fAdc;
  int fNSlots = 0;
  std::vector<unsigned> fRecorded;
};

}  // namespace eyet3::sim
