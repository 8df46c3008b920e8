/*
 * Draws one event as a single SVG: the cameras on the sky, a colour legend, the pixel times
 * against an angle, and the steps that decided the class. RenderEventSvg builds a Renderer, which
 * fixes the sky projection and the time range first and then lets each part write to one shared
 * SvgWriter, later shapes lying over earlier ones. The same time range gives the pixel colours,
 * the legend and the origin of the time axis. Picture height and step text both rest on WrapSteps,
 * so they have to wrap alike.
 */
#include "Display/EventDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Display/ColourScale.h"
#include "Display/PlotAxes.h"

namespace eyet3::display {

using Kestrel::CameraGrid;
using Kestrel::FdGeometry;
using L = EventDisplayLayout;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadToDeg = 180.0 / kPi;
const double kHexRadius = 1.0 / std::sqrt(3.0);  // circumradius of a pixel one width across
constexpr double kHexShrink = 0.88;              // leaves a gap between neighbouring pixels

const char kBackground[] = "#e6e6e6";
const char kOutline[] = "#111111";
const char kTrack[] = "#e41a1c";
const char kRemoved[] = "#c2185b";
const char kMinus[] = "\xE2\x88\x92";
const char kTheta[] = "\xCE\xB8";
const char kPhi[] = "\xCF\x86";
const char kDeg[] = "\xC2\xB0";
const char kDot[] = " \xC2\xB7 ";

// The result lies between -180 and 180, so 350 becomes -10. An exact half turn may come out with
// either sign: 180 stays 180, while 540 gives -180.
double Wrap180(double az) { return std::remainder(az, 360.0); }

// The segment (a, b) cut to the rectangle; false when nothing of it is inside.
bool ClipSegment(SvgPoint& a, SvgPoint& b, double left, double top, double right, double bottom) {
  // The segment is a + t * (b - a) with t from 0 to 1, and each edge narrows that range: t0 is the
  // latest entry, t1 the earliest exit. With x running from -10 to 30 and edges at 0 and 20, the
  // left edge gives t0 = 10/40 = 0.25 and the right one t1 = 30/40 = 0.75.
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      // The segment runs parallel to this edge, so it is either wholly outside it or not cut by it
      // at all; dividing by p would be meaningless.
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // Both new ends are measured from the old a, so a is overwritten last.
  const SvgPoint start{a.x + t0 * dx, a.y + t0 * dy};
  b = {a.x + t1 * dx, a.y + t1 * dy};
  a = start;
  // NaN coordinates pass the comparisons above without being rejected and are caught here. The
  // ends have already been overwritten by then, so a caller must not use them after false.
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
}

// The hexagon of a pixel: its corners in the camera plane turned onto the sky by the camera's axis,
// placed around the pixel's own direction (which a calibrated geometry may have moved).
std::vector<SvgPoint> Hexagon(const PictureMirror& m, unsigned col, unsigned row, const SkyProjection& sky,
                              double shrink = kHexShrink) {
  const double x = CameraGrid::PlaneX(col, row);
  const double y = CameraGrid::PlaneY(row);
  double a0 = 0.0, e0 = 0.0;
  FdGeometry::PlaneToSky(m.pointing.fAzimuth, m.pointing.fElevation, x, y, a0, e0);
  const unsigned i = CameraGrid::LinearIndex(col, row);
  std::vector<SvgPoint> corners;
  corners.reserve(6);
  for (int k = 0; k < 6; ++k) {
    // Corners at 30, 90, ... 330 degrees put a point at the top and flat sides left and right. The
    // width across the flats is sqrt(3) times the circumradius, so an unshrunk pixel is 1 wide and
    // the default shrink makes it 0.88.
    const double angle = (30.0 + 60.0 * k) * kPi / 180.0;
    double a = 0.0, e = 0.0;
    FdGeometry::PlaneToSky(m.pointing.fAzimuth, m.pointing.fElevation, x + shrink * kHexRadius * std::cos(angle),
                           y + shrink * kHexRadius * std::sin(angle), a, e);
    // Only the offset from the nominal centre (a0, e0) is used, added to the pixel's own
    // direction. The azimuth offset is wrapped because corner and centre may lie on both sides of
    // north: 0.1 - 359.9 must count as 0.2, not -359.8.
    corners.push_back(sky.ToPicture(m.azimuth[i] + Wrap180(a - a0), m.elevation[i] + (e - e0)));
  }
  return corners;
}

// The edge of a camera, for a mirror drawn without its pixels.
std::vector<SvgPoint> CameraOutline(const PictureMirror& m, const SkyProjection& sky) {
  const double x0 = CameraGrid::PlaneX(1, 2) - 0.5, x1 = CameraGrid::PlaneX(CameraGrid::kNColumns, 1) + 0.5;
  const double y0 = CameraGrid::PlaneY(1) - 0.5, y1 = CameraGrid::PlaneY(CameraGrid::kNRows) + 0.5;
  const SvgPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  std::vector<SvgPoint> out;
  // Each side is sampled at eight points, since a straight edge in the camera plane need not stay
  // straight on the sky. With t from 0 to 0.875 a side leaves out its end corner, which the next
  // side supplies as its first point, giving 32 points without repeats.
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < 8; ++k) {
      const SvgPoint& p = corners[side];
      const SvgPoint& q = corners[(side + 1) % 4];
      const double t = k / 8.0;
      double a = 0.0, e = 0.0;
      FdGeometry::PlaneToSky(m.pointing.fAzimuth, m.pointing.fElevation, p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t,
                             a, e);
      out.push_back(sky.ToPicture(a, e));
    }
  return out;
}

