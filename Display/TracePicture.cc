/*
 * Draws the FADC traces of an event's selected pixels as an SVG of stacked panels, each with the
 * whole trace and, when it was analysed, a magnified view of its pulse window. TracePicture::Make
 * copies what is needed out of the event and the classifier, so RenderTracesSvg works from the
 * picture alone. MakePixel recomputes pedestal, threshold and window and takes the pulse from the
 * classifier's record. TraceScale maps bins and ADC counts to pixels for both views, and StackSvg
 * sets two finished documents one above the other.
 */
#include "Display/TracePicture.h"

#include <algorithm>
#include <cmath>

#include "T3/EyeEventClassifier.h"
#include "Display/PlotAxes.h"
#include "T3/T3PixelList.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::display {

using L = TraceLayout;
using C = TraceColours;

namespace {

const char kDot[] = " \xC2\xB7 ";
const char kPlusMinus[] = " \xC2\xB1 ";
const char kDash[] = "\xE2\x80\x93";

// Nanoseconds of a mirror's time stamp as the classifier takes them: -1 without a stamp.
int MirrorNano(const TEyeEvent& event, int mirror) {
  if (mirror < 1 || mirror > static_cast<int>(Kestrel::CameraGrid::kMaxMirrors)) return -1;
  const TTimeStamp* stamp = event.GetEventHeader()->GetRawMirrorTimeStamp(static_cast<unsigned>(mirror));
  return stamp ? stamp->GetNanoSec() : -1;
}

// The trace the classifier pairs with a record: the event pixel at the record's list index. An event that
// skipped the pulse finding left the index unset; its pixel is then matched as the classifier would have,
// by mirror, column and row, the last match kept.
const TFADCData* FindTrace(const TEyeEvent& event, const T3PixelSel& record) {
  const TEyePixelList* list = event.GetPixelList();
  const TEyeFADCData* fadc = event.GetFADCData();
  if (!list || !fadc) return nullptr;
  int index = record.GetfPixel();
  if (index < 0)
    for (unsigned j = 0; j < list->GetNumPixels(); ++j) {
      const Kestrel::_FdPixelNumber* p = list->GetPixel(j);
      const Kestrel::_PixelNumber* camera = p ? Kestrel::Fd::GetPixelNumber(p) : nullptr;
      if (camera && static_cast<int>(Kestrel::Fd::GetEyeMirrorNo(p)) == record.GetMirror() &&
          static_cast<int>(Kestrel::Fd::GetColumnNo(camera)) == record.GetCol() &&
          static_cast<int>(Kestrel::Fd::GetRowNo(camera)) == record.GetRow())
        index = static_cast<int>(j);
    }
  if (index < 0) return nullptr;
  const Kestrel::_FdPixelNumber* p = list->GetPixel(static_cast<unsigned>(index));
  return p ? fadc->GetFADCData(p) : nullptr;
}

// Fills the pixel in stages and returns at the first that fails: without a trace the samples stay
// empty, and a trace not analysed keeps its samples but gets no pedestal, window or pulse. Heading
// reports the stages in the same order.
TracePixel MakePixel(const TEyeEvent& event, const T3PixelSel& record, bool removed, bool pulsesFound) {
  TracePixel px;
  px.mirror = record.GetMirror();
  px.col = record.GetCol();
  px.row = record.GetRow();
  px.removed = removed;
  const TFADCData* fadc = FindTrace(event, record);
  if (!fadc) return px;
  px.resolution = fadc->GetTraceResolution();
  const unsigned width = TFADCData::GetBinWidth(px.resolution);
  // Bins of this trace per bin of the 100NS width: 1 at that width, 2 at half of it. A width of 0
  // gives factor 0, which keeps the trace from being analysed.
  px.factor = width > 0 ? static_cast<int>(kFADC_BINWIDTH_100NS / width) : 0;
  const unsigned n = fadc->GetNFADCBins();
  const TFADCWord* words = fadc->GetFADCTrace();
  px.samples.resize(n);
  for (unsigned i = 0; i < n; ++i) px.samples[i] = static_cast<uint16_t>(words[i].GetData());

  // The pulse finding passes over a trace too short for its pedestal or its resolution.
  px.analysed = pulsesFound && px.factor > 0 && n >= static_cast<unsigned>(100 * px.factor) &&
                n >= TFADCData::GetNFADCBins(px.resolution);
  // From here the samples cover at least 100 * factor bins, which the pedestal loop reads without
  // a check of its own.
  if (!px.analysed) return px;

  px.pedestalBins = 100 * px.factor;
  double sum = 0.0, sum2 = 0.0;
  for (int i = 0; i < px.pedestalBins; ++i) {
    const double v = px.samples[static_cast<std::size_t>(i)];
    sum += v;
    sum2 += v * v;
  }
  const double N = px.factor * 100.0;
  px.pedestal = sum / N;
  // Mean of the squares less the square of the mean: with half the bins at 10 and half at 12 the
  // pedestal is 11, the variance 122 - 121 = 1, and the threshold 11 + 2.5 = 13.5.
  px.pedestalSigma = std::sqrt(sum2 / N - px.pedestal * px.pedestal);
  px.threshold = px.pedestal + 2.5 * px.pedestalSigma;

  // The record's times are nanoseconds now; the trigger bin comes back exactly, (bin - 100) * 1000 + nano.
  const long long nano = MirrorNano(event, px.mirror);
  px.triggerBin = static_cast<int>((record.GetT1() - nano) / 1000 + 100);
  // The window opens 20 * factor bins before the trigger and ends 50 * factor bins later, both
  // ends included: trigger bin 60 gives 580 to 630 at factor 1 and 1160 to 1260 at factor 2. A
  // trigger far past the trace's end leaves windowEnd below windowStart, which DrawPlot and
  // TraceScale allow for.
  px.windowStart = std::max(0, (10 * px.triggerBin - 20) * px.factor);
  px.windowEnd = static_cast<int>(
      std::min<long long>(static_cast<long long>(n) - 1, static_cast<long long>(px.windowStart) + 50 * px.factor));

  // A pulse is absent when the time is -1 and the integral 0 together; a time of -1 with another
  // integral still counts as one.
  px.hasPulse = record.GetTPulse() != -1 || record.GetIntegral() != 0.0f;
  if (px.hasPulse) {
    px.pulseNs = record.GetTPulse();
    // Undoes the same time formula for a finer bin: 42000 ns before the stamp is micro = 58, so
    // bin 580 at factor 1. Rounding keeps a value such as 579.9999 from falling one bin short.
    const double micro = static_cast<double>(px.pulseNs - nano) / 1000.0 + 100.0;
    px.pulseBin = static_cast<int>(std::lround(micro * 10.0 * px.factor));
    px.peak = record.GetPeakValue();
    px.integral = record.GetIntegral();
    px.signOvSigm = record.GetSignOvSigm();
  }
  return px;
}

std::string Fixed(double v, int decimals) { return FormatFixed(v, decimals); }

std::string Heading(const TracePixel& px) {
  std::string s =
      "mirror " + std::to_string(px.mirror) + ", column " + std::to_string(px.col) + ", row " + std::to_string(px.row);
  if (px.removed) s += " (removed by the fits)";
  if (px.samples.empty()) return s + std::string(kDot) + "no trace";
  s += kDot + std::to_string(px.samples.size()) + " bins of " + std::to_string(TFADCData::GetBinWidth(px.resolution)) +
       " ns";
  if (!px.analysed) return s + std::string(kDot) + "not analysed";
  s += std::string(kDot) + "pedestal (bins 0" + kDash + std::to_string(px.pedestalBins - 1) + ") " +
       Fixed(px.pedestal, 1) + kPlusMinus + Fixed(px.pedestalSigma, 1);
  s += std::string(kDot) + "window bins " + std::to_string(px.windowStart) + kDash + std::to_string(px.windowEnd);
  if (!px.hasPulse) return s + std::string(kDot) + "no pulse above " + Fixed(px.threshold, 1);
  s += std::string(kDot) + "pulse at bin " + std::to_string(px.pulseBin) + " (" +
       Fixed(static_cast<double>(px.pulseNs), 0) + " ns): peak " + Fixed(px.peak, 1) + ", integral " +
       Fixed(px.integral, 1) + ", S/N " + Fixed(px.signOvSigm, 1);
  return s;
}

void Swatch(SvgWriter& svg, double x, const char* colour, const std::string& label, bool line = false) {
  if (line)
    svg.Line(x, 22, x + 14, 22, {{"stroke", colour}, {"stroke-width", "2"}});
  else
    svg.Rect(x, 16, 14, 12, {{"fill", colour}});
  svg.Text(x + 18, 26, label, {{"font-size", "12"}});
}

// One plot of a panel: the marks, the trace and the bin axis, each cut to the bins the plot shows.
void DrawPlot(SvgWriter& svg, const TracePixel& px, const TraceScale& scale, double plotTop, double plotBottom) {
  svg.Rect(scale.Left(), plotTop, scale.Right() - scale.Left(), plotBottom - plotTop,
           {{"fill", "#ffffff"}, {"stroke", "#999999"}});
  const double first = scale.First(), last = scale.Last();
  // A band over bins a .. b - 1, cut to the plot.
  const auto band = [&](double a, double b, SvgAttrs attrs) {
    // The SVG does not clip, so a band reaching outside its plot would be painted over the
    // neighbouring one. In a zoom that begins at bin 570, the pedestal band 0 to 100 ends up with
    // b below a and is dropped.
    a = std::max(a, first);
    b = std::min(b, last);
    if (b <= a) return;
    const double x0 = scale.At(a, 0).x, x1 = scale.At(b, 0).x;
    svg.Rect(x0, plotTop, x1 - x0, plotBottom - plotTop, attrs);
  };
  const auto shown = [&](double bin) { return bin >= first && bin <= last; };

  // Later SVG elements cover earlier ones, hence the order: bands and integral first, then the
  // pedestal lines, the trace, and the pulse marks on top.
  if (px.analysed) {
    band(0, px.pedestalBins, {{"fill", C::kPedestalWindow}});
    band(px.windowStart, px.windowEnd + 1, {{"fill", C::kPulseWindow}});
    // What the integral sums: each three-bin mean of the window less the pedestal.
    if (px.hasPulse && px.windowEnd > px.windowStart + 1) {
      // The outline starts and ends on the pedestal so that the polygon closes along it. For a
      // window of 580 to 630, t runs from 581 to 629, so t - 1 and t + 1 stay inside the window
      // and the samples.
      std::vector<SvgPoint> area;
      area.push_back(scale.At(px.windowStart + 1.5, px.pedestal));
      for (int t = px.windowStart + 1; t < px.windowEnd; ++t) {
        const auto at = [&](int k) { return static_cast<unsigned>(px.samples[static_cast<std::size_t>(k)]); };
        const float mean = static_cast<float>((at(t - 1) + at(t) + at(t + 1)) / 3.0);
        area.push_back(scale.At(t + 0.5, mean));
      }
      area.push_back(scale.At(px.windowEnd - 0.5, px.pedestal));
      svg.Polygon(area, {{"fill", C::kIntegral}});
    }
    const double yp = scale.At(0, px.pedestal).y, yc = scale.At(0, px.threshold).y;
    // A threshold that is not finite would be written as y = 0, a line along the top edge of the
    // picture.
    if (std::isfinite(yc))
      svg.Line(scale.Left(), yc, scale.Right(), yc, {{"stroke", C::kPedestalLine}, {"stroke-dasharray", "5 4"}});
    svg.Line(scale.Left(), yp, scale.Right(), yp, {{"stroke", C::kPedestalLine}, {"stroke-width", "1.5"}});
  }

  std::vector<SvgPoint> line;
  for (std::size_t i = 0; i < px.samples.size(); ++i)
    if (shown(static_cast<double>(i) + 0.5)) line.push_back(scale.At(static_cast<double>(i) + 0.5, px.samples[i]));
  svg.Polyline(line, {{"fill", "none"}, {"stroke", C::kTrace}, {"stroke-width", "1"}});

  if (px.analysed && px.hasPulse) {
    band(px.pulseBin - 1, px.pulseBin + 2, {{"fill", C::kPulse}, {"fill-opacity", "0.3"}});
    // The circle does not go through band, so it needs its own check against the plot's range.
    if (shown(px.pulseBin + 0.5)) {
      const SvgPoint peak = scale.At(px.pulseBin + 0.5, px.peak);
      svg.Circle(peak.x, peak.y, 4, {{"fill", C::kPulse}, {"stroke", "#ffffff"}, {"stroke-width", "1"}});
    }
  }

  const double xStep = NiceStep(last - first, scale.Right() - scale.Left() > 500 ? 10 : 7);
  for (double v : TickValues(first, last, xStep)) {
    const double x = scale.At(v, 0).x;
    svg.Line(x, plotBottom, x, plotBottom + 4, {{"stroke", "#666666"}});
    svg.Text(x, plotBottom + 15, TickLabel(v, xStep), {{"font-size", "10"}, {"text-anchor", "middle"}});
  }
  svg.Text(scale.Left() - 12, plotBottom + 15, "bin", {{"font-size", "10"}, {"text-anchor", "end"}});
}

// Both scales take their ADC range from the full trace, so a sample has the same height in either
// plot and one ADC axis at the left serves both.
void DrawPanel(SvgWriter& svg, const TracePicture& picture, std::size_t index) {
  const TracePixel& px = picture.pixels[index];
  const double top = L::kTitleHeight + static_cast<double>(index) * L::kPanelHeight;
  const double plotTop = top + L::kPlotTop, plotBottom = top + L::kPlotBottom;
  svg.Text(L::kTraceLeft, top + 16, Heading(px), {{"font-size", "12"}});
  const TraceScale whole(picture, index, false);
  DrawPlot(svg, px, whole, plotTop, plotBottom);
  if (px.analysed) DrawPlot(svg, px, TraceScale(picture, index, true), plotTop, plotBottom);

  const double yStep = NiceStep(whole.High() - whole.Low(), 3);
  for (double v : TickValues(whole.Low(), whole.High(), yStep)) {
    const double y = whole.At(0, v).y;
    svg.Line(L::kTraceLeft - 4, y, L::kTraceLeft, y, {{"stroke", "#666666"}});
    svg.Text(L::kTraceLeft - 6, y + 3.5, TickLabel(v, yStep), {{"font-size", "10"}, {"text-anchor", "end"}});
  }
  svg.Text(L::kTraceLeft - 6, plotTop - 4, "ADC", {{"font-size", "10"}, {"text-anchor", "end"}});
}

}  // namespace

