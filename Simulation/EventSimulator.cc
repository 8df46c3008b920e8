/*
 * Turns a seed and an event index into a complete eye event with its truth. The constructor checks
 * the options, fills in the default mix and turns its weights into cumulative fractions. One
 * Generate uses these to pick a kind and hands over to the other, which draws the time stamp, lets
 * the kind's maker light the readout until something triggers, and then fills the event. The
 * random streams are seeded from hashes of seed and index, so events do not depend on the order in
 * which they are made. The readout is working storage shared by successive events and is reset
 * before each attempt.
 */
#include "Simulation/EventSimulator.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "Simulation/EventKinds.h"
#include "Simulation/EyeCameras.h"
#include "Simulation/EyeReadout.h"
#include "Simulation/PixelModel.h"
#include "Simulation/SimRandom.h"
#include "Simulation/TruthWriter.h"

namespace {

struct KindEntry {
  const char* name;
  eyet3::sim::KindMaker make;
};

// The order here is the order of Kinds(). Generate hashes the name into the seed of the kind's
// draws, so renaming a kind changes its events, while reordering the table does not.
const KindEntry kKinds[] = {
    {"shower", eyet3::sim::MakeShower},
    {"close_shower", eyet3::sim::MakeCloseShower},
    {"horizontal_shower", eyet3::sim::MakeHorizontalShower},
    {"muon", eyet3::sim::MakeMuon},
    {"noise", eyet3::sim::MakeNoise},
    {"large", eyet3::sim::MakeLarge},
    {"empty", eyet3::sim::MakeEmpty},
};

// Exact, case-sensitive match; null for an unknown name, which callers turn into an error or a
// false return.
const KindEntry* FindKind(const std::string& name) {
  for (const auto& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

// A kind that lights too little to trigger is drawn again, up to this many times.
constexpr int kMaxAttempts = 100;
// GPS second of event 0; events follow at ten per second.
constexpr uint32_t kFirstSecond = 1356000000u;
constexpr uint64_t kEventsPerSecond = 10;
// The trace window starts 100 us before the time stamp; keep every time of the window in the second.
constexpr uint32_t kMinNanoSec = 1000000u, kMaxNanoSec = 999000000u;

// Strips spaces and tabs only; a string of nothing else becomes empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

/// The instrument and working storage of one simulator.
struct EventSimulatorState {
  // The readout is built from the other two members, so it has to stay declared after them:
  // members are initialised in declaration order.
  eyet3::sim::EyeCameras cameras;
  eyet3::sim::PixelModel model;
  eyet3::sim::EyeReadout readout;
  explicit EventSimulatorState(const SimOptions& o)
      : cameras(o.eye), model(o.seed, o.eye, o.resolution), readout(cameras, model) {}
};

const std::vector<std::string>& EventSimulator::Kinds() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& k : kKinds) v.emplace_back(k.name);
    return v;
  }();
  return names;
}

const SimMix& EventSimulator::DefaultMix() {
  static const SimMix mix = {{"shower", 0.40}, {"close_shower", 0.05}, {"horizontal_shower", 0.05},
                             {"muon", 0.20},   {"noise", 0.20},        {"large", 0.05},
                             {"empty", 0.05}};
  return mix;
}