SvgPoint Centroid(const std::vector<SvgPoint>& points) {
  SvgPoint c;
  for (const SvgPoint& p : points) {
    c.x += p.x / static_cast<double>(points.size());
    c.y += p.y / static_cast<double>(points.size());
  }
  return c;
}

// Appends the two strokes to path data instead of drawing them, so that many crosses can share one
// path element. `half` is measured along each axis: 4 gives a cross 8 wide and 8 high.
void Cross(std::string& data, SvgPoint c, double half) {
  data += "M" + SvgWriter::Number(c.x - half) + "," + SvgWriter::Number(c.y - half) + "L" +
          SvgWriter::Number(c.x + half) + "," + SvgWriter::Number(c.y + half) + "M" + SvgWriter::Number(c.x - half) +
          "," + SvgWriter::Number(c.y + half) + "L" + SvgWriter::Number(c.x + half) + "," +
          SvgWriter::Number(c.y - half);
}

std::string Degrees(double radians) { return FormatFixed(radians * kRadToDeg, 2) + kDeg; }

// `what` says why the pixel is marked and opens the text. snprintf cuts anything beyond 255
// characters, so a longer format needs a larger buffer.
std::string PixelTooltip(const PicturePixel& p, const char* what) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "%s: mirror %d, column %d, row %d; azimuth %.2f, elevation %.2f deg; T1 %lld ns; pulse %d; "
                "integral %.1f; peak %.2f; S/N %.2f",
                what, p.mirror, p.col, p.row, static_cast<double>(p.azimuth), static_cast<double>(p.elevation),
                p.timeNs, p.tpulse, static_cast<double>(p.integral), p.peak, static_cast<double>(p.signOvSigm));
  return buffer;
}

// Earliest and latest trigger time of a set of pixels.
bool TimeRange(const std::vector<PicturePixel>& pixels, long long& lo, long long& hi) {
  // For an empty set lo and hi stay as they were, which lets the constructor of Renderer try a
  // second set on the same two variables.
  if (pixels.empty()) return false;
  lo = std::numeric_limits<long long>::max();
  hi = std::numeric_limits<long long>::min();
  for (const PicturePixel& p : pixels) {
    lo = std::min(lo, p.timeNs);
    hi = std::max(hi, p.timeNs);
  }
  return true;
}

// Draws one picture. It keeps a reference to the picture and no copy, so the picture must outlive
// it; in RenderEventSvg the renderer is a temporary that ends with the call.
class Renderer {
 public:
  explicit Renderer(const EventPicture& picture)
      : fPic(picture), fSky(picture), fSvg(L::kWidth, EventDisplayLayout::Height(picture)) {
    // The selected pixels alone set the range when there are any, so that they spread over the
    // whole colour scale. Removed pixels may then lie before fT0 and get negative times in the
    // time panel. They set the range themselves only if nothing was selected.
    fHasTimes = TimeRange(fPic.selected, fT0, fT1);
    if (!fHasTimes) fHasTimes = TimeRange(fPic.removed, fT0, fT1);
  }

  std::string Render() {
    // SVG paints in the order of writing, so the white ground has to come before all else.
    fSvg.Rect(0, 0, L::kWidth, L::Height(fPic), {{"fill", "#ffffff"}});
    Title();
    SkyPanel();
    Legend();
    TimePanel();
    DecisiveSteps();
    return fSvg.Finish();
  }

 private:
  // The times are subtracted as integers before the conversion, which keeps nanoseconds exact even
  // for large absolute times. With fT0 = 1000 and fT1 = 3000, a time of 1500 gives 0.25. If all
  // times are equal, the middle of the scale is used and a division by zero avoided.
  double Fraction(long long t) const {
    return fT1 > fT0 ? static_cast<double>(t - fT0) / static_cast<double>(fT1 - fT0) : 0.5;
  }

