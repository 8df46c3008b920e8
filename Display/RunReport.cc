/*
 * Collects the results of classified events and turns them into one HTML page with inline SVG.
 * Each added event leaves a small numeric row and a count in the truth table, while full pictures
 * are kept only until the quota of their reported class is filled, which bounds the memory they
 * take. The sections are computed from this stored state whenever the page is built, so a page can
 * be made between additions and shows what has been added so far. The rate history is set
 * separately and must be in place before the page is built.
 */
#include "Display/RunReport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "Display/ColourScale.h"
#include "Display/EventDisplay.h"
#include "T3/EyeEventClassifier.h"
#include "Display/Histogram.h"
#include "Display/PlotAxes.h"
#include "Display/SvgWriter.h"
#include "EventRecord/TEyeEvent.h"

namespace eyet3::display {

namespace {

constexpr double kRadToDeg = 180.0 / 3.141592653589793;
// Marks a plane quantity the event does not have; the histograms take only finite values, so a row
// needs no extra flag.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Size of the per-class arrays here, which are indexed by RowOf.
constexpr std::size_t kNRows = kT3ReportedClasses.size();

// Index into kT3ReportedClasses of the row under which the library counts a class code.
std::size_t RowOf(int eventClass) { return static_cast<std::size_t>(T3ReportedClassRow(eventClass)); }

std::string H(const std::string& text) { return SvgWriter::Escape(text); }

// Gives an empty string for a zero whole instead of dividing by it; 1 of 8 gives "12.5%".
std::string Percent(uint64_t part, uint64_t whole) {
  return whole ? FormatFixed(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1) + "%" : "";
}

// The class names in these rules are the ones the section methods write into their tags, so a
// rename has to be made in both places.
const char kStyle[] = R"(body{font-family:sans-serif;margin:24px;color:#222;background:#fff;max-width:1260px}
h1{font-size:24px;margin:0 0 6px}h2{font-size:19px;margin:28px 0 8px;border-bottom:1px solid #ccc}
h3{font-size:15px;margin:18px 0 6px}
table{border-collapse:collapse;margin:6px 0 12px;font-size:13px}
th,td{border:1px solid #bbb;padding:3px 8px;text-align:right;white-space:nowrap}th{background:#f0f0f0}
td.name,th.name{text-align:left}tr.total td{font-weight:bold;background:#f7f7f7}
.swatch{display:inline-block;width:10px;height:10px;margin-right:6px;vertical-align:baseline}
.hists{display:flex;flex-wrap:wrap;gap:12px}.hists svg{border:1px solid #ddd}
figure{margin:8px 0 18px}figure svg{max-width:100%;height:auto;border:1px solid #ddd}
figcaption{font-size:13px;color:#444;margin-top:3px}pre{font-size:12px;background:#f7f7f7;padding:8px;display:inline-block}
.note{font-size:13px;color:#555}
.wide{max-width:100%;overflow-x:auto}table.confusion th{white-space:normal;max-width:7em;vertical-align:bottom})";

}  // namespace

RunReport::RunReport(RunReportOptions options) : fOptions(std::move(options)) {}

void RunReport::AddInput(const std::string& text) { fInputs.push_back(text); }

// Compares report rows, not class codes, so codes that share a row are counted together. Each call
// walks all stored events.
uint64_t RunReport::NEventsInRow(int row) const {
  uint64_t n = 0;
  for (const Row& r : fRows)
    if (T3ReportedClassRow(r.classCode) == row) ++n;
  return n;
}

// Depends only on the pictures already kept for the report row, so classes that share a row share
// its quota. A quota of 0 keeps no pictures.
bool RunReport::WantsPicture(int eventClass) const {
  return fShown[RowOf(eventClass)].size() < fOptions.picturesPerClass;
}

// AddPicture and AddEvent both end here, once per event, which keeps the truth table and the
// stored rows over the same events.
void RunReport::Add(Row row, const std::string& truthKind) {
  fConfusion.Count(truthKind, row.classCode);
  fRows.push_back(row);
}

// For a caller that already has the picture. The row is stored in any case; the picture and its
// traces are kept only while the class has room, and are dropped otherwise.
void RunReport::AddPicture(const EventPicture& picture, const EventOrigin& origin, double seconds,
                           TracePicture traces) {
  Row row;
  // The clamp makes the narrowing to 16 bits harmless: a code of 70000 is stored as 999 instead of
  // wrapping.
  row.classCode = static_cast<int16_t>(std::clamp(picture.eventClass, -1, 999));
  // -1 stands for an event without a pixel list, so that it is not mistaken for one that selected
  // 0 pixels; the pixel histogram skips it.
  row.selected = picture.missingInput ? -1 : picture.nSelected;
  row.theta = picture.hasPlane ? static_cast<float>(picture.sdpTheta * kRadToDeg) : kNaN;
  row.phi = picture.hasPlane ? static_cast<float>(picture.sdpPhi * kRadToDeg) : kNaN;
  row.signal = picture.hasPlane ? picture.totalSignal : kNaN;
  row.seconds = static_cast<float>(seconds);
  if (WantsPicture(picture.eventClass))
    fShown[RowOf(picture.eventClass)].push_back({picture, origin, std::move(traces)});
  Add(row, picture.truthKind);
}

// Builds the costly picture and traces only when they will be kept. Otherwise it reads the row's
// numbers straight from the classifier, which must therefore still hold the results of this event.
void RunReport::AddEvent(const TEyeEvent& event, const EyeEventClassifier& classifier, const EventOrigin& origin,
                         double seconds) {
  const int cls = static_cast<int>(classifier.GetEventClass());
  if (WantsPicture(cls)) {
    AddPicture(EventPicture::Make(event, classifier), origin, seconds);
    // AddPicture repeats the same quota test with the same class, so it has just appended this
    // event and back() is its entry.
    fShown[RowOf(cls)].back().traces = TracePicture::Make(event, classifier, fOptions.tracesPerPicture);
    return;
  }
  // The same numbers as the picture would give, without building it.
  Row row;
  row.classCode = static_cast<int16_t>(std::clamp(cls, -1, 999));
  row.selected = classifier.GetT3PixelList() ? classifier.GetNPixels() : -1;
  // The same test as EventPicture::Make uses for hasPlane. The two must stay alike, or events
  // beyond the quota would enter the histograms by a different rule than the pictured ones.
  const bool plane = classifier.GetSDPTheta() != 0.0f || classifier.GetSDPPhi() != 0.0f;
  row.theta = plane ? static_cast<float>(classifier.GetSDPTheta() * kRadToDeg) : kNaN;
  row.phi = plane ? static_cast<float>(classifier.GetSDPPhi() * kRadToDeg) : kNaN;
  row.signal = plane ? classifier.GetTotalSignal() : kNaN;
  row.seconds = static_cast<float>(seconds);
  Add(row, event.GetTruthKind());
}

namespace {

// The library's table as it prints it.
std::string StatisticsText(const T3Statistics& statistics) {
  // open_memstream allocates this buffer and leaves it to the caller to free.
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  if (!f) return {};
  PrintT3Statistics(f, statistics);
  // The buffer and its size are only dependable after a flush or close, so the stream is closed
  // before the text is copied.
  std::fclose(f);
  std::string text(buffer ? buffer : "", size);
  std::free(buffer);
  return text;
}

}  // namespace

// Counts classes and sums times in one pass over the rows. The mean time comes from the times
// given with the events if there are any, else from the library's stopwatch, else it is reported
// as not measured.
std::string RunReport::StatisticsSection() const {
  std::array<uint64_t, kNRows> n{};
  double seconds = 0.0;
  uint64_t timed = 0;
  for (const Row& r : fRows) {
    ++n[RowOf(r.classCode)];
    // A negative time means the event was not timed; it still counts in the class table but not in
    // the mean.
    if (r.seconds >= 0.0f) {
      seconds += r.seconds;
      ++timed;
    }
  }
  const uint64_t total = fRows.size();
  std::string s =
      "<h2 id=\"statistics\">Statistics</h2>\n<table class=\"statistics\">\n"
      "<tr><th class=\"name\">class</th><th>events</th><th>share</th></tr>\n";
  // Classes without events are listed too, so the table has the same lines for every run.
  for (std::size_t r = 0; r < kNRows; ++r)
    s += "<tr><td class=\"name\"><span class=\"swatch\" style=\"background:" +
         ClassColour(kT3ReportedClasses[r].fCode).Hex() + "\"></span>" + kT3ReportedClasses[r].fLabel + "</td><td>" +
         std::to_string(n[r]) + "</td><td>" + Percent(n[r], total) + "</td></tr>\n";
  s += "<tr class=\"total\"><td class=\"name\">Total</td><td>" + std::to_string(total) + "</td><td>" +
       (total ? "100.0%" : "") + "</td></tr>\n</table>\n";
  s += "<p class=\"note\">What each class means, how it is spelt and which rule and limit decide it: "
       "docs/classes.md in the EyeT3 sources; t3 classify --show-settings prints the limits.</p>\n";
  s += "<p id=\"timing\">Mean classification time: ";
  // The library prints its table, and so has mean times, once it has counted an event.
  const T3Statistics& library = fLibraryStatistics;
  const bool libraryTable = library.GetTotal() != 0;
  if (timed) {
    // Seconds become milliseconds: 0.5 s over 1000 timed events prints as 0.5000 ms.
    s += FormatFixed(seconds * 1e3 / static_cast<double>(timed), 4) + " ms per event (wall time around each of " +
         std::to_string(timed) + " classifications)";
  } else if (libraryTable) {
    const double starts = static_cast<double>(library.fNTimed);
    s += FormatFixed(library.fRealSeconds * 1000.0 / starts, 2) + " ms real, " +
         FormatFixed(library.fCpuSeconds * 1000.0 / starts, 2) + " ms CPU per event (the library's stopwatch)";
  } else {
    s += "not measured";
  }
  s += ".</p>\n";
  if (libraryTable)
    s += "<p class=\"note\">The library's own table for the process:</p>\n<pre>" + H(StatisticsText(library)) +
         "</pre>\n";
  return s;
}

// Returns nothing, not even a heading, when there is no truth to compare with. Otherwise it first
// adds up the counts by report row and notes which columns are in use, then writes the table.
std::string RunReport::ConfusionSection() const {
  if (!fConfusion.HasTruth()) return {};
  // Rows: the truth kinds in the order of the tool's table, then the events without truth if any; columns: the
  // library's rows that hold any event.
  std::vector<const TruthConfusion::Kind*> kinds = fConfusion.Rows();
  if (fConfusion.NoTruth().fTotal > 0) kinds.push_back(&fConfusion.NoTruth());
  // Runs parallel to `kinds`: n[k] holds the counts of kinds[k] by report row.
  std::vector<std::array<uint64_t, kNRows>> n(kinds.size());
  std::array<bool, kNRows> used{};
  for (std::size_t k = 0; k < kinds.size(); ++k)
    for (const auto& [code, count] : kinds[k]->fByClass) {
      // Added rather than assigned, because several class codes can fall in one report row.
      n[k][RowOf(code)] += count;
      // Set from all kinds together, so the header and every table line skip the same columns.
      used[RowOf(code)] = true;
    }
  std::string s =
      "<h2 id=\"confusion\">Truth against class</h2>\n"
      "<p class=\"note\">Events of each truth kind in each class, with the fraction of the kind.</p>\n"
      "<div class=\"wide\">\n<table class=\"confusion\">\n<tr><th class=\"name\">truth \\ class</th>";
  for (std::size_t c = 0; c < kNRows; ++c)
    if (used[c]) s += std::string("<th>") + kT3ReportedClasses[c].fLabel + "</th>";
  s += "<th>total</th></tr>\n";
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const uint64_t rowTotal = kinds[k]->fTotal;
    const std::string name = kinds[k]->fName.empty() ? std::string("(no truth)") : H(kinds[k]->fName);
    s += "<tr><td class=\"name\">" + name + "</td>";
    for (std::size_t c = 0; c < kNRows; ++c) {
      if (!used[c]) continue;
      const uint64_t v = n[k][c];
      // The percentage is of the truth kind, along the line: 30 of 120 events prints as "30
      // (25.0%)". A zero stays blank to keep the filled cells easy to see.
      s += v ? "<td>" + std::to_string(v) + " (" + Percent(v, rowTotal) + ")</td>" : std::string("<td></td>");
    }
    s += "<td>" + std::to_string(rowTotal) + "</td></tr>\n";
  }
  // A narrow window scrolls the table rather than the page; the class names wrap in their headers.
  return s + "</table>\n</div>\n";
}

namespace {

using ClassSeries = std::array<HistogramSeries, kNRows>;

// Drops classes without values so that the legend names only those that are drawn. If none is
// left, the histogram shows its "no entries" text.
std::vector<HistogramSeries> NonEmpty(const ClassSeries& all) {
  std::vector<HistogramSeries> out;
  for (const HistogramSeries& s : all)
    if (!s.values.empty()) out.push_back(s);
  return out;
}

/// The axis of the selected pixels per event (`counts`, in input order). A few huge events would squeeze all
/// others into the first bins: the axis ends near the 99th percentile and its last bin holds everything above.
HistogramSpec SelectedPixelsAxis(std::vector<int> counts, int maxSelected) {
  int top = maxSelected;
  if (!counts.empty()) {
    // Position of the 99th percentile in sorted order: 198 for 201 events. nth_element puts the
    // right value there without a full sort, but reorders `counts`, which is why the function
    // takes its own copy.
    const std::size_t k = (counts.size() - 1) * 99 / 100;
    std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(k), counts.end());
    // The axis gets half as much again beyond the percentile, but at least 20 and never more than
    // the true maximum. A percentile of 40 with a maximum of 500 ends the axis at 60.
    top = std::min(maxSelected, std::max(counts[k] + counts[k] / 2, 20));
  }
  // The half-unit offsets centre each bin on a whole number: a top of 60 gives 61 bins of width 1
  // from -0.5 to 60.5.
  HistogramSpec px{"Selected pixels per event", "selected pixels", -0.5, top + 0.5, top + 1, false};
  if (top < maxSelected) {
    const std::size_t beyond =
        static_cast<std::size_t>(std::count_if(counts.begin(), counts.end(), [top](int n) { return n >= top; }));
    px.xLabel += " (the last bin: " + std::to_string(top) + " or more, " + std::to_string(beyond) +
                 (beyond == 1 ? " event" : " events") + " up to " + std::to_string(maxSelected) + ")";
  }
  if (px.bins > 80) {
    // Merges whole numbers of counts to stay within 80 bins. A top of 100 gives a width of 2, 51
    // bins and an upper end of 101.5, so each bin covers the same number of possible counts.
    const int width = (top + 80) / 80;
    px.bins = (top + width) / width;
    px.hi = px.lo + px.bins * width;
  }
  return px;
}

/// The axis of the plane normal's azimuth: the classifier's lie in 0..180 degrees; the axis opens to -180
/// only for values below 0.
HistogramSpec AzimuthAxis(const ClassSeries& phi) {
  bool negativePhi = false;
  for (const HistogramSeries& series : phi)
    for (double v : series.values) negativePhi = negativePhi || v < 0.0;
  // Bins are 5 degrees wide in both cases, 36 over 180 degrees or 72 over 360.
  return {"Shower-detector plane: azimuth of the normal",
          "\xCF\x86 [deg]",
          negativePhi ? -180.0 : 0.0,
          180.0,
          negativePhi ? 72 : 36,
          false};
}

/// The axis of the total signal, in whole decades from the smallest to the largest positive value.
HistogramSpec SignalAxis(double sigLo, double sigHi) {
  // The range 0 to 1 stays when there was no positive signal; sigLo then still holds its start
  // value and must not be used.
  HistogramSpec sg{"Total signal of the selected pixels", "total signal [FADC counts] (log scale)", 0.0, 1.0, 10, true};
  if (sigHi > 0.0) {
    sg.lo = std::floor(std::log10(sigLo));
    // At least one decade, so the bins have a width even when all signals are equal.
    sg.hi = std::max(std::ceil(std::log10(sigHi)), sg.lo + 1.0);
    // Signals from 200 to 1000 first give 2 to 3, and since log10(1000) reaches the end it becomes
    // 4.
    if (std::log10(sigHi) >= sg.hi) sg.hi += 1.0;  // a maximum on a power of ten stays inside
    // Ten bins per decade, up to 60 in total.
    sg.bins = static_cast<int>(std::min(60.0, 10.0 * (sg.hi - sg.lo)));
  }
  return sg;
}

}  // namespace

// Spreads the rows over one series per class and quantity in a single pass, gathering the extremes
// the axes need on the way. The axes are chosen only afterwards, when all values are known.
std::string RunReport::HistogramSection() const {
  ClassSeries pixels, theta, phi, signal;
  int maxSelected = 0;
  std::vector<int> counts;  // the selected pixels of each event, in input order
  double sigLo = std::numeric_limits<double>::max(), sigHi = 0.0;
  for (std::size_t c = 0; c < kNRows; ++c)
    for (auto* series : {&pixels, &theta, &phi, &signal}) {
      (*series)[c].label = kT3ReportedClasses[c].fLabel;
      (*series)[c].colour = ClassColour(kT3ReportedClasses[c].fCode);
    }
  for (const Row& r : fRows) {
    const std::size_t c = RowOf(r.classCode);
    if (r.selected >= 0) {
      pixels[c].values.push_back(r.selected);
      counts.push_back(r.selected);
      maxSelected = std::max(maxSelected, static_cast<int>(r.selected));
    }
    if (std::isfinite(r.theta)) theta[c].values.push_back(r.theta);
    if (std::isfinite(r.phi)) phi[c].values.push_back(r.phi);
    // Only positive signals have a place on the log axis, and a zero would spoil the minimum that
    // SignalAxis takes the logarithm of.
    if (std::isfinite(r.signal) && r.signal > 0.0f) {
      signal[c].values.push_back(r.signal);
      sigLo = std::min(sigLo, static_cast<double>(r.signal));
      sigHi = std::max(sigHi, static_cast<double>(r.signal));
    }
  }
  const HistogramSpec th{"Shower-detector plane: polar angle of the normal", "\xCE\xB8 [deg]", 0.0, 180.0, 36, false};
  std::string s =
      "<h2 id=\"histograms\">Distributions per class</h2>\n"
      "<p class=\"note\">The plane angles and the total signal count only the events for which the "
      "classifier computed a shower-detector plane.</p>\n<div class=\"hists\">\n";
  // `counts` is given away here and is not used again below.
  s += RenderHistogramSvg(SelectedPixelsAxis(std::move(counts), maxSelected), NonEmpty(pixels));
  s += RenderHistogramSvg(th, NonEmpty(theta));
  s += RenderHistogramSvg(AzimuthAxis(phi), NonEmpty(phi));
  s += RenderHistogramSvg(SignalAxis(sigLo, sigHi), NonEmpty(signal));
  return s + "</div>\n";
}

// Follows the order of the reported classes and, within a class, the order in which events were
// added. The pictures are drawn from the stored snapshots each time the page is built.
std::string RunReport::DisplaySection() const {
  std::string s = "<h2 id=\"displays\">Event displays</h2>\n<p class=\"note\">The first " +
                  std::to_string(fOptions.picturesPerClass) +
                  " events of each class, in input order. Azimuth grows to the left as the eye sees the sky; "
                  "selected pixels are coloured by trigger time, pixels removed by the fits are crossed out, "
                  "the red line is the fitted track.</p>\n";
  bool any = false;
  for (std::size_t c = 0; c < kNRows; ++c) {
    const auto& shown = fShown[c];
    if (shown.empty()) continue;
    any = true;
    // Gives the number of pictures kept against all events of the class, for instance "5 of 120
    // events".
    s += "<h3 id=\"class-" + std::to_string(kT3ReportedClasses[c].fCode) + "\">" + kT3ReportedClasses[c].fLabel + ": " +
         std::to_string(shown.size()) + " of " + std::to_string(NEventsInRow(static_cast<int>(c))) + " events</h3>\n";
    for (const Shown& e : shown) {
      s += "<figure class=\"event-display\">\n" + RenderEventSvg(e.picture);
      if (!e.traces.pixels.empty()) s += "<div class=\"traces\">\n" + RenderTracesSvg(e.traces) + "</div>\n";
      s += "<figcaption>event " + std::to_string(e.picture.eventNo) + ", " + H(e.picture.className);
      // An event without a source file gets a caption without the index, which has a meaning only
      // inside a file.
      if (!e.origin.file.empty()) s += ", " + H(e.origin.file) + " index " + std::to_string(e.origin.index);
      s += "</figcaption>\n</figure>\n";
    }
  }
  if (!any) s += "<p>No events.</p>\n";
  return s;
}

// A further call replaces the earlier history as a whole.
void RunReport::SetRateHistory(double binSeconds, std::vector<RateLine> lines, std::string text) {
  // A flag of its own, so that a history still without lines gets its section, with the plot's "no
  // events yet", while a report that was never given one has no such section.
  fHasRates = true;
  fRateBinSeconds = binSeconds;
  fRateLines = std::move(lines);
  fRateText = std::move(text);
}

std::string RunReport::RateSection() const {
  if (!fHasRates) return {};
  std::string s = "<h2 id=\"rates\">Rates</h2>\n";
  if (!fRateText.empty()) s += "<p class=\"note\">" + H(fRateText) + "</p>\n";
  return s + "<figure class=\"rates\">\n" + RenderRatePlotSvg(fRateBinSeconds, fRateLines) + "</figure>\n";
}

// Joins the sections in page order; those for rates and truth may be empty strings and then leave
// no trace.
std::string RunReport::Html() const {
  std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // With a positive interval the browser loads the page again by itself, which suits a report that
  // is rewritten during a run.
  if (fOptions.reloadSeconds > 0)
    s += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(fOptions.reloadSeconds) + "\">\n";
  s += "<title>" + H(fOptions.title) + "</title>\n<style>\n" + kStyle + "\n</style>\n</head>\n<body>\n";
  s += "<h1>" + H(fOptions.title) + "</h1>\n<p>" + std::to_string(fRows.size()) + " events classified.</p>\n";
  s += "<h2 id=\"inputs\">Inputs</h2>\n<ul class=\"inputs\">\n";
  for (const std::string& in : fInputs) s += "<li>" + H(in) + "</li>\n";
  if (fInputs.empty()) s += "<li>(not given)</li>\n";
  s += "</ul>\n";
  s += RateSection();
  s += StatisticsSection();
  s += ConfusionSection();
  s += HistogramSection();
  s += DisplaySection();
  return s + "</body>\n</html>\n";
}

// Builds the page before opening the file, since opening for writing empties an existing one. On
// failure it returns false with the reason in `error`; on success `error` is left untouched.
bool RunReport::WriteFile(const std::string& path, std::string& error) const {
  const std::string page = Html();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  // The flush is part of the test because buffered output may fail only when it reaches the disk.
  const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size() && std::fflush(out) == 0;
  // Saved at once, because fclose may change errno before the message is made.
  const int why = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    // Takes the saved reason if writing failed, and the current errno if only the close did.
    error = "cannot write " + path + ": " + std::strerror(written ? errno : why);
    return false;
  }
  return true;
}

}  // namespace eyet3::display
