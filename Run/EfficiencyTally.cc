/*
 * Measures how often events of each true kind are accepted, and how well the reconstructed
 * geometry of accepted showers matches the truth. Add sorts an event into counts, binned curves
 * and error samples; Merge joins tallies made apart. ToJson and FromJson carry this raw state
 * between processes or files, while Tables derives the fractions, intervals and quantiles from it.
 * Quantities that are missing travel as NaN in memory and as null in JSON, and are counted rather
 * than dropped silently.
 */
#include "Run/EfficiencyTally.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <boost/math/special_functions/beta.hpp>

#include "EventRecord/TEyeEventHeader.h"

namespace eyet3::run {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Radians per degree: multiply to get radians, divide to get degrees.
constexpr double kDeg = 3.14159265358979323846 / 180.0;
// The central interval of one standard deviation of a normal distribution, as the field quotes it.
constexpr double kCoverage = 0.683;

// One binned axis: its name selects the value and is the key in the JSON, and its width is in the
// axis's own unit.
struct CurveAxis {
  const char* fName;
  double fWidth;
};
constexpr CurveAxis kAcceptanceAxes[] = {{"lg_energy", 0.25}, {"rp_km", 2.5}, {"zenith_deg", 10.0}};
constexpr CurveAxis kResolutionAxes[] = {{"lg_energy", 0.25}, {"rp_km", 2.5}};

// A name other than the first two falls through to the zenith angle, so a new axis needs its own
// branch here.
double AxisValue(const EfficiencyEvent& event, const std::string& axis) {
  if (axis == "lg_energy") return event.fLgEnergy;
  if (axis == "rp_km") return event.fRpKm;
  return event.fZenithDeg;
}

// A field that is absent or not a number becomes NaN, so one incomplete truth record loses only
// the tables that need that field.
double Field(const nlohmann::json& truth, const char* name) {
  const auto it = truth.find(name);
  return it != truth.end() && it->is_number() ? it->get<double>() : kNaN;
}

// A NaN is written as null and read back as NaN.
double Number(const nlohmann::json& json) { return json.is_null() ? kNaN : json.get<double>(); }

// Floor keeps bins equally wide below zero: with width 0.25, -0.1 falls in bin -1, where
// truncation would put it in bin 0. A value of 18.6 gives 74.4 and so bin 74. NaN must be filtered
// out by the caller, since its conversion to an integer is undefined.
int64_t BinOf(double value, double width) { return static_cast<int64_t>(std::floor(value / width)); }

/// The angle between the planes of two normals, whichever way each points, degrees.
double PlaneAngleDeg(double theta1, double phi1, double theta2, double phi2) {
  // The dot product of the two unit normals. Its absolute value makes opposite normals describe
  // the same plane, so the angle lies in 0 .. 90 degrees; the cap at 1 keeps a rounding excess
  // from turning acos into NaN.
  const double dot = std::sin(theta1) * std::cos(phi1) * std::sin(theta2) * std::cos(phi2) +
                     std::sin(theta1) * std::sin(phi1) * std::sin(theta2) * std::sin(phi2) +
                     std::cos(theta1) * std::cos(theta2);
  return std::acos(std::min(1.0, std::fabs(dot))) / kDeg;
}

/// The size of the difference of two azimuths, wrapped into 0 .. 180 degrees.
double AzimuthDifferenceDeg(double a, double b) {
  // For 350 and 10 the difference is 340, which wraps to 20.
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// With no events the fraction is null and the interval stays at the full 0 .. 1, so that an empty
// row cannot pass for a measured zero.
nlohmann::json Fraction(uint64_t k, uint64_t n) {
  nlohmann::json out = {{"events", n}, {"accepted", k}};
  double low = 0.0, high = 1.0;
  ClopperPearson(k, n, kCoverage, low, high);
  out["fraction"] = n == 0 ? nlohmann::json() : nlohmann::json(static_cast<double>(k) / static_cast<double>(n));
  out["interval"] = {low, high};
  return out;
}

// RankQuantile needs at least one value, so an empty set gets nulls instead.
nlohmann::json Spread(const std::vector<double>& values) {
  nlohmann::json out = {{"events", values.size()}};
  if (values.empty()) {
    out["median"] = out["containment_68"] = out["containment_95"] = nullptr;
  } else {
    out["median"] = RankQuantile(values, 500);
    out["containment_68"] = RankQuantile(values, 680);
    out["containment_95"] = RankQuantile(values, 950);
  }
  return out;
}

}  // namespace

// Every truth quantity starts as missing, so an event without a truth record cannot be mistaken
// for one with zeros.
EfficiencyEvent::EfficiencyEvent()
    : fLgEnergy(kNaN), fRpKm(kNaN), fZenithDeg(kNaN), fSdpThetaDeg(kNaN), fSdpPhiDeg(kNaN), fGroundAzimuthDeg(kNaN) {}

bool EfficiencyEvent::ReadTruth(const std::string& truthJson, const std::string& kind) {
  // The last argument turns parse exceptions off; malformed text yields a discarded value, which
  // is not an object. The event is then left untouched.
  const nlohmann::json truth = nlohmann::json::parse(truthJson, nullptr, false);
  if (!truth.is_object()) return false;
  fHasTruth = true;
  fKind = kind;
  fLgEnergy = Field(truth, "lg_energy");
  fRpKm = Field(truth, "rp_km");
  fZenithDeg = Field(truth, "zenith_deg");
  fSdpThetaDeg = Field(truth, "sdp_theta_deg");
  fSdpPhiDeg = Field(truth, "sdp_phi_deg");
  fGroundAzimuthDeg = Field(truth, "ground_azimuth_deg");
  return true;
}

// The array is positional: FromJson reads the same twelve entries by index, so a change of order
// or number has to be made in both. Only the truth quantities are turned from NaN into null.
nlohmann::json EfficiencyEvent::ToJson() const {
  const auto number = [](double x) { return std::isnan(x) ? nlohmann::json() : nlohmann::json(x); };
  return {fClass,
          fHasTruth,
          fKind,
          number(fLgEnergy),
          number(fRpKm),
          number(fZenithDeg),
          number(fSdpThetaDeg),
          number(fSdpPhiDeg),
          number(fGroundAzimuthDeg),
          fPlaneTheta,
          fPlanePhi,
          fGroundAzimuth};
}

EfficiencyEvent EfficiencyEvent::FromJson(const nlohmann::json& json) {
  if (!json.is_array() || json.size() != 12) throw std::invalid_argument("not an event of the efficiency tables");
  EfficiencyEvent e;
  e.fClass = json[0].get<int>();
  e.fHasTruth = json[1].get<bool>();
  e.fKind = json[2].get<std::string>();
  e.fLgEnergy = Number(json[3]);
  e.fRpKm = Number(json[4]);
  e.fZenithDeg = Number(json[5]);
  e.fSdpThetaDeg = Number(json[6]);
  e.fSdpPhiDeg = Number(json[7]);
  e.fGroundAzimuthDeg = Number(json[8]);
  e.fPlaneTheta = json[9].get<double>();
  e.fPlanePhi = json[10].get<double>();
  e.fGroundAzimuth = json[11].get<double>();
  return e;
}

// Only these classes contribute to the resolution samples. Horizontal showers are accepted by
// default too, but are counted as accepted without a plane.
bool ClassHasPlane(int eventClass) {
  return eventClass == TEyeEventHeader::kShowerCandidate || eventClass == TEyeEventHeader::kCloseShower;
}

// Kinds named here get acceptance curves and resolutions; any other kind is reported as background
// with its overall fraction only.
bool IsShowerKind(const std::string& kind) {
  return kind == "shower" || kind == "close_shower" || kind == "horizontal_shower";
}

std::set<int> DefaultAcceptedClasses() {
  return {TEyeEventHeader::kShowerCandidate, TEyeEventHeader::kCloseShower, TEyeEventHeader::kHorizontalShower};
}

// Exact binomial limits from the inverse of the incomplete beta function, with half of the
// uncovered probability on each side. For k = 0, n = 10 and coverage 0.683 each tail is 0.1585,
// which gives 0 .. about 0.168.
void ClopperPearson(uint64_t k, uint64_t n, double coverage, double& low, double& high) {
  low = 0.0;
  high = 1.0;
  if (n == 0 || k > n) return;
  const double tail = (1.0 - coverage) / 2.0;
  const auto kd = static_cast<double>(k), nd = static_cast<double>(n);
  // At k = 0 and at k = n one parameter of the beta function would be zero, so the limit on that
  // side keeps its bound of 0 or 1.
  if (k > 0) low = boost::math::ibeta_inv(kd, nd - kd + 1.0, tail);
  if (k < n) high = boost::math::ibeta_inv(kd + 1.0, nd - kd, 1.0 - tail);
}

// Takes a copy because nth_element reorders it; `values` must not be empty. The result is always
// one of the values, without interpolation.
double RankQuantile(std::vector<double> values, unsigned perMille) {
  const std::size_t n = values.size();
  // Whole numbers: the rank is the same on every machine and in every language that counts this way.
  std::size_t rank = (n * perMille + 999) / 1000;
  rank = std::max<std::size_t>(rank, 1);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank - 1), values.end());
  return values[rank - 1];
}

