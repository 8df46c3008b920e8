#pragma once
/// @file EventSimulator.h
/// @brief Generator of realistic eye events with their truth: showers, muons, noise, flashes.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EventRecord/TEyeEvent.h"

struct EventSimulatorState;

/// A mix of event kinds: (kind name, relative weight) pairs.
using SimMix = std::vector<std::pair<std::string, double>>;

/// A range a shower parameter is drawn from, uniformly; min == max fixes it. Unset (NaN) leaves each kind's own.
struct SimRange {
  double min = std::numeric_limits<double>::quiet_NaN();
  double max = std::numeric_limits<double>::quiet_NaN();
  bool IsSet() const { return min == min; }
};

/// Options of the simulator. The same options and seed give byte-identical events.
struct SimOptions {
  /// Seed of the whole sample; event i is generated from (seed, i) alone.
  uint64_t seed = 1;
  /// Kinds and their weights; empty means EventSimulator::DefaultMix().
  SimMix mix;
  /// FADC resolution code of the traces: 0 (1000 bins of 100 ns), 1 (2000 of 50 ns), 2 (4000 of 25 ns).
  unsigned resolution = 0;
  /// Eye number 1..5 (eye 5 has three mirrors).
  unsigned eye = 1;
  /// Run number written into every event header.
  uint32_t run = 1;
  /// For studies: log10(E / eV) and Rp (km) of every shower kind drawn from these ranges instead of the kind's own.
  SimRange lgEnergy;
  SimRange rpKm;
};

/// Makes events that look like an eye's real triggers, each with its truth.
///
/// Event i gets event number i + 1 and depends only on the seed, the options and i,
/// so samples can be generated in any order, in parts or in parallel (one simulator per thread).
class EventSimulator {
 public:
  /// Number of events of the built-in sample of the command-line tool.
  static constexpr uint64_t kDefaultSampleSize = 2000;

  /// A simulator with these options; throws std::invalid_argument when CheckOptions refuses them.
  explicit EventSimulator(SimOptions options);
  ~EventSimulator();
  EventSimulator(EventSimulator&&) noexcept;
  EventSimulator& operator=(EventSimulator&&) noexcept;
  EventSimulator(const EventSimulator&) = delete;
  EventSimulator& operator=(const EventSimulator&) = delete;

  /// Fills `event` (cleared first) with event number index + 1, its kind drawn from the mix.
  void Generate(uint64_t index, TEyeEvent& event);
  /// Fills `event` with event index + 1 of the given kind, whatever the mix; false (event cleared) for an unknown
  /// kind.
  bool Generate(uint64_t index, const std::string& kind, TEyeEvent& event);

  /// The options in use (the mix filled in with the default when it was empty).
  const SimOptions& GetOptions() const { return fOptions; }

  /// Parses "kind=weight,kind=weight,..." (a bare kind has weight 1); false with a message on error.
  static bool ParseMix(const std::string& text, SimMix& mix, std::string& error);
  /// Writes a mix back as "kind=weight,...".
  static std::string FormatMix(const SimMix& mix);
  /// Checks the options: known kinds, finite weights >= 0 with a positive sum, resolution 0..2, eye 1..5.
  static bool CheckOptions(const SimOptions& options, std::string& error);
  /// Names of the kinds: shower, close_shower, horizontal_shower, muon, noise, large, empty.
  static const std::vector<std::string>& Kinds();
  /// The default mix, used when none is given (and by the tool's built-in sample).
  static const SimMix& DefaultMix();

 private:
  SimOptions fOptions;
  std::vector<double> fCumulative;              // cumulative weights of fOptions.mix, normalised to 1
  std::unique_ptr<EventSimulatorState> fState;  // the modelled instrument and working storage
};