// An empty picture still gets the height of one panel, where RenderTracesSvg writes its message.
double TraceLayout::Height(const TracePicture& picture) {
  return kTitleHeight + static_cast<double>(std::max<std::size_t>(picture.pixels.size(), 1)) * kPanelHeight + 8.0;
}

TraceScale::TraceScale(const TracePicture& picture, std::size_t index, bool zoom) {
  fTop = L::kTitleHeight + static_cast<double>(index) * L::kPanelHeight;
  const TracePixel& px = picture.pixels[index];
  const double bins = static_cast<double>(px.samples.size());
  fLeft = zoom ? L::kZoomLeft : L::kTraceLeft;
  // An unanalysed trace has no window to magnify: its whole trace takes the panel's width.
  fRight = zoom || !px.analysed ? L::kZoomRight : L::kTraceRight;
  fLast = std::max(1.0, bins);
  if (zoom) {
    // Shows the window plus 10 * factor bins on either side, cut to the trace: a window of 580 to
    // 630 at factor 1 in 1000 bins gives 570 to 641.
    const double margin = 10.0 * px.factor;
    fFirst = std::max(0.0, px.windowStart - margin);
    fLast = std::min(bins, px.windowEnd + 1 + margin);
    // A window past the end of the trace would leave an empty or reversed range; one bin of width
    // keeps At from dividing by zero.
    if (!(fLast > fFirst)) fLast = fFirst + 1.0;
  }
  if (px.samples.empty()) return;
  const auto [lo, hi] = std::minmax_element(px.samples.begin(), px.samples.end());
  double low = *lo, high = *hi;
  // Widens the range so that the pedestal, threshold and peak marks fit. Because high stands first
  // in the list, a NaN threshold loses the comparison and is ignored.
  if (px.analysed) {
    low = std::min(low, px.pedestal);
    high = std::max({high, px.threshold, px.hasPulse ? px.peak : high});
  }
  // A flat trace has no height of its own and would make At divide by zero, so it is given one
  // count.
  if (!(high > low)) high = low + 1.0;
  const double pad = 0.06 * (high - low);
  fLow = low - pad;
  fHigh = high + pad;
}