  void Title() {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "Event %u%s%s (%d)", fPic.eventNo, kDot, fPic.className.c_str(),
                  fPic.eventClass);
    fSvg.Text(20, 30, buffer, {{"font-size", "20"}, {"font-weight", "bold"}});

    std::string line = "eye " + std::to_string(fPic.eye) + kDot + "run " + std::to_string(fPic.runNo) + kDot;
    if (fPic.missingInput)
      line += "an input is missing: nothing selected";
    else
      line += std::to_string(fPic.nSelected) + " pixels selected of " + std::to_string(fPic.nTriggered) + " triggered" +
              kDot + std::to_string(fPic.removed.size()) + " removed by the fits";
    if (fPic.nSelected == 0) line += std::string(kDot) + TriggeredMirrors();
    if (!fPic.truthKind.empty()) line += std::string(kDot) + "truth: " + fPic.truthKind;
    fSvg.Text(20, 52, line, {{"font-size", "13"}});

    std::string numbers;
    if (fPic.hasPlane) {
      numbers = std::string("plane ") + kTheta + " " + Degrees(fPic.sdpTheta) + "  " + kPhi + " " +
                Degrees(fPic.sdpPhi) + "  " + kPhi + " ground " + Degrees(fPic.sdpPhiGround) + kDot +
                "ground azimuth " + Degrees(fPic.azimuthAtGround) + ", ground time " +
                std::to_string(fPic.timeAtGround) + " ns" + kDot + "total signal " + FormatFixed(fPic.totalSignal, 0);
    } else {
      numbers = "no shower-detector plane for this event";
    }
    // The slope's sign is written as the operator and its size through fabs, so a slope of -0.25
    // reads as minus 0.25 and not as plus a negative number.
    if (fPic.hasTrackLine)
      numbers += std::string(kDot) + "track: azimuth = " + FormatFixed(fPic.azimuth0, 2) +
                 (fPic.azimuthSlope < 0.0f ? " " + std::string(kMinus) + " " : std::string(" + ")) +
                 FormatFixed(std::fabs(fPic.azimuthSlope), 3) + " \xC3\x97 elevation";
    fSvg.Text(20, 72, numbers, {{"font-size", "13"}});
  }

  // Under the panels, the steps that decided the class, wrapped to the width: the first (the rule that set
  // it) in bold, a step's following lines indented.
  void DecisiveSteps() {
    // Baselines sit 4 above the end of each step row. The last of n lines is thus at kHeight + n *
    // kStepHeight - 4, and the extra half row that Height reserves remains below it. Calling
    // WrapSteps here with another width than in Height would break this match.
    double y = L::kHeight + L::kStepHeight - 4.0;
    for (const StepLine& line : WrapSteps(fPic.decisiveSteps)) {
      const double x = line.continued ? 36.0 : 20.0;
      // `first` holds for every wrapped line of the first step, so its continuations are bold too.
      if (line.first)
        fSvg.Text(x, y, line.text, {{"font-size", "13"}, {"font-weight", "bold"}, {"fill", "#b00020"}});
      else
        fSvg.Text(x, y, line.text, {{"font-size", "13"}});
      y += L::kStepHeight;
    }
  }

  void SkyAxes() {
    const double cx = (L::kSkyLeft + L::kSkyRight) / 2.0;
    const double cy = (L::kSkyTop + L::kSkyBottom) / 2.0;
    // The edges are found by inverting PlaceUnwrapped, and a change to one needs the same change
    // in the other. At a scale of 10, a left edge 300 from the centre lies 30 degrees above the
    // centre azimuth.
    const double s = fSky.Scale();
    // Azimuth grows to the left: the left edge is the largest azimuth.
    const double azLeft = fSky.CentreAzimuth() + (cx - L::kSkyLeft) / s;
    const double azRight = fSky.CentreAzimuth() - (L::kSkyRight - cx) / s;
    const double elTop = fSky.CentreElevation() + (cy - L::kSkyTop) / s;
    const double elBottom = fSky.CentreElevation() - (L::kSkyBottom - cy) / s;

    fSvg.BeginGroup({{"stroke", "#dddddd"}, {"stroke-width", "0.6"}});
    const double azStep = NiceStep(azLeft - azRight, 12);
    for (double az : TickValues(azRight, azLeft, azStep)) {
      const double x = fSky.ToPicture(az, 0.0).x;
      fSvg.Line(x, L::kSkyTop, x, L::kSkyBottom);
    }
    const double elStep = NiceStep(elTop - elBottom, 6);
    for (double el : TickValues(elBottom, elTop, elStep)) {
      const double y = fSky.ToPicture(0.0, el).y;
      fSvg.Line(L::kSkyLeft, y, L::kSkyRight, y);
    }
    fSvg.EndGroup();

    fSvg.BeginGroup({{"font-size", "11"}, {"fill", "#444444"}});
    // The axis itself may run beyond 180 to keep the cameras side by side, and only the label is
    // wrapped: a tick at 190 is labelled -170.
    for (double az : TickValues(azRight, azLeft, azStep))
      fSvg.Text(fSky.ToPicture(az, 0.0).x, L::kSkyBottom + 13, TickLabel(Wrap180(az), azStep) + kDeg,
                {{"text-anchor", "middle"}});
    for (double el : TickValues(elBottom, elTop, elStep))
      fSvg.Text(L::kSkyLeft - 5, fSky.ToPicture(0.0, el).y + 4, TickLabel(el, elStep) + kDeg, {{"text-anchor", "end"}});
    fSvg.Text(cx, L::kSkyBottom + 27, "azimuth (increasing to the left, as the eye sees the sky)",
              {{"text-anchor", "middle"}});
    fSvg.Text(16, cy, "elevation",
              {{"text-anchor", "middle"}, {"transform", "rotate(-90 16 " + SvgWriter::Number(cy) + ")"}});
    fSvg.EndGroup();
  }

  void SkyPanel() {
    fSvg.Rect(L::kSkyLeft, L::kSkyTop, L::kSkyRight - L::kSkyLeft, L::kSkyBottom - L::kSkyTop,
              {{"fill", "#fbfbfb"}, {"stroke", "#999999"}});
    SkyAxes();

    for (const PictureMirror& m : fPic.mirrors) {
      // The place of the label is given in the camera plane and turned onto the sky like the
      // pixels, so it follows the camera wherever it points.
      double labelAz = 0.0, labelEl = 0.0;
      FdGeometry::PlaneToSky(m.pointing.fAzimuth, m.pointing.fElevation, 10.75,
                             CameraGrid::PlaneY(CameraGrid::kNRows) + 1.3, labelAz, labelEl);
      const SvgPoint label = fSky.ToPicture(labelAz, labelEl);
      if (!m.hasData) {
        fSvg.Polygon(CameraOutline(m, fSky), {{"fill", "none"}, {"stroke", "#bbbbbb"}, {"stroke-dasharray", "4 3"}});
        fSvg.Text(label.x, label.y, "M" + std::to_string(m.mirror) + " (no data)",
                  {{"font-size", "11"}, {"fill", "#999999"}, {"text-anchor", "middle"}});
        continue;
      }
      // All pixels of a camera are gathered into two paths, which keeps the SVG small. The
      // outlines are drawn after the whole background, so no neighbouring fill covers them.
      std::string background, triggered;
      for (unsigned col = 1; col <= CameraGrid::kNColumns; ++col)
        for (unsigned row = 1; row <= CameraGrid::kNRows; ++row) {
          const std::vector<SvgPoint> hex = Hexagon(m, col, row, fSky);
          SvgWriter::AppendPolygon(background, hex);
          if (m.triggered.test(CameraGrid::LinearIndex(col, row))) SvgWriter::AppendPolygon(triggered, hex);
        }
      fSvg.Path(background, {{"fill", kBackground}});
      fSvg.Path(triggered, {{"fill", "none"}, {"stroke", kOutline}, {"stroke-width", "1.1"}});
      fSvg.Text(label.x, label.y, "M" + std::to_string(m.mirror) + kDot + std::to_string(m.NTriggered()) + " triggered",
                {{"font-size", "11"}, {"fill", "#333333"}, {"text-anchor", "middle"}});
    }

    for (const PicturePixel& p : fPic.selected) {
      const PictureMirror* m = fPic.FindMirror(p.mirror);
      // The column and row index the mirror's arrays and bits, so a pixel out of range, or of a
      // mirror the picture lacks, is skipped before LinearIndex sees it.
      if (!m || !ValidPixel(p)) continue;
      const bool trig = m->triggered.test(CameraGrid::LinearIndex(p.col, p.row));
      fSvg.Polygon(Hexagon(*m, p.col, p.row, fSky),
                   {{"fill", TimeScaleColour(Fraction(p.timeNs)).Hex()},
                    {"stroke", trig ? kOutline : "none"},
                    {"stroke-width", "1.1"}},
                   PixelTooltip(p, "selected"));
    }

    std::string crosses;
    for (const PicturePixel& p : fPic.removed) {
      const PictureMirror* m = fPic.FindMirror(p.mirror);
      if (!m || !ValidPixel(p)) continue;
      const std::vector<SvgPoint> hex = Hexagon(*m, p.col, p.row, fSky);
      // This hexagon is invisible and exists for its tooltip. A fill of zero opacity still reacts
      // to the pointer over its whole area, whereas with the fill \"none\" the inside would not.
      fSvg.Polygon(hex, {{"fill", "#ffffff"}, {"fill-opacity", "0"}}, PixelTooltip(p, "removed by a fit"));
      Cross(crosses, Centroid(hex), 0.33 * fSky.Scale() * CameraGrid::kPixelSpacingDeg);
    }
    fSvg.Path(crosses, {{"stroke", kRemoved}, {"stroke-width", "1.8"}, {"fill", "none"}});

    if (fPic.hasTrackLine) {
      // The line over the whole height of the panel, brought to the eye's side of the azimuth wrap.
      const double cy = (L::kSkyTop + L::kSkyBottom) / 2.0;
      const double elTop = fSky.CentreElevation() + (cy - L::kSkyTop) / fSky.Scale();
      const double elBottom = fSky.CentreElevation() - (L::kSkyBottom - cy) / fSky.Scale();
      const double a0 = fPic.azimuth0, sl = fPic.azimuthSlope;
      // The shift is a whole number of turns, found at the centre elevation. If the line has
      // azimuth -175 there and the reference is 170, Unwrap gives 185 and the shift is 360.
      const double shift = fSky.Unwrap(a0 + sl * fSky.CentreElevation()) - (a0 + sl * fSky.CentreElevation());
      // One shift for the whole line: unwrapping each end on its own could send them to opposite sides.
      SvgPoint p = fSky.PlaceUnwrapped(a0 + sl * elBottom + shift, elBottom);
      SvgPoint q = fSky.PlaceUnwrapped(a0 + sl * elTop + shift, elTop);
      if (ClipSegment(p, q, L::kSkyLeft, L::kSkyTop, L::kSkyRight, L::kSkyBottom))
        fSvg.Line(p.x, p.y, q.x, q.y, {{"stroke", kTrack}, {"stroke-width", "1.8"}, {"stroke-linecap", "round"}});
    }
  }

  static bool ValidPixel(const PicturePixel& p) {
    // Columns and rows count from 1. The unsigned limits are cast to int so that the comparison
    // stays signed.
    return p.col >= 1 && p.col <= static_cast<int>(CameraGrid::kNColumns) && p.row >= 1 &&
           p.row <= static_cast<int>(CameraGrid::kNRows);
  }

  void Legend() {
    const double x0 = L::kSkyLeft, x1 = 420.0, y = 442.0, h = 12.0;
    fSvg.BeginGroup({{"font-size", "11"}, {"fill", "#333333"}});
    if (!fHasTimes) {
      fSvg.Text(x0, y + 10, "no selected pixels: no times to show");
      fSvg.EndGroup();
    } else {
      fSvg.Text(x0, y - 6,
                std::string("trigger time T1 ") + kMinus + " t0 [ns], t0 = " + std::to_string(fT0) +
                    " ns (the earliest selected pixel)");
      const int n = 48;
      // Each strip takes the colour at its middle and is 0.3 wider than its share, so that no
      // seams show between strips. The last one overshoots x1 by 0.3, just the half width of the
      // frame's 0.6 stroke drawn next.
      for (int i = 0; i < n; ++i)
        fSvg.Rect(x0 + (x1 - x0) * i / n, y, (x1 - x0) / n + 0.3, h, {{"fill", TimeScaleColour((i + 0.5) / n).Hex()}});
      fSvg.Rect(x0, y, x1 - x0, h, {{"fill", "none"}, {"stroke", "#666666"}, {"stroke-width", "0.6"}});
      const double span = static_cast<double>(fT1 - fT0);
      // Tick places use v / span, the same ratio as Fraction, so a tick stands under the colour of
      // its time. With a zero span there is nothing to divide by and a text replaces the ticks.
      if (span > 0.0) {
        const double step = NiceStep(span, 5);
        for (double v : TickValues(0.0, span, step)) {
          const double x = x0 + (x1 - x0) * v / span;
          fSvg.Line(x, y + h, x, y + h + 3, {{"stroke", "#666666"}});
          fSvg.Text(x, y + h + 14, TickLabel(v, step), {{"text-anchor", "middle"}});
        }
      } else {
        fSvg.Text((x0 + x1) / 2.0, y + h + 14, "0 (all selected pixels at one time)", {{"text-anchor", "middle"}});
      }
      fSvg.EndGroup();
    }

    // What the marks mean.
    double x = 520.0;
    const double my = 448.0, r = 6.5;
    // The corner angles match those of Hexagon, but the sine is subtracted because picture y grows
    // downwards.
    const auto hexAt = [r](double cx, double cy) {
      std::vector<SvgPoint> hex;
      for (int k = 0; k < 6; ++k) {
        const double a = (30.0 + 60.0 * k) * kPi / 180.0;
        hex.push_back({cx + r * std::cos(a), cy - r * std::sin(a)});
      }
      return hex;
    };
    fSvg.BeginGroup({{"font-size", "11"}, {"fill", "#333333"}});
    fSvg.Polygon(hexAt(x, my), {{"fill", kBackground}});
    fSvg.Text(x + 11, my + 4, "pixel");
    // The steps in x are set by hand to the length of each text, so a longer text needs a larger
    // step after it.
    x += 60;
    fSvg.Polygon(hexAt(x, my), {{"fill", kBackground}, {"stroke", kOutline}, {"stroke-width", "1.1"}});
    fSvg.Text(x + 11, my + 4, "triggered");
    x += 85;
    fSvg.Polygon(hexAt(x, my), {{"fill", TimeScaleColour(0.6).Hex()}, {"stroke", kOutline}, {"stroke-width", "1.1"}});
    fSvg.Text(x + 11, my + 4, "selected (colour: time)");
    x += 160;
    fSvg.Polygon(hexAt(x, my), {{"fill", kBackground}, {"stroke", kOutline}, {"stroke-width", "1.1"}});
    std::string cross;
    Cross(cross, {x, my}, 4.0);
    fSvg.Path(cross, {{"stroke", kRemoved}, {"stroke-width", "1.8"}});
    fSvg.Text(x + 11, my + 4, "removed by a fit");
    x += 120;
    fSvg.Line(x - 8, my + 5, x + 8, my - 5, {{"stroke", kTrack}, {"stroke-width", "1.8"}});
    fSvg.Text(x + 13, my + 4, "fitted track / time line");
    fSvg.EndGroup();
  }

  // What triggered an event without selected pixels: each camera's triggered pixels.
  std::string TriggeredMirrors() const {
    // Builds text such as \"triggered: mirror 2 (5 pixels), mirror 3 (1 pixel)\"; the still empty
    // string marks the first entry.
    std::string text;
    for (const PictureMirror& m : fPic.mirrors) {
      if (m.NTriggered() == 0) continue;
      text += (text.empty() ? "triggered: mirror " : ", mirror ") + std::to_string(m.mirror) + " (" +
              std::to_string(m.NTriggered()) + (m.NTriggered() == 1 ? " pixel)" : " pixels)");
    }
    return text.empty() ? "no pixel triggered" : text;
  }

  void TimePanel() {
    fSvg.Rect(L::kTimeLeft, L::kTimeTop, L::kTimeRight - L::kTimeLeft, L::kTimeBottom - L::kTimeTop,
              {{"fill", "#fbfbfb"}, {"stroke", "#999999"}});
    const bool byAzimuth = fPic.timeLineAgainstAzimuth;
    const auto abscissa = [byAzimuth](const PicturePixel& p) {
      return static_cast<double>(byAzimuth ? p.azimuth : p.elevation);
    };
    const char* xName = byAzimuth ? "azimuth" : "elevation";
    if (!fHasTimes) {
      fSvg.Text((L::kTimeLeft + L::kTimeRight) / 2.0, (L::kTimeTop + L::kTimeBottom) / 2.0, "no selected pixels",
                {{"font-size", "13"}, {"fill", "#777777"}, {"text-anchor", "middle"}});
      return;
    }
    // fHasTimes guarantees at least one pixel in the two sets, so the loop replaces these extreme
    // starting values. Without the early return above they would reach the axis ranges.
    double xlo = std::numeric_limits<double>::max(), xhi = std::numeric_limits<double>::lowest();
    double ylo = xlo, yhi = xhi;
    for (const auto* set : {&fPic.selected, &fPic.removed})
      for (const PicturePixel& p : *set) {
        xlo = std::min(xlo, abscissa(p));
        xhi = std::max(xhi, abscissa(p));
        const double t = static_cast<double>(p.timeNs - fT0);
        ylo = std::min(ylo, t);
        yhi = std::max(yhi, t);
      }
    // The padding is a share of the spread with a floor, so a single pixel still gets a range
    // above zero to divide by. A spread of 10 degrees is padded by 0.6, one of 5 degrees by the
    // floor of 0.5.
    const double xpad = std::max(0.5, 0.06 * (xhi - xlo));
    const double ypad = std::max(100.0, 0.08 * (yhi - ylo));
    xlo -= xpad;
    xhi += xpad;
    ylo -= ypad;
    yhi += ypad;
    // Against azimuth the axis grows to the left, as on the sky above: a pixel stands under its own place.
    const auto X = [&](double v) {
      const double f = (v - xlo) / (xhi - xlo);
      return byAzimuth ? L::kTimeRight - f * (L::kTimeRight - L::kTimeLeft)
                       : L::kTimeLeft + f * (L::kTimeRight - L::kTimeLeft);
    };
    const auto Y = [&](double v) { return L::kTimeBottom - (v - ylo) / (yhi - ylo) * (L::kTimeBottom - L::kTimeTop); };

    const double xStep = NiceStep(xhi - xlo, 10), yStep = NiceStep(yhi - ylo, 5);
    fSvg.BeginGroup({{"stroke", "#e2e2e2"}, {"stroke-width", "0.6"}});
    for (double v : TickValues(xlo, xhi, xStep)) fSvg.Line(X(v), L::kTimeTop, X(v), L::kTimeBottom);
    for (double v : TickValues(ylo, yhi, yStep)) fSvg.Line(L::kTimeLeft, Y(v), L::kTimeRight, Y(v));
    fSvg.EndGroup();
    fSvg.BeginGroup({{"font-size", "11"}, {"fill", "#444444"}});
    for (double v : TickValues(xlo, xhi, xStep))
      fSvg.Text(X(v), L::kTimeBottom + 14, TickLabel(v, xStep) + kDeg, {{"text-anchor", "middle"}});
    for (double v : TickValues(ylo, yhi, yStep))
      fSvg.Text(L::kTimeLeft - 5, Y(v) + 4, TickLabel(v, yStep), {{"text-anchor", "end"}});
    fSvg.Text((L::kTimeLeft + L::kTimeRight) / 2.0, L::kTimeBottom + 30,
              std::string(xName) + " of the pixel [deg]" + (byAzimuth ? " (increasing to the left, as above)" : ""),
              {{"text-anchor", "middle"}});
    const double cy = (L::kTimeTop + L::kTimeBottom) / 2.0;
    fSvg.Text(30, cy, std::string("T1 ") + kMinus + " t0 [ns]",
              {{"text-anchor", "middle"}, {"transform", "rotate(-90 30 " + SvgWriter::Number(cy) + ")"}});
    fSvg.EndGroup();

    if (fPic.hasTimeLine) {
      const double t0 = static_cast<double>(fT0);
      // The fitted line gives absolute times, so t0 is taken off to match the axis. X and Y are
      // linear, which makes the two ends of the padded range enough; a steep line leaves the panel
      // there and has to be clipped.
      SvgPoint p{X(xlo), Y(fPic.time0 + static_cast<double>(fPic.timeSlope) * xlo - t0)};
      SvgPoint q{X(xhi), Y(fPic.time0 + static_cast<double>(fPic.timeSlope) * xhi - t0)};
      if (ClipSegment(p, q, L::kTimeLeft, L::kTimeTop, L::kTimeRight, L::kTimeBottom))
        fSvg.Line(p.x, p.y, q.x, q.y, {{"stroke", kTrack}, {"stroke-width", "1.6"}});
    }
    std::string crosses;
    // No mirror lookup or ValidPixel check is needed here, since a mark uses only the pixel's own
    // angle and time. The crosses come first, so selected pixels lie over them.
    for (const PicturePixel& p : fPic.removed)
      Cross(crosses, {X(abscissa(p)), Y(static_cast<double>(p.timeNs - fT0))}, 4.0);
    fSvg.Path(crosses, {{"stroke", kRemoved}, {"stroke-width", "1.6"}, {"fill", "none"}});
    for (const PicturePixel& p : fPic.selected)
      fSvg.Circle(X(abscissa(p)), Y(static_cast<double>(p.timeNs - fT0)), 4.0,
                  {{"fill", TimeScaleColour(Fraction(p.timeNs)).Hex()}, {"stroke", kOutline}, {"stroke-width", "0.8"}},
                  PixelTooltip(p, "selected"));
  }

  const EventPicture& fPic;
  SkyProjection fSky;
  SvgWriter fSvg;
  bool fHasTimes = false;
  // Both times are in nanoseconds and have a meaning only while fHasTimes is true.
  long long fT0 = 0;
  long long fT1 = 0;
};

}  // namespace

