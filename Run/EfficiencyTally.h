#pragma once
/// @file EfficiencyTally.h
/// @brief What the classifier keeps of each kind of simulated event and how well it places the shower-detector
/// plane: counts against the simulator's truth, merged exactly, and the tables made from them (docs/efficiency.md).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace eyet3::run {

/// Version of the efficiency document and of the tally's own form; it grows with any change a reader of the
/// old one would misread.
inline constexpr int kEfficiencyVersion = 1;

/// What the tally needs of one classified event: its class, its truth and the classifier's plane. A truth field
/// that is absent (or not a number) is NaN.
struct EfficiencyEvent {
  int fClass = 0;
  bool fHasTruth = false;
  std::string fKind;  ///< the truth's kind; empty for a truth without one
  double fLgEnergy, fRpKm, fZenithDeg, fSdpThetaDeg, fSdpPhiDeg, fGroundAzimuthDeg;
  /// The classifier's plane normal and the track's azimuth at the ground, radians.
  double fPlaneTheta = 0.0, fPlanePhi = 0.0, fGroundAzimuth = 0.0;

  EfficiencyEvent();
  /// The fields of a truth object (its JSON text); false when the text is not a JSON object.
  bool ReadTruth(const std::string& truthJson, const std::string& kind);

  nlohmann::json ToJson() const;
  /// Throws std::exception on a document that ToJson did not write.
  static EfficiencyEvent FromJson(const nlohmann::json& json);
};

/// Whether a class ends with the plane fit (its events have a plane): Shower Candidate and Close Shower.
bool ClassHasPlane(int eventClass);
/// The shower kinds of the simulator (the curves of acceptance and the resolution are theirs).
bool IsShowerKind(const std::string& kind);
/// The classes accepted when none are chosen: Shower Candidate, Close Shower, Horizontal Shower.
std::set<int> DefaultAcceptedClasses();

/// The central interval of a binomial fraction `k` of `n` that holds the true fraction with probability
/// `coverage`, from the beta distribution's quantiles (Clopper-Pearson); [0, 1] for n = 0.
void ClopperPearson(uint64_t k, uint64_t n, double coverage, double& low, double& high);
/// The value of rank ceil(n * perMille / 1000) among the ascending `values` (n of them, at least one).
double RankQuantile(std::vector<double> values, unsigned perMille);

/// The counts and values. Adding events or merging tallies in any grouping gives the same tally: counts add,
/// values are kept whole (the quantiles are formed from all of them at the end).
class EfficiencyTally {
 public:
  explicit EfficiencyTally(std::set<int> accepted = DefaultAcceptedClasses()) : fAccepted(std::move(accepted)) {}

  void Add(const EfficiencyEvent& event);
  /// Adds another tally's counts and values; false when it accepts other classes.
  bool Merge(const EfficiencyTally& other);

  /// The tally in full, for a piece result or a shard; FromJson reads it back (throws std::exception on a
  /// document of another form).
  nlohmann::json ToJson() const;
  static EfficiencyTally FromJson(const nlohmann::json& json);
  /// The tables: acceptance, false acceptance and resolution with their intervals and quantiles.
  nlohmann::json Tables() const;

 private:
  struct Count {
    uint64_t fEvents = 0;
    uint64_t fAccepted = 0;
  };
  /// One curve: events per bin (the bin's index, floor of value / width) and those left out for want of the
  /// field.
  struct Curve {
    std::map<int64_t, Count> fBins;
    uint64_t fMissing = 0;
  };
  /// One accepted shower event with a plane: its plane error and azimuth error (NaN for want of truth), and
  /// where it falls in energy and distance (NaN when unknown).
  struct Sample {
    double fPlaneDeg, fAzimuthDeg, fLgEnergy, fRpKm;
  };
  struct Kind {
    Count fTotal;
    std::map<std::string, Curve> fCurves;  ///< shower kinds: by lg_energy, rp_km, zenith_deg
    uint64_t fAcceptedWithoutPlane = 0;
    std::vector<Sample> fSamples;
  };

  std::set<int> fAccepted;
  uint64_t fEvents = 0;
  uint64_t fWithoutTruth = 0;
  uint64_t fWithoutKind = 0;
  std::map<std::string, Kind> fKinds;
};

}  // namespace eyet3::run