// y falls as adc grows, since SVG counts downwards. In a zoom from 570 to 641, bin 605.5 gives
// 35.5 / 71 = 0.5, the middle of the plot. Values outside the range are not clipped here; DrawPlot
// does that.
SvgPoint TraceScale::At(double bin, double adc) const {
  const double x = fLeft + (bin - fFirst) / (fLast - fFirst) * (fRight - fLeft);
  const double y = fTop + L::kPlotBottom - (adc - fLow) / (fHigh - fLow) * (L::kPlotBottom - L::kPlotTop);
  return {x, y};
}

// The classifier must still hold the result of this same event, because the records' list indices
// are looked up in the event's pixel list. Rejected pixels follow the kept ones, so they get a
// panel just when maxPixels leaves room.
TracePicture TracePicture::Make(const TEyeEvent& event, const EyeEventClassifier& classifier, std::size_t maxPixels) {
  TracePicture p;
  p.eventNo = event.GetEventHeader()->GetEventNo();
  const TEyeEventHeader::EEventClass cls = classifier.GetEventClass();
  p.className = TEyeEventHeader::GetVerboseEventClass(static_cast<int>(cls));
  const T3PixelList* list = classifier.GetT3PixelList();
  // As the classifier's driver: an empty event, a muon and a missing input never reach the pulse finding.
  p.pulsesFound = list && cls != TEyeEventHeader::kEmpty && cls != TEyeEventHeader::kIsMuon;
  const auto add = [&](const T3PixelSel& record, bool removed) {
    // Counts pixels beyond maxPixels too, so that the title can say, for example, 4 of 17 pixels.
    ++p.nPixels;
    if (p.pixels.size() < maxPixels) p.pixels.push_back(MakePixel(event, record, removed, p.pulsesFound));
  };
  if (list)
    for (int i = 0; i < list->GetT3Pixels(); ++i)
      if (const T3PixelSel* record = list->GetPixel(static_cast<unsigned>(i))) add(*record, false);
  for (const T3PixelSel& record : classifier.GetRejectedPixels()) add(record, true);
  return p;
}