// An event leaves at the first stage it does not qualify for: no truth, no kind, a background
// kind, not accepted, no plane. Each stage counts it before it goes, so fEvents covers all of
// them.
void EfficiencyTally::Add(const EfficiencyEvent& event) {
  ++fEvents;
  if (!event.fHasTruth) {
    ++fWithoutTruth;
    return;
  }
  if (event.fKind.empty()) {
    ++fWithoutKind;
    return;
  }
  const bool accepted = fAccepted.count(event.fClass) > 0;
  Kind& kind = fKinds[event.fKind];
  ++kind.fTotal.fEvents;
  kind.fTotal.fAccepted += accepted ? 1 : 0;
  if (!IsShowerKind(event.fKind)) return;
  // Accepted and rejected events both enter the curves, since a bin's fraction needs all its
  // events as denominator. An event lacking one axis's value is still binned on the others.
  for (const CurveAxis& axis : kAcceptanceAxes) {
    Curve& curve = kind.fCurves[axis.fName];
    const double value = AxisValue(event, axis.fName);
    if (std::isnan(value)) {
      ++curve.fMissing;
      continue;
    }
    Count& bin = curve.fBins[BinOf(value, axis.fWidth)];
    ++bin.fEvents;
    bin.fAccepted += accepted ? 1 : 0;
  }
  if (!accepted) return;
  if (!ClassHasPlane(event.fClass)) {
    ++kind.fAcceptedWithoutPlane;
    return;
  }
  // Both errors start as missing and are filled independently, so a truth with only one of them
  // still gives a sample. The truth angles are in degrees and the reconstructed ones in radians,
  // hence the conversions.
  Sample s{kNaN, kNaN, event.fLgEnergy, event.fRpKm};
  if (!std::isnan(event.fSdpThetaDeg) && !std::isnan(event.fSdpPhiDeg))
    s.fPlaneDeg = PlaneAngleDeg(event.fSdpThetaDeg * kDeg, event.fSdpPhiDeg * kDeg, event.fPlaneTheta, event.fPlanePhi);
  if (!std::isnan(event.fGroundAzimuthDeg))
    s.fAzimuthDeg = AzimuthDifferenceDeg(event.fGroundAzimuth / kDeg, event.fGroundAzimuthDeg);
  kind.fSamples.push_back(s);
}