SkyProjection::SkyProjection(const EventPicture& picture) {
  // The mean axis azimuth as a direction, so that cameras on both sides of the wrap stay together.
  double sx = 0.0, sy = 0.0;
  // Summing unit vectors avoids the trap of averaging angles: axes at 350 and 10 give a direction
  // of 0, where the plain mean would be 180.
  for (const PictureMirror& m : picture.mirrors) {
    sx += std::cos(m.pointing.fAzimuth * kPi / 180.0);
    sy += std::sin(m.pointing.fAzimuth * kPi / 180.0);
  }
  fReference = (sx != 0.0 || sy != 0.0) ? std::atan2(sy, sx) * kRadToDeg : 0.0;

  double azlo = std::numeric_limits<double>::max(), azhi = std::numeric_limits<double>::lowest();
  double ello = azlo, elhi = azhi;
  for (const PictureMirror& m : picture.mirrors)
    for (unsigned i = 1; i <= CameraGrid::kNPixels; ++i) {
      // Unwrap reads fReference, which therefore has to be set before this loop. Pixel indices run
      // from 1 to kNPixels, and mirrors without data count too, so their outlines also fit the
      // panel.
      const double az = Unwrap(m.azimuth[i]);
      azlo = std::min(azlo, az);
      azhi = std::max(azhi, az);
      ello = std::min(ello, m.elevation[i]);
      elhi = std::max(elhi, m.elevation[i]);
    }
  // A range that no pixel filled is still inverted, and the negated comparisons catch it. A window
  // of 30 by 30 degrees around the reference then stands in.
  if (picture.mirrors.empty() || !(azhi >= azlo) || !(elhi >= ello)) {
    azlo = fReference - 15.0;
    azhi = fReference + 15.0;
    ello = 0.0;
    elhi = 30.0;
  }
  // Room for half a pixel around the outermost centres, and for the mirror labels above.
  azlo -= 1.5;
  azhi += 1.5;
  ello -= 1.5;
  elhi += 3.5;
  fAzMid = (azlo + azhi) / 2.0;
  fElMid = (ello + elhi) / 2.0;
  const double w = L::kSkyRight - L::kSkyLeft, h = L::kSkyBottom - L::kSkyTop;
  // One scale serves both directions, so a degree is equally long across and up; the smaller ratio
  // makes the whole field fit. The fallback window, with its margins, is 33 degrees wide and 35
  // high.
  fScale = std::min(w / (azhi - azlo), h / (elhi - ello));
  if (!std::isfinite(fScale) || fScale <= 0.0) fScale = 1.0;
}