std::string RenderTracesSvg(const TracePicture& picture) {
  SvgWriter svg(L::kWidth, L::Height(picture));
  svg.Rect(0, 0, L::kWidth, L::Height(picture), {{"fill", "#fafafa"}});
  std::string title = "FADC traces of event " + std::to_string(picture.eventNo) + ": " +
                      std::to_string(picture.pixels.size()) + " of " + std::to_string(picture.nPixels) + " pixels";
  if (!picture.pulsesFound) title += " (no pulse finding for " + picture.className + ")";
  svg.Text(20, 26, title, {{"font-size", "14"}, {"font-weight", "bold"}});
  double x = 560;
  Swatch(svg, x, C::kPedestalWindow, "pedestal bins");
  // The assignment inside the argument moves x on, so the entries start at 560, 670, 810, 890 and
  // 970; a longer label needs a wider step after it.
  Swatch(svg, x += 110, C::kPedestalLine, "pedestal, threshold", true);
  Swatch(svg, x += 140, C::kPulseWindow, "window");
  Swatch(svg, x += 80, C::kIntegral, "integral");
  Swatch(svg, x += 80, C::kPulse, "pulse, peak");
  if (picture.pixels.empty())
    svg.Text(L::kTraceLeft, L::kTitleHeight + 40, "No selected pixels.", {{"font-size", "13"}});
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) DrawPanel(svg, picture, i);
  return svg.Finish();
}

std::string StackSvg(const std::string& top, double topHeight, const std::string& bottom, double bottomHeight,
                     double width) {
  const double height = topHeight + bottomHeight;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + SvgWriter::Number(width) +
                  "\" height=\"" + SvgWriter::Number(height) + "\" viewBox=\"0 0 " + SvgWriter::Number(width) + " " +
                  SvgWriter::Number(height) + "\">\n";
  const auto place = [&s](const std::string& doc, double y) {
    // A nested document keeps its own size and coordinates; only where it sits is added.
    if (doc.rfind("<svg", 0) != 0) return;
    // Position 4 is just after the tag name, so x and y become the first attributes of the
    // document's own start tag. That tag must not carry x or y already, as XML forbids a repeated
    // attribute; SvgWriter writes neither there.
    s += "<svg x=\"0\" y=\"" + SvgWriter::Number(y) + "\"" + doc.substr(4);
  };
  place(top, 0.0);
  place(bottom, topHeight);
  return s + "</svg>\n";
}

}  // namespace eyet3::display
