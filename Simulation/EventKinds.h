#pragma once
/// @file EventKinds.h
/// @brief The kinds of event the simulator makes: each draws its parameters, lights pixels and writes its truth.

#include "Simulation/EventSimulator.h"
#include "Simulation/EyeCameras.h"
#include "Simulation/EyeReadout.h"
#include "Simulation/SimRandom.h"
#include "Simulation/TruthWriter.h"

namespace eyet3::sim {

/// What a kind works with while it makes one attempt at an event.
struct KindContext {
  const EyeCameras& cameras;
  EyeReadout& readout;
  Random& rng;
  /// Added to a time in the trace window (ns from the trace start) gives nanoseconds of the
  /// time stamp's second, the scale of the classifier's pixel times.
  double nsOffset;
  TruthWriter& truth;
  /// The simulator's options (the shower kinds' ranges for studies).
  const SimOptions& options;
};

/// One kind: draws parameters, puts light into the readout and writes its truth fields;
/// false when the draw has to be repeated (a geometry that misses every camera, say).
using KindMaker = bool (*)(KindContext&);

bool MakeShower(KindContext& ctx);
bool MakeCloseShower(KindContext& ctx);
bool MakeHorizontalShower(KindContext& ctx);
bool MakeMuon(KindContext& ctx);
bool MakeNoise(KindContext& ctx);
bool MakeLarge(KindContext& ctx);
bool MakeEmpty(KindContext& ctx);

}  // namespace eyet3::sim