bool EfficiencyTally::Merge(const EfficiencyTally& other) {
  // Accepted counts made with different sets of classes cannot be added. The test comes before any
  // change, so a refused merge leaves this tally as it was.
  if (other.fAccepted != fAccepted) return false;
  fEvents += other.fEvents;
  fWithoutTruth += other.fWithoutTruth;
  fWithoutKind += other.fWithoutKind;
  for (const auto& [name, more] : other.fKinds) {
    Kind& kind = fKinds[name];
    kind.fTotal.fEvents += more.fTotal.fEvents;
    kind.fTotal.fAccepted += more.fTotal.fAccepted;
    kind.fAcceptedWithoutPlane += more.fAcceptedWithoutPlane;
    for (const auto& [axis, curve] : more.fCurves) {
      Curve& mine = kind.fCurves[axis];
      mine.fMissing += curve.fMissing;
      // Bins are keyed by whole numbers, so equal bins of two tallies meet exactly, with no
      // comparison of rounded edges.
      for (const auto& [bin, count] : curve.fBins) {
        mine.fBins[bin].fEvents += count.fEvents;
        mine.fBins[bin].fAccepted += count.fAccepted;
      }
    }
    // The samples themselves are kept, because quantiles of a union cannot be had from the
    // quantiles of its parts. Their order does not matter to a choice by rank.
    kind.fSamples.insert(kind.fSamples.end(), more.fSamples.begin(), more.fSamples.end());
  }
  return true;
}

