/*
 * Flattens an event's picture and its traces into one byte string and rebuilds them from it.
 * Scalars travel gathered in plain structs, strings through the wire's own string calls, and lists
 * as a 64-bit count followed by their items. Nothing in the bytes names a field, so writer and
 * reader must take exactly the same steps in the same order with the same types. The reader checks
 * each count before it allocates, and accepts the result only if it stands at the end of the bytes
 * afterwards.
 */
#include "Run/PictureBytes.h"

#include <type_traits>

#include "Run/detail/Wire.h"

namespace eyet3::run {

using display::EventPicture;
using display::PictureMirror;
using display::PicturePixel;
using display::TracePicture;
using display::TracePixel;

namespace {

// A mirror and a pixel are plain numbers: they go as they are.
static_assert(std::is_trivially_copyable_v<PictureMirror> && std::is_trivially_copyable_v<PicturePixel>);

// Put is given each item as it is, so T must be a type without pointers of its own; texts go
// through PutString instead.
template <class T>
void PutAll(WireWriter& out, const std::vector<T>& items) {
  out.Put<uint64_t>(items.size());
  for (const T& item : items) out.Put(item);
}

template <class T>
bool GetAll(WireReader& in, std::size_t size, std::vector<T>& items) {
  uint64_t n = 0;
  // The bound is the whole message, not what is left of it: it keeps a damaged count from asking
  // for a huge allocation, but does not prove that the items are there. With 1000 bytes and
  // two-byte samples, a count above 500 is refused.
  if (!in.Get(n) || n > size / sizeof(T)) return false;
  items.assign(n, T{});
  for (T& item : items) in.Get(item);
  return true;
}

// Overload for texts, preferred over the template for a vector of strings. The bound reckons eight
// bytes for each text, so an 800-byte message may announce 100 of them at most.
bool GetAll(WireReader& in, std::size_t size, std::vector<std::string>& texts) {
  uint64_t n = 0;
  if (!in.Get(n) || n > size / sizeof(uint64_t)) return false;
  texts.assign(n, std::string());
  for (std::string& text : texts) in.GetString(text);
  return true;
}

// The scalar fields of a trace's pixel, in one struct so that they travel in one piece.
struct TraceNumbers {
  int mirror, col, row;
  bool removed;
  unsigned resolution;
  int factor;
  bool analysed;
  int pedestalBins;
  double pedestal, pedestalSigma, threshold;
  int triggerBin, windowStart, windowEnd;
  bool hasPulse;
  int pulseBin;
  long long pulseNs;
  double peak;
  float integral, signOvSigm;
};

// The scalar fields of a picture.
struct PictureNumbers {
  // AppendPictureBytes fills these by position, so a new or moved member must be moved there too:
  // two floats exchanged would still compile.
  unsigned eye, eventNo, runNo;
  int eventClass;
  bool missingInput, timesConverted;
  int nSelected, nTriggered;
  float azimuth0, azimuthSlope, time0, timeSlope;
  bool hasTrackLine, hasTimeLine, timeLineAgainstAzimuth, hasPlane;
  float sdpTheta, sdpPhi, sdpPhiGround, azimuthAtGround;
  int timeAtGround;
  float totalSignal;
};

}  // namespace

void AppendPictureBytes(const EventPicture& p, const TracePicture& t, std::string& bytes) {
  WireWriter out;
  out.Put(PictureNumbers{p.eye,          p.eventNo,         p.runNo,
                         p.eventClass,   p.missingInput,    p.timesConverted,
                         p.nSelected,    p.nTriggered,      p.azimuth0,
                         p.azimuthSlope, p.time0,           p.timeSlope,
                         p.hasTrackLine, p.hasTimeLine,     p.timeLineAgainstAzimuth,
                         p.hasPlane,     p.sdpTheta,        p.sdpPhi,
                         p.sdpPhiGround, p.azimuthAtGround, p.timeAtGround,
                         p.totalSignal});
  out.PutString(p.className);
  out.PutString(p.truthKind);
  PutAll(out, p.mirrors);
  PutAll(out, p.selected);
  PutAll(out, p.removed);
  // Written out by hand because the items are strings; the string overload of GetAll reads this
  // count and the texts back.
  out.Put<uint64_t>(p.decisiveSteps.size());
  for (const std::string& step : p.decisiveSteps) out.PutString(step);
  out.Put(t.eventNo);
  out.PutString(t.className);
  out.Put(t.pulsesFound);
  out.Put(t.nPixels);
  out.Put<uint64_t>(t.pixels.size());
  for (const TracePixel& x : t.pixels) {
    out.Put(TraceNumbers{x.mirror,    x.col,        x.row,          x.removed,   x.resolution,
                         x.factor,    x.analysed,   x.pedestalBins, x.pedestal,  x.pedestalSigma,
                         x.threshold, x.triggerBin, x.windowStart,  x.windowEnd, x.hasPulse,
                         x.pulseBin,  x.pulseNs,    x.peak,         x.integral,  x.signOvSigm});
    // The samples follow their own pixel's numbers directly, and the reader takes them inside its
    // pixel loop for that reason.
    PutAll(out, x.samples);
  }
  bytes += out.Bytes();
}

// On false the picture and traces may be partly filled, so the caller must not use them.
bool ReadPictureBytes(const std::string& bytes, EventPicture& p, TracePicture& t) {
  WireReader in(bytes);
  PictureNumbers n{};
  in.Get(n);
  p.eye = n.eye, p.eventNo = n.eventNo, p.runNo = n.runNo, p.eventClass = n.eventClass;
  p.missingInput = n.missingInput, p.timesConverted = n.timesConverted;
  p.nSelected = n.nSelected, p.nTriggered = n.nTriggered;
  p.azimuth0 = n.azimuth0, p.azimuthSlope = n.azimuthSlope, p.time0 = n.time0, p.timeSlope = n.timeSlope;
  p.hasTrackLine = n.hasTrackLine, p.hasTimeLine = n.hasTimeLine, p.timeLineAgainstAzimuth = n.timeLineAgainstAzimuth;
  p.hasPlane = n.hasPlane, p.sdpTheta = n.sdpTheta, p.sdpPhi = n.sdpPhi, p.sdpPhiGround = n.sdpPhiGround;
  p.azimuthAtGround = n.azimuthAtGround, p.timeAtGround = n.timeAtGround, p.totalSignal = n.totalSignal;
  in.GetString(p.className);
  in.GetString(p.truthKind);
  const std::size_t size = bytes.size();
  // The || operators run left to right and stop at the first failure, which keeps the reads in the
  // order of the writes.
  if (!GetAll(in, size, p.mirrors) || !GetAll(in, size, p.selected) || !GetAll(in, size, p.removed) ||
      !GetAll(in, size, p.decisiveSteps))
    return false;
  in.Get(t.eventNo);
  in.GetString(t.className);
  in.Get(t.pulsesFound);
  in.Get(t.nPixels);
  uint64_t pixels = 0;
  // Each pixel takes at least one TraceNumbers, whatever the number of its samples, so this is the
  // largest count that could fit.
  if (!in.Get(pixels) || pixels > size / sizeof(TraceNumbers)) return false;
  t.pixels.assign(pixels, TracePixel{});
  for (TracePixel& x : t.pixels) {
    TraceNumbers m{};
    in.Get(m);
    x.mirror = m.mirror, x.col = m.col, x.row = m.row, x.removed = m.removed, x.resolution = m.resolution;
    x.factor = m.factor, x.analysed = m.analysed, x.pedestalBins = m.pedestalBins, x.pedestal = m.pedestal;
    x.pedestalSigma = m.pedestalSigma, x.threshold = m.threshold, x.triggerBin = m.triggerBin;
    x.windowStart = m.windowStart, x.windowEnd = m.windowEnd, x.hasPulse = m.hasPulse, x.pulseBin = m.pulseBin;
    x.pulseNs = m.pulseNs, x.peak = m.peak, x.integral = m.integral, x.signOvSigm = m.signOvSigm;
    if (!GetAll(in, size, x.samples)) return false;
  }
  // Bytes left over mean that the two sides disagree on the layout, so they count as a failure
  // too.
  return in.AtEnd();
}

}  // namespace eyet3::run
