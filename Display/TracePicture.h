#pragma once
/// @file TracePicture.h
/// @brief The FADC traces of an event's selected pixels, with what the pulse finding took from each.

#include <cstdint>
#include <string>
#include <vector>

#include "Display/SvgWriter.h"

class EyeEventClassifier;
class TEyeEvent;

namespace eyet3::display {

/// The trace of one selected pixel and the marks of its pulse finding, all in bins of the trace.
///
/// The classifier keeps its pulse time in nanoseconds once it has converted the times; the bin here is
/// that time turned back (exact: a bin is at least 25 ns, the conversion loses less than 1 ns). The
/// pedestal, its spread and the window follow the classifier's rules from the record's trigger bin.
struct TracePixel {
  int mirror = 0;
  int col = 0;
  int row = 0;
  /// Removed from the list by the track or time fits.
  bool removed = false;
  /// The trace's resolution code and bins per 100 ns (1, 2 or 4; 0 for an unknown code).
  unsigned resolution = 0;
  int factor = 0;
  /// The 12-bit values of the trace words; empty when the pixel has no trace.
  std::vector<uint16_t> samples;
  /// The pulse finding looked at this trace (found, long enough, and the event went through it).
  bool analysed = false;
  /// Pedestal: the mean and standard deviation of bins 0 .. pedestalBins - 1, ADC counts.
  int pedestalBins = 0;
  double pedestal = 0.0;
  double pedestalSigma = 0.0;
  /// The detection threshold, pedestal + 2.5 standard deviations.
  double threshold = 0.0;
  /// The trigger bin (100 ns) the window starts from.
  int triggerBin = 0;
  /// The search window: words windowStart .. windowEnd are read, the three-bin means are centred on
  /// windowStart + 1 .. windowEnd - 1.
  int windowStart = 0;
  int windowEnd = 0;
  /// The found pulse: the centre bin of the largest three-bin mean, that mean (pedestal included), the
  /// window's integral above the pedestal and the signal-to-noise ratio, as the classifier's record holds them.
  bool hasPulse = false;
  int pulseBin = -1;
  long long pulseNs = -1;
  double peak = 0.0;
  float integral = 0.0f;
  float signOvSigm = 0.0f;
};

/// The traces of one classified event.
struct TracePicture {
  unsigned eventNo = 0;
  std::string className;
  /// The classifier found pulses for this event (an empty event, a muon or a missing input skip that).
  bool pulsesFound = false;
  /// Pixels drawn (the list's pixels in list order, then those the fits removed), at most the maximum asked.
  std::vector<TracePixel> pixels;
  /// Pixels the event has in all (selected and removed).
  int nPixels = 0;

  /// The traces of an event right after `classifier.DoClassification(&event)`, at most `maxPixels` of them.
  static TracePicture Make(const TEyeEvent& event, const EyeEventClassifier& classifier, std::size_t maxPixels);
};

/// Layout of the trace view: one panel per pixel, stacked, kWidth wide. A panel holds the whole trace on the
/// left and, for an analysed trace, the search window with a margin of ten trigger bins on each side, magnified,
/// on the right; both share the ADC scale.
struct TraceLayout {
  static constexpr double kWidth = 1200.0;
  static constexpr double kTitleHeight = 34.0;
  static constexpr double kPanelHeight = 150.0;
  /// The plots across: the whole trace, and the magnified window.
  static constexpr double kTraceLeft = 70.0, kTraceRight = 690.0;
  static constexpr double kZoomLeft = 750.0, kZoomRight = 1180.0;
  /// The plots down, from the panel's top (the heading is above them, the bin labels below).
  static constexpr double kPlotTop = 24.0, kPlotBottom = 128.0;

  /// Height of the view of a picture.
  static double Height(const TracePicture& picture);
};

/// Where one plot of a panel puts a trace bin and an ADC value.
class TraceScale {
 public:
  /// The scale of the whole trace (zoom false) or of the magnified window (zoom true) of pixel `index`.
  TraceScale(const TracePicture& picture, std::size_t index, bool zoom);
  /// Picture point of the left edge of bin `bin` (bin + 0.5 is its centre) at ADC value `adc`.
  SvgPoint At(double bin, double adc) const;
  /// The bins shown, first .. last - 1, and the ADC range shown.
  double First() const { return fFirst; }
  double Last() const { return fLast; }
  double Low() const { return fLow; }
  double High() const { return fHigh; }
  /// The plot's rectangle across.
  double Left() const { return fLeft; }
  double Right() const { return fRight; }

 private:
  double fTop = 0.0;
  double fLeft = 0.0;
  double fRight = 1.0;
  double fFirst = 0.0;
  double fLast = 1.0;
  double fLow = 0.0;
  double fHigh = 1.0;
};

/// Colours of the marks, for the legend and the tests.
struct TraceColours {
  static constexpr const char* kPedestalWindow = "#d6e6f5";
  static constexpr const char* kPulseWindow = "#fde9a9";
  static constexpr const char* kIntegral = "#f5a04a";
  static constexpr const char* kPulse = "#d62728";
  static constexpr const char* kPedestalLine = "#1f5fa8";
  static constexpr const char* kTrace = "#222222";
};

/// The SVG document of the trace view (TraceLayout::kWidth by TraceLayout::Height).
///
/// Each panel draws a pixel's trace, whole and around its window; the pedestal bins shaded blue with the pedestal level
/// as a blue line across the trace and the threshold dashed; the search window shaded yellow; the area between the
/// three-bin means and the pedestal inside the window (what the integral sums) in orange; the found pulse's
/// three bins as a red band with a dot at the peak. The heading gives the numbers.
std::string RenderTracesSvg(const TracePicture& picture);

/// Two documents one above the other as one SVG (each keeps its own size), for the display with its traces.
std::string StackSvg(const std::string& top, double topHeight, const std::string& bottom, double bottomHeight,
                     double width);

}  // namespace eyet3::display