// Writes the raw counts and samples, not the derived tables, so that a tally read back can still
// be merged. A bin is the triple of its index, its events and its accepted events.
nlohmann::json EfficiencyTally::ToJson() const {
  const auto number = [](double x) { return std::isnan(x) ? nlohmann::json() : nlohmann::json(x); };
  nlohmann::json kinds = nlohmann::json::object();
  for (const auto& [name, kind] : fKinds) {
    nlohmann::json curves = nlohmann::json::object();
    for (const auto& [axis, curve] : kind.fCurves) {
      nlohmann::json bins = nlohmann::json::array();
      for (const auto& [bin, count] : curve.fBins) bins.push_back({bin, count.fEvents, count.fAccepted});
      curves[axis] = {{"missing", curve.fMissing}, {"bins", bins}};
    }
    nlohmann::json samples = nlohmann::json::array();
    for (const Sample& s : kind.fSamples)
      samples.push_back({number(s.fPlaneDeg), number(s.fAzimuthDeg), number(s.fLgEnergy), number(s.fRpKm)});
    kinds[name] = {{"events", kind.fTotal.fEvents},
                   {"accepted", kind.fTotal.fAccepted},
                   {"accepted_without_plane", kind.fAcceptedWithoutPlane},
                   {"curves", curves},
                   {"samples", samples}};
  }
  return {{"version", kEfficiencyVersion},
          {"accepted", fAccepted},
          {"events", fEvents},
          {"without_truth", fWithoutTruth},
          {"truth_without_kind", fWithoutKind},
          {"kinds", kinds}};
}

// Throws on another version, and the JSON library throws on a missing key or a wrong type, so
// callers must be ready for exceptions. The accepted classes come from the JSON too, which lets
// Merge compare them.
EfficiencyTally EfficiencyTally::FromJson(const nlohmann::json& json) {
  if (json.at("version").get<int>() != kEfficiencyVersion)
    throw std::invalid_argument("efficiency tally of version " + json.at("version").dump() + ", not " +
                                std::to_string(kEfficiencyVersion));
  EfficiencyTally tally(json.at("accepted").get<std::set<int>>());
  tally.fEvents = json.at("events").get<uint64_t>();
  tally.fWithoutTruth = json.at("without_truth").get<uint64_t>();
  tally.fWithoutKind = json.at("truth_without_kind").get<uint64_t>();
  for (const auto& [name, k] : json.at("kinds").items()) {
    Kind& kind = tally.fKinds[name];
    kind.fTotal.fEvents = k.at("events").get<uint64_t>();
    kind.fTotal.fAccepted = k.at("accepted").get<uint64_t>();
    kind.fAcceptedWithoutPlane = k.at("accepted_without_plane").get<uint64_t>();
    for (const auto& [axis, c] : k.at("curves").items()) {
      Curve& curve = kind.fCurves[axis];
      curve.fMissing = c.at("missing").get<uint64_t>();
      for (const nlohmann::json& bin : c.at("bins"))
        curve.fBins[bin.at(0).get<int64_t>()] = {bin.at(1).get<uint64_t>(), bin.at(2).get<uint64_t>()};
    }
    for (const nlohmann::json& s : k.at("samples"))
      kind.fSamples.push_back({Number(s.at(0)), Number(s.at(1)), Number(s.at(2)), Number(s.at(3))});
  }
  return tally;
}