// Gives the same direction within half a turn of the reference: with a reference of 170, -175
// becomes 185 and lands next to 170 instead of far across the picture.
double SkyProjection::Unwrap(double azimuth) const { return fReference + Wrap180(azimuth - fReference); }

SvgPoint SkyProjection::PlaceUnwrapped(double azimuth, double elevation) const {
  const double cx = (L::kSkyLeft + L::kSkyRight) / 2.0;
  const double cy = (L::kSkyTop + L::kSkyBottom) / 2.0;
  // Both offsets are subtracted, as azimuth grows to the left and elevation upwards. The azimuth
  // is taken as it comes, so the caller must have brought it to the reference's side.
  return {cx - (azimuth - fAzMid) * fScale, cy - (elevation - fElMid) * fScale};
}

bool SkyProjection::PixelCentre(const EventPicture& picture, int mirror, int col, int row, SvgPoint& point) const {
  const PictureMirror* m = picture.FindMirror(mirror);
  // The limits are checked on the signed values, before a negative column could turn into a large
  // unsigned one. On false `point` is left untouched.
  if (!m || col < 1 || col > static_cast<int>(CameraGrid::kNColumns) || row < 1 ||
      row > static_cast<int>(CameraGrid::kNRows))
    return false;
  const unsigned i = CameraGrid::LinearIndex(static_cast<unsigned>(col), static_cast<unsigned>(row));
  point = ToPicture(m->azimuth[i], m->elevation[i]);
  return true;
}

