/*
 * Turns an event's picture and its traces into JSON and back without losing a value. Named fields
 * go into objects, while pixels and small groups of numbers go into arrays whose meaning lies in
 * the position alone, so each writer here must change together with its reader. Floating-point
 * values pass through Number on the way out and through Double or Float on the way in, which carry
 * infinities and NaNs as strings. A missing key, a short array or a value of the wrong type makes
 * the readers throw.
 */
#include "Run/PictureJson.h"

#include <cmath>
#include <limits>
#include <string>

namespace eyet3::run {

using display::EventPicture;
using display::PictureMirror;
using display::PicturePixel;
using nlohmann::json;

namespace {

// JSON numbers hold every finite double exactly (written with 17 digits); the rest go as strings.
json Number(double value) {
  // The library would write a non-finite number as null, and its kind and sign would be lost;
  // hence the strings below.
  if (std::isfinite(value)) return value;
  // The sign of a NaN is kept because printed output can show it.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return value > 0 ? "inf" : "-inf";
}

// Reverse of Number. Whole numbers are accepted as well, since a hand-written or shortened 3 is
// still a number. A text other than the two infinities and "-nan" gives a positive NaN, and a
// value that is neither number nor text throws.
double Double(const json& j) {
  if (j.is_number()) return j.get<double>();
  const std::string text = j.get<std::string>();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return text == "-nan" ? -nan : nan;
}

float Float(const json& j) { return static_cast<float>(Double(j)); }

// Twelve values by position, which PixelFromJson reads by the same indices 0 to 11. A new value
// belongs at the end, so that the others keep their index.
json PixelToJson(const PicturePixel& p) {
  return {p.mirror,
          p.col,
          p.row,
          Number(p.azimuth),
          Number(p.elevation),
          p.t1,
          p.tpulse,
          p.timeNs,
          Number(p.integral),
          Number(p.peak),
          Number(p.signOvSigm),
          p.listIndex};
}

PicturePixel PixelFromJson(const json& j) {
  PicturePixel p;
  p.mirror = j.at(0).get<int>();
  p.col = j.at(1).get<int>();
  p.row = j.at(2).get<int>();
  p.azimuth = Float(j.at(3));
  p.elevation = Float(j.at(4));
  p.t1 = j.at(5).get<int>();
  p.tpulse = j.at(6).get<int>();
  // Read as a 64-bit integer and not through Double, which could not hold every value beyond 2^53.
  p.timeNs = j.at(7).get<long long>();
  p.integral = Float(j.at(8));
  // The peak stays a double, unlike the neighbouring integral and signOvSigm, which are narrowed
  // to float.
  p.peak = Double(j.at(9));
  p.signOvSigm = Float(j.at(10));
  p.listIndex = j.at(11).get<int>();
  return p;
}

json MirrorToJson(const PictureMirror& m) {
  json azimuth = json::array(), elevation = json::array();
  for (double a : m.azimuth) azimuth.push_back(Number(a));
  for (double e : m.elevation) elevation.push_back(Number(e));
  return {{"mirror", m.mirror},
          {"pointing", {m.pointing.fHashValue, Number(m.pointing.fAzimuth), Number(m.pointing.fElevation)}},
          {"has_data", m.hasData},
          {"azimuth", azimuth},
          {"elevation", elevation},
          {"triggered", m.triggered.to_string()},
          {"has_time_stamp", m.hasTimeStamp},
          {"nano_sec", m.nanoSec}};
}

PictureMirror MirrorFromJson(const json& j) {
  PictureMirror m;
  m.mirror = j.at("mirror").get<int>();
  const json& pointing = j.at("pointing");
  m.pointing.fHashValue = pointing.at(0).get<uint32_t>();
  m.pointing.fAzimuth = Double(pointing.at(1));
  m.pointing.fElevation = Double(pointing.at(2));
  m.hasData = j.at("has_data").get<bool>();
  const json& azimuth = j.at("azimuth");
  const json& elevation = j.at("elevation");
  // Checked before the loop because the indexing there does no range check on a constant JSON
  // array, and the loop runs to the length of the mirror's own arrays.
  if (azimuth.size() != m.azimuth.size() || elevation.size() != m.elevation.size())
    throw std::runtime_error("picture: a mirror's pixel directions are not 441 long");
  for (std::size_t i = 0; i < m.azimuth.size(); ++i) {
    m.azimuth[i] = Double(azimuth[i]);
    m.elevation[i] = Double(elevation[i]);
  }
  // The text has the highest-numbered pixel first, as to_string writes it, and the constructor
  // takes it in the same order: if just pixel 0 triggered, the text ends in its only 1. Characters
  // other than 0 and 1 throw.
  m.triggered = decltype(m.triggered)(j.at("triggered").get<std::string>());
  m.hasTimeStamp = j.at("has_time_stamp").get<bool>();
  m.nanoSec = j.at("nano_sec").get<int>();
  return m;
}

}  // namespace

json PictureToJson(const EventPicture& p) {
  // Made as arrays from the start: a default json is null, and an event without removed pixels
  // would then be written as null instead of an empty list.
  json mirrors = json::array(), selected = json::array(), removed = json::array();
  for (const PictureMirror& m : p.mirrors) mirrors.push_back(MirrorToJson(m));
  for (const PicturePixel& x : p.selected) selected.push_back(PixelToJson(x));
  for (const PicturePixel& x : p.removed) removed.push_back(PixelToJson(x));
  // The library makes an object of a braced list only if each entry is a pair that starts with a
  // string; one entry of another shape would turn the whole into an array. The inner groups, such
  // as "track", are not made of such pairs and so become arrays.
  return {{"eye", p.eye},
          {"event", p.eventNo},
          {"run", p.runNo},
          {"class", p.eventClass},
          {"class_name", p.className},
          {"truth", p.truthKind},
          {"mirrors", mirrors},
          {"selected", selected},
          {"removed", removed},
          {"missing_input", p.missingInput},
          {"times_converted", p.timesConverted},
          {"n_selected", p.nSelected},
          {"n_triggered", p.nTriggered},
          {"track", {Number(p.azimuth0), Number(p.azimuthSlope), p.hasTrackLine}},
          {"time", {Number(p.time0), Number(p.timeSlope), p.hasTimeLine, p.timeLineAgainstAzimuth}},
          {"plane",
           {p.hasPlane, Number(p.sdpTheta), Number(p.sdpPhi), Number(p.sdpPhiGround), Number(p.azimuthAtGround),
            p.timeAtGround, Number(p.totalSignal)}},
          {"decisive_steps", p.decisiveSteps}};
}

// Builds a new picture and returns it only when everything has been read, so a throw leaves the
// caller no half-filled one.
EventPicture PictureFromJson(const json& j) {
  EventPicture p;
  p.eye = j.at("eye").get<unsigned>();
  p.eventNo = j.at("event").get<unsigned>();
  p.runNo = j.at("run").get<unsigned>();
  p.eventClass = j.at("class").get<int>();
  p.className = j.at("class_name").get<std::string>();
  p.truthKind = j.at("truth").get<std::string>();
  for (const json& m : j.at("mirrors")) p.mirrors.push_back(MirrorFromJson(m));
  for (const json& x : j.at("selected")) p.selected.push_back(PixelFromJson(x));
  for (const json& x : j.at("removed")) p.removed.push_back(PixelFromJson(x));
  p.missingInput = j.at("missing_input").get<bool>();
  p.timesConverted = j.at("times_converted").get<bool>();
  p.nSelected = j.at("n_selected").get<int>();
  p.nTriggered = j.at("n_triggered").get<int>();
  const json& track = j.at("track");
  p.azimuth0 = Float(track.at(0));
  p.azimuthSlope = Float(track.at(1));
  p.hasTrackLine = track.at(2).get<bool>();
  const json& time = j.at("time");
  p.time0 = Float(time.at(0));
  p.timeSlope = Float(time.at(1));
  p.hasTimeLine = time.at(2).get<bool>();
  p.timeLineAgainstAzimuth = time.at(3).get<bool>();
  // Here the flag comes first and the numbers after it, whereas "track" and "time" put their flags
  // last.
  const json& plane = j.at("plane");
  p.hasPlane = plane.at(0).get<bool>();
  p.sdpTheta = Float(plane.at(1));
  p.sdpPhi = Float(plane.at(2));
  p.sdpPhiGround = Float(plane.at(3));
  p.azimuthAtGround = Float(plane.at(4));
  // An integer among the floats of this group; the index must still follow the order of the
  // writer.
  p.timeAtGround = plane.at(5).get<int>();
  p.totalSignal = Float(plane.at(6));
  p.decisiveSteps = j.at("decisive_steps").get<std::vector<std::string>>();
  return p;
}

json TracesToJson(const display::TracePicture& t) {
  json pixels = json::array();
  for (const display::TracePixel& x : t.pixels) {
    // Each pixel is an object of four parts: place, raw samples, analysis and pulse. The analysis
    // and pulse values are written even when analysed or hasPulse is false, so the reader finds
    // every index filled.
    pixels.push_back(
        {{"at", {x.mirror, x.col, x.row, x.removed, x.resolution, x.factor}},
         {"samples", x.samples},
         {"analysis",
          {x.analysed, x.pedestalBins, Number(x.pedestal), Number(x.pedestalSigma), Number(x.threshold), x.triggerBin,
           x.windowStart, x.windowEnd}},
         {"pulse", {x.hasPulse, x.pulseBin, x.pulseNs, Number(x.peak), Number(x.integral), Number(x.signOvSigm)}}});
  }
  return {{"event", t.eventNo},
          {"class_name", t.className},
          {"pulses_found", t.pulsesFound},
          {"n_pixels", t.nPixels},
          {"pixels", pixels}};
}

// Reads the pixels back in their written order, each group by the positions that TracesToJson gave
// it.
display::TracePicture TracesFromJson(const json& j) {
  display::TracePicture t;
  t.eventNo = j.at("event").get<unsigned>();
  t.className = j.at("class_name").get<std::string>();
  t.pulsesFound = j.at("pulses_found").get<bool>();
  t.nPixels = j.at("n_pixels").get<int>();
  for (const json& p : j.at("pixels")) {
    display::TracePixel x;
    const json& at = p.at("at");
    x.mirror = at.at(0).get<int>();
    x.col = at.at(1).get<int>();
    x.row = at.at(2).get<int>();
    x.removed = at.at(3).get<bool>();
    x.resolution = at.at(4).get<unsigned>();
    x.factor = at.at(5).get<int>();
    // The samples may be of any number, none included; their length is not compared with another
    // field.
    x.samples = p.at("samples").get<std::vector<uint16_t>>();
    const json& a = p.at("analysis");
    x.analysed = a.at(0).get<bool>();
    x.pedestalBins = a.at(1).get<int>();
    x.pedestal = Double(a.at(2));
    x.pedestalSigma = Double(a.at(3));
    x.threshold = Double(a.at(4));
    x.triggerBin = a.at(5).get<int>();
    x.windowStart = a.at(6).get<int>();
    x.windowEnd = a.at(7).get<int>();
    const json& u = p.at("pulse");
    x.hasPulse = u.at(0).get<bool>();
    x.pulseBin = u.at(1).get<int>();
    x.pulseNs = u.at(2).get<long long>();
    x.peak = Double(u.at(3));
    x.integral = Float(u.at(4));
    x.signOvSigm = Float(u.at(5));
    // Moved, so that the pixel's samples are not copied; x is made anew for the next pixel.
    t.pixels.push_back(std::move(x));
  }
  return t;
}

}  // namespace eyet3::run