// Collects the entries in a local list and moves it to `mix` only at the end, so a failed parse
// leaves the caller's mix as it was. For example "muon=2, noise" gives muon weight 2 and noise
// weight 1.
bool EventSimulator::ParseMix(const std::string& text, SimMix& mix, std::string& error) {
  SimMix out;
  std::size_t pos = 0;
  if (Trim(text).empty()) {
    error = "empty mix";
    return false;
  }
  while (pos <= text.size()) {
    const std::size_t comma = text.find(',', pos);
    const std::string item = Trim(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    // Going one past the size ends the loop after the last entry. After a trailing comma pos
    // equals the size instead, so "muon," gets one more round and is refused for its empty entry.
    pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
    if (item.empty()) {
      error = "empty entry in mix '" + text + "'";
      return false;
    }
    const std::size_t eq = item.find('=');
    const std::string name = Trim(item.substr(0, eq));
    double weight = 1.0;
    if (eq != std::string::npos) {
      const std::string w = Trim(item.substr(eq + 1));
      char* end = nullptr;
      weight = w.empty() ? NAN : std::strtod(w.c_str(), &end);
      // The number must use up the whole text, so "2x" fails; the finite test turns away "inf" and
      // "nan", which strtod accepts.
      if (w.empty() || end != w.c_str() + w.size() || !std::isfinite(weight) || weight < 0.0) {
        error = "bad weight '" + w + "' for kind '" + name + "' (a number >= 0)";
        return false;
      }
    }
    if (!FindKind(name)) {
      error = "unknown kind '" + name + "' (known: shower, close_shower, horizontal_shower, muon, noise, large, empty)";
      return false;
    }
    for (const auto& e : out)
      if (e.first == name) {
        error = "kind '" + name + "' given twice";
        return false;
      }
    out.emplace_back(name, weight);
  }
  double sum = 0.0;
  for (const auto& e : out) sum += e.second;
  // Single weights may be 0, but not all of them, since the constructor divides by the sum.
  if (!(sum > 0.0)) {
    error = "the weights of the mix add up to 0";
    return false;
  }
  mix = std::move(out);
  return true;
}

std::string EventSimulator::FormatMix(const SimMix& mix) {
  std::string s;
  for (const auto& e : mix) {
    if (!s.empty()) s += ',';
    char buf[64];
    // %g keeps six significant digits, so 0.123456789 is written as 0.123457 and does not parse
    // back to the same weight.
    std::snprintf(buf, sizeof buf, "%g", e.second);
    s += e.first + '=' + buf;
  }
  return s;
}

bool EventSimulator::CheckOptions(const SimOptions& options, std::string& error) {
  if (options.resolution > 2) {
    error = "resolution " + std::to_string(options.resolution) + " is not 0, 1 or 2";
    return false;
  }
  if (options.eye < 1 || options.eye > 5) {
    error = "eye " + std::to_string(options.eye) + " is not 1 to 5";
    return false;
  }
  // Returns true for a bad range, with the error set. An unset range passes; a finite max with 0 <
  // min <= max also bounds min.
  const auto badRange = [&error](const char* name, const SimRange& range) {
    if (!range.IsSet() || (std::isfinite(range.max) && range.min > 0.0 && range.min <= range.max)) return false;
    error = std::string(name) + " range " + std::to_string(range.min) + ":" + std::to_string(range.max) +
            " is not A:B with 0 < A <= B";
    return true;
  };
  if (badRange("lg_energy", options.lgEnergy) || badRange("rp", options.rpKm)) return false;
  // An empty mix stands for the default one, which the constructor fills in after this check.
  if (options.mix.empty()) return true;
  double sum = 0.0;
  for (const auto& e : options.mix) {
    if (!FindKind(e.first)) {
      error = "unknown kind '" + e.first + "'";
      return false;
    }
    if (!std::isfinite(e.second) || e.second < 0.0) {
      error = "bad weight for kind '" + e.first + "'";
      return false;
    }
    sum += e.second;
  }
  if (!(sum > 0.0)) {
    error = "the weights of the mix add up to 0";
    return false;
  }
  return true;
}

EventSimulator::EventSimulator(SimOptions options) : fOptions(std::move(options)) {
  std::string error;
  if (!CheckOptions(fOptions, error)) throw std::invalid_argument("EventSimulator: " + error);
  if (fOptions.mix.empty()) fOptions.mix = DefaultMix();
  double sum = 0.0;
  for (const auto& e : fOptions.mix) sum += e.second;
  double acc = 0.0;
  // Running sums over the total: weights 2, 1, 1 become 0.5, 0.75, 1.
  for (const auto& e : fOptions.mix) {
    acc += e.second;
    fCumulative.push_back(acc / sum);
  }
  fState = std::make_unique<EventSimulatorState>(fOptions);
}

// Defaulted here because unique_ptr needs the complete EventSimulatorState to delete it, and the
// header only declares it. A moved-from simulator has no state and must not generate until it is
// assigned again.
EventSimulator::~EventSimulator() = default;
EventSimulator::EventSimulator(EventSimulator&&) noexcept = default;
EventSimulator& EventSimulator::operator=(EventSimulator&&) noexcept = default;

void EventSimulator::Generate(uint64_t index, TEyeEvent& event) {
  // The pick has a stream of its own, so it uses up none of the draws that shape the event.
  eyet3::sim::Random pick(eyet3::sim::HashPair(eyet3::sim::HashPair(fOptions.seed, index), 0x4B494E44ULL));
  const double u = pick.Uniform();
  // Finds the first fraction above u: with the default mix, u = 0.6 passes 0.40, 0.45 and 0.50 and
  // stops at 0.70, the muon. The last index is the fallback should rounding leave the final
  // fraction below u.
  std::size_t k = 0;
  while (k + 1 < fCumulative.size() && !(u < fCumulative[k])) ++k;
  // A zero-weight kind at the end is never picked: step back to the last with weight.
  while (k > 0 && fOptions.mix[k].second <= 0.0) --k;
  Generate(index, fOptions.mix[k].first, event);
}

bool EventSimulator::Generate(uint64_t index, const std::string& kind, TEyeEvent& event) {
  event.Clear();
  const KindEntry* entry = FindKind(kind);
  if (!entry) return false;
  EventSimulatorState& st = *fState;
  const uint64_t eventSeed = eyet3::sim::HashPair(fOptions.seed, index);

  // The time stamp: the trace window is the 100 us before it.
  eyet3::sim::Random clock(eyet3::sim::HashPair(eventSeed, 0x54494D45ULL));
  const uint32_t nanoSec = kMinNanoSec + clock.Below(kMaxNanoSec - kMinNanoSec);
  // Index 25 falls in second kFirstSecond + 2. The nanoseconds are drawn independently, so events
  // sharing a second are not in time order.
  const TTimeStamp stamp(kFirstSecond + static_cast<uint32_t>(index / kEventsPerSecond), nanoSec);
  const double windowNs = static_cast<double>(st.model.Timing().nBins) * st.model.Timing().binNs;

  // The kind's physics has its own stream, so it is the same whether the mix or the caller chose it,
  // and different kinds of the same event index do not share their draws.
  uint64_t kindHash = 0x50485953ULL;
  for (char ch : kind) kindHash = eyet3::sim::HashPair(kindHash, static_cast<unsigned char>(ch));
  // Created once, outside the loop, so that a new attempt goes on with fresh draws; seeding it
  // inside would repeat the rejected ones.
  eyet3::sim::Random rng(eyet3::sim::HashPair(eventSeed, kindHash));
  eyet3::sim::TruthWriter truth;
  int attempt = 0;
  for (attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    // Clears what the previous attempt or event left, and takes the attempt number into the seed
    // so that each attempt has its own.
    st.readout.Reset(eyet3::sim::HashPair(eventSeed, 0x4E4F4953ULL + static_cast<uint64_t>(attempt)));
    truth.Clear();
    truth.Add("kind", kind);
    // The offset is the window's start within the second: for nanoSec 500000000 and a 100000 ns
    // window it is 499900000, so light at 20000 ns in the trace is recorded at 499920000.
    eyet3::sim::KindContext ctx{st.cameras, st.readout, rng, nanoSec - windowNs, truth, fOptions};
    if (!entry->make(ctx)) continue;
    if (!st.readout.Finish(rng).empty()) break;
  }
  // The loop ends at 101 when no attempt succeeded. The event is then still filled from the
  // readout as it stands, with 100 attempts in its truth.
  if (attempt > kMaxAttempts) attempt = kMaxAttempts;

  event.SetEyeNo(fOptions.eye);
  TEyeEventHeader* header = event.GetEventHeader();
  header->SetEventNo(static_cast<unsigned int>(index + 1));
  header->SetRunNo(fOptions.run);
  st.readout.Fill(event, stamp);
  // Read back from the filled event, so this has to come after Fill.
  std::vector<unsigned> mirrors;
  for (unsigned m = 1; m <= st.cameras.NMirrors(); ++m)
    if (event.GetPixelData()->GetPixelData(m)) mirrors.push_back(m);
  truth.Add("mirrors", mirrors);
  truth.Add("attempts", attempt);
  event.SetTruth(truth.Json(), kind);
  return true;
}