std::string RenderEventSvg(const EventPicture& picture) { return Renderer(picture).Render(); }

// Breaks at the last blank that fits: at width 10, \"aaaa bbbb cccc\" gives \"aaaa bbbb\" and
// \"cccc\". An empty step yields no line. `width` counts bytes, so symbols of several bytes use up
// more of it, and it must be at least 1, as the loop ends only by taking characters off `rest`.
std::vector<StepLine> WrapSteps(const std::vector<std::string>& steps, std::size_t width) {
  std::vector<StepLine> lines;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    std::string rest = steps[s];
    bool continued = false;
    while (!rest.empty()) {
      std::size_t take = rest.size();
      std::size_t next = take;
      if (rest.size() > width) {
        const std::size_t blank = rest.rfind(' ', width);
        // The search starts at index width itself, so a line may fill the width exactly with its
        // blank just after it. A word longer than the width is cut, and so is one behind a leading
        // blank, which would otherwise give an empty line.
        take = blank == std::string::npos || blank == 0 ? width : blank;
        next = take < rest.size() && rest[take] == ' ' ? take + 1 : take;
      }
      lines.push_back({rest.substr(0, take), s == 0, continued});
      rest.erase(0, next);
      continued = true;
    }
  }
  return lines;
}

double EventDisplayLayout::Height(const EventPicture& picture) {
  // Needs the same wrapping as DecisiveSteps. Three lines add 3.5 step heights, and none add
  // nothing.
  const std::size_t lines = WrapSteps(picture.decisiveSteps).size();
  return kHeight + (lines == 0 ? 0.0 : kStepHeight * (static_cast<double>(lines) + 0.5));
}

}  // namespace eyet3::display