// Derives the report without changing the tally, so it can be called at any point. Fractions and
// quantiles are computed anew each time.
nlohmann::json EfficiencyTally::Tables() const {
  nlohmann::json classes = nlohmann::json::array();
  for (int c : fAccepted) classes.push_back({{"code", c}, {"name", TEyeEventHeader::GetVerboseEventClass(c)}});
  nlohmann::json showers = nlohmann::json::object(), backgrounds = nlohmann::json::object();
  std::vector<Sample> allSamples;
  // The spread of one error over a set of samples: overall, and against energy and distance.
  const auto resolution = [](const std::vector<Sample>& samples, double Sample::*error) {
    nlohmann::json out;
    std::vector<double> overall;
    // Samples without this error are counted here once; `unplaced` below counts those that have
    // the error but lack the axis's value.
    uint64_t missing = 0;
    for (const Sample& s : samples) {
      if (std::isnan(s.*error))
        ++missing;
      else
        overall.push_back(s.*error);
    }
    out["missing"] = missing;
    out["overall"] = Spread(overall);
    for (const CurveAxis& axis : kResolutionAxes) {
      // A pointer to member picks the sample's coordinate. Names other than lg_energy mean the
      // distance, so a further resolution axis needs a case here.
      const double Sample::*place = std::string(axis.fName) == "lg_energy" ? &Sample::fLgEnergy : &Sample::fRpKm;
      std::map<int64_t, std::vector<double>> bins;
      uint64_t unplaced = 0;
      for (const Sample& s : samples) {
        if (std::isnan(s.*error)) continue;
        if (std::isnan(s.*place))
          ++unplaced;
        else
          bins[BinOf(s.*place, axis.fWidth)].push_back(s.*error);
      }
      nlohmann::json rows = nlohmann::json::array();
      // Only bins that hold a value get a row; a gap in the edges means that no sample fell there.
      for (const auto& [bin, values] : bins) {
        nlohmann::json row = Spread(values);
        // Edges come from the whole-number index: bin 74 of width 0.25 runs from 18.5 up to, but
        // not including, 18.75.
        row["low"] = static_cast<double>(bin) * axis.fWidth;
        row["high"] = static_cast<double>(bin + 1) * axis.fWidth;
        rows.push_back(row);
      }
      out[axis.fName] = {{"bin_width", axis.fWidth}, {"missing", unplaced}, {"bins", rows}};
    }
    return out;
  };
  const auto resolutions = [&resolution](const std::vector<Sample>& samples) {
    return nlohmann::json{{"events", samples.size()},
                          {"plane_angle_deg", resolution(samples, &Sample::fPlaneDeg)},
                          {"ground_azimuth_deg", resolution(samples, &Sample::fAzimuthDeg)}};
  };
  for (const auto& [name, kind] : fKinds) {
    nlohmann::json out = Fraction(kind.fTotal.fAccepted, kind.fTotal.fEvents);
    if (!IsShowerKind(name)) {
      backgrounds[name] = out;
      continue;
    }
    nlohmann::json acceptance = nlohmann::json::object();
    for (const CurveAxis& axis : kAcceptanceAxes) {
      // A lookup that does not insert, as the kind is const here. A curve that is absent still
      // gets its entry, with no rows and nothing missing.
      const auto it = kind.fCurves.find(axis.fName);
      nlohmann::json rows = nlohmann::json::array();
      uint64_t missing = 0;
      if (it != kind.fCurves.end()) {
        missing = it->second.fMissing;
        for (const auto& [bin, count] : it->second.fBins) {
          nlohmann::json row = Fraction(count.fAccepted, count.fEvents);
          row["low"] = static_cast<double>(bin) * axis.fWidth;
          row["high"] = static_cast<double>(bin + 1) * axis.fWidth;
          rows.push_back(row);
        }
      }
      acceptance[axis.fName] = {{"bin_width", axis.fWidth}, {"missing", missing}, {"bins", rows}};
    }
    out["acceptance"] = acceptance;
    out["accepted_without_plane"] = kind.fAcceptedWithoutPlane;
    out["resolution"] = resolutions(kind.fSamples);
    // Pooled over the shower kinds so that the overall resolution is taken from single samples, in
    // which each kind weighs by its number of events.
    allSamples.insert(allSamples.end(), kind.fSamples.begin(), kind.fSamples.end());
    showers[name] = out;
  }
  return {{"version", kEfficiencyVersion},
          {"accepted_classes", classes},
          {"coverage", kCoverage},
          {"events", fEvents},
          {"without_truth", fWithoutTruth},
          {"truth_without_kind", fWithoutKind},
          {"showers", showers},
          {"backgrounds", backgrounds},
          {"resolution_all_showers", resolutions(allSamples)}};
}

}  // namespace eyet3::run
