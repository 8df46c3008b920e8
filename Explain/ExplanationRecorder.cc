/*
 * Turns the stored reports of one event into decisions, each with a sentence, an outcome and the
 * numbers behind them. Nothing is worded until Get() is called: it replays the reports in their
 * stored order through a fresh DecisionWriter, with one Write() overload for each kind of report,
 * and keeps the result. The writer carries the current class and the last count of remaining
 * pixels from one report to the next, so the order of the reports shapes the story. EventStarted()
 * drops the reports and marks the kept result as out of date.
 */
#include "Explain/ExplanationRecorder.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>

namespace eyet3::explain {

using t3::ClassificationLimits;
using t3::ClassRule;
using t3::FitLine;
using t3::FitOutcome;
using t3::ShowerStep;

namespace {

std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Int(long long value) { return std::to_string(value); }

// A value of a line or a chi-square in plain digits: six significant ones, and every digit of the whole
// part when it is larger (a time of 884607168 ns, not 8.84607e+08).
std::string Readable(double value) {
  // The negated comparison sends NaN to Num() as well. The upper bound keeps the "%.0f" text, at
  // most a sign and 16 digits, well inside the buffer, and leaves infinities to Num().
  if (!(std::fabs(value) >= 1e6) || std::fabs(value) >= 1e15) return Num(value);
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

const char* LineName(FitLine line) { return line == FitLine::kTrack ? "track" : "time"; }

const char* StepName(ShowerStep step) {
  switch (step) {
    case ShowerStep::kTrackFit: return "the track fit";
    case ShowerStep::kTrackRejection: return "the track rejection";
    case ShowerStep::kTimeFit: return "the time fit";
    case ShowerStep::kTimeRejection: return "the time rejection";
    case ShowerStep::kClassifyAgain: return "the classification of the reduced list";
    case ShowerStep::kSecondTrackFit: return "the second track fit";
  }
  // Reached only by a value outside the cases above; the wording still fits after the "after "
  // that the shower step puts before it.
  return "a step";
}

// Puts an event's reports into words, in the order the classifier told them.
class DecisionWriter {
 public:
  // Not const, so that Get() can move the finished explanation out of the writer.
  Explanation& Result() { return fExplanation; }

  void Write(const t3::InputsReport& report);
  void Write(const t3::MirrorReport& report);
  void Write(const t3::EmptyReport& report);
  void Write(const t3::MuonReport& report);
  void Write(const t3::TimesReport& report);
  void Write(const t3::ClassStepReport& report);
  void Write(const t3::FitReport& report);
  void Write(const t3::RemovedPixelReport& report);
  void Write(const t3::ShowerStepReport& report);
  void Write(const t3::PlaneReport& report);
  void Write(const t3::FinalReport& report);

 private:
  /// Appends a decision; `eventClass` >= 0 is the class after it (it sets the class when that differs from
  /// the current one, or when `sets`).
  Decision& Add(std::string rule, std::string text, std::string outcome, int eventClass = -1, bool sets = false);

  Explanation fExplanation;
  // The class after the decisions written so far. Add() compares each new class with it to tell
  // whether a decision changed anything.
  int fClass = TEyeEventHeader::kUnClassified;
  // It is -1 while no removal has been reported since the last shower step that was written.
  int fLastRemaining = -1;  // pixels left after the last removal of a rejection loop
  int fTriggered = 0;
};

}  // namespace

// The reference returned points into the decisions vector and holds only until the next decision
// is appended, so callers fill in values and limits at once.
Decision& DecisionWriter::Add(std::string rule, std::string text, std::string outcome, int eventClass, bool sets) {
  Decision decision;
  decision.rule = std::move(rule);
  decision.text = std::move(text);
  decision.outcome = std::move(outcome);
  // A negative class leaves the current one as it is, and `sets` then has no effect. Otherwise
  // repeating the current class counts as setting it only with `sets`: noise after noise is no
  // change, but a test that reaches the same verdict anew can still claim it.
  if (eventClass >= 0) {
    decision.setsClass = sets || eventClass != fClass;
    fClass = eventClass;
  }
  decision.eventClass = fClass;
  fExplanation.decisions.push_back(std::move(decision));
  return fExplanation.decisions.back();
}

void DecisionWriter::Write(const t3::InputsReport& report) {
  const bool complete = report.pixelList && report.fadcData && report.triggerData;
  fExplanation.hasEventNo = report.event;
  fExplanation.eventNo = report.eventNo;
  std::string text;
  if (!report.event) {
    text = "inputs: no event, nothing to classify: " + ClassWords(TEyeEventHeader::kEmpty);
  } else if (complete) {
    text = "inputs: pixel list, FADC data and trigger data present";
  } else {
    // Only the first missing input is named, in the order pixel list, FADC data, trigger data. The
    // ones after it are told in parentheses below; missing trigger data needs no such note, being
    // the last.
    const char* missing = !report.pixelList ? "no pixel list" : !report.fadcData ? "no FADC data" : "no trigger data";
    text =
        std::string("inputs: ") + missing + ", the classification cannot run: " + ClassWords(TEyeEventHeader::kEmpty);
    // The inputs after the missing one are not needed; say what the event holds of them.
    if (!report.pixelList)
      text += std::string(" (FADC data ") + (report.fadcData ? "present" : "missing") + ", trigger data " +
              (report.triggerData ? "present" : "missing") + ")";
    else if (!report.fadcData)
      text += std::string(" (trigger data ") + (report.triggerData ? "present" : "missing") + ")";
  }
  // Complete inputs pass -1 and leave the class alone. Anything missing makes the event empty, and
  // that counts as a deciding step even though no test on the pixels has run.
  Decision& d = Add("inputs", text,
                    complete       ? "complete"
                    : report.event ? "missing"
                                   : "no event",
                    complete ? -1 : static_cast<int>(TEyeEventHeader::kEmpty), !complete);
  d.values = {{"pixel_list", report.pixelList ? 1.0 : 0.0},
              {"fadc_data", report.fadcData ? 1.0 : 0.0},
              {"trigger_data", report.triggerData ? 1.0 : 0.0}};
}

void DecisionWriter::Write(const t3::MirrorReport& report) {
  fTriggered += report.triggered;
  // No class is passed here, so the decision carries the current one and does not count as setting
  // it.
  Decision& d = Add("mirror-selection",
                    "mirror " + Int(report.mirror) + ": " + Int(report.triggered) +
                        " pixels triggered, the trigger patterns select " + Int(report.selected) + " (" +
                        Int(report.listSize) + " in the event)",
                    "selected");
  d.values = {{"mirror", double(report.mirror)},
              {"triggered", double(report.triggered)},
              {"selected", double(report.selected)},
              {"event_selected", double(report.listSize)}};
}

void DecisionWriter::Write(const t3::EmptyReport& report) {
  const std::string limit = Int(ClassificationLimits::kEmptyAtMost);
  std::string text, outcome;
  // This case is told apart from "not empty" because the limit was never compared; the selected
  // count is still given.
  if (!report.anyMirror) {
    text = "empty test: no mirror has trigger data, the test does not apply (" + Int(report.selected) +
           " selected pixels)";
    outcome = "not applied";
  } else if (report.empty) {
    text = "empty test: " + Int(report.selected) + " selected pixels, at most " + limit + ": " +
           ClassWords(TEyeEventHeader::kEmpty);
    outcome = "empty";
  } else {
    text = "empty test: " + Int(report.selected) + " selected pixels, more than " + limit + ": not empty";
    outcome = "not empty";
  }
  // Passing `sets` along with the class makes a positive empty test a deciding one even if the
  // event already counted as empty.
  Decision& d =
      Add("empty", text, outcome, report.empty ? static_cast<int>(TEyeEventHeader::kEmpty) : -1, report.empty);
  d.values = {{"selected", double(report.selected)}};
  d.limits = {{"at_most", double(ClassificationLimits::kEmptyAtMost)}};
}

void DecisionWriter::Write(const t3::MuonReport& report) {
  std::string text = "muon test: " + Int(report.selected) + " selected pixels";
  // The four trigger bins are worded, and added to the values further down, only when the report
  // says they were compared. Without that the pixel count alone rules out a muon.
  if (!report.compared) {
    text += ", not exactly " + Int(ClassificationLimits::kMuonPixels) + ": no muon";
  } else {
    text += ", first trigger bins " + Int(report.t1[0]) + ", " + Int(report.t1[1]) + ", " + Int(report.t1[2]) + ", " +
            Int(report.t1[3]);
    text += report.muon ? ", all equal: " + ClassWords(TEyeEventHeader::kIsMuon) : ", not all equal: no muon";
    // A class held before is mentioned only if there was one; replacing unclassified goes without
    // saying.
    if (report.muon && report.before != TEyeEventHeader::kUnClassified)
      text += " (replaces " + ClassWords(report.before) + ")";
  }
  Decision& d = Add("muon", text, report.muon ? "muon" : "no muon",
                    report.muon ? static_cast<int>(TEyeEventHeader::kIsMuon) : -1, report.muon);
  d.values = {{"selected", double(report.selected)}};
  if (report.compared)
    for (int i = 0; i < 4; ++i) d.values.push_back({"t1_" + Int(i), double(report.t1[i])});
  d.limits = {{"pixels", double(ClassificationLimits::kMuonPixels)}};
}

void DecisionWriter::Write(const t3::TimesReport& report) {
  std::string text = "pixel times: latest ";
  // A sentinel becomes "none" in the sentence, while the values below keep the raw number. Readers
  // of the values must therefore know the sentinels themselves; the no-time decision lists both as
  // its limits.
  text += report.latest == ClassificationLimits::kNoLatest ? "none" : Int(report.latest) + " ns";
  text += ", earliest ";
  text += report.earliest == ClassificationLimits::kNoEarliest ? "none" : Int(report.earliest) + " ns";
  if (report.brightestPeak > 0.0f)
    text += "; the brightest pixel (#" + Int(report.brightestIndex) + ", peak " + Num(report.brightestPeak) +
            ") has its pulse at " + Int(report.brightestTime) + " ns";
  else
    text += "; no pixel has a positive peak";
  Decision& d = Add("times", text, "found");
  d.values = {{"selected", double(report.selected)},
              {"triggered", double(report.triggered)},
              {"latest", double(report.latest)},
              {"earliest", double(report.earliest)},
              {"brightest_time", double(report.brightestTime)},
              {"brightest_index", double(report.brightestIndex)},
              {"brightest_peak", double(report.brightestPeak)}};
}

// The entries of `counts` mean something different for each rule: selected and triggered pixels
// for the share, latest and earliest time for the spreads, pulse counts for the extremes. Each
// case must read them in its own order. The verdict itself comes in `applies`; nothing is compared
// again here.
void DecisionWriter::Write(const t3::ClassStepReport& r) {
  const std::string near = Int(ClassificationLimits::kNear);
  const std::string result = ClassWords(r.result);
  std::string rule, text, outcome;
  std::vector<NamedValue> values;
  bool sets = r.applies;
  switch (r.rule) {
    case ClassRule::kSelectedShare:
      rule = "selected-share";
      text = "share of selected among triggered pixels: " + Int(r.counts[0]) + " / " + Int(r.counts[1]) + " = " +
             Num(r.quantity) + (r.applies ? ", below " : ", not below ") + Num(r.limit) + ": " +
             (r.applies ? result : "not a large event");
      outcome = r.applies ? "below" : "not below";
      values = {{"selected", double(r.counts[0])}, {"triggered", double(r.counts[1])}, {"share", r.quantity}};
      break;
    case ClassRule::kNoTime:
      rule = "no-time";
      text = r.applies
                 ? "no pixel has a positive time (the latest and the earliest are still at their start "
                   "values " +
                       Int(ClassificationLimits::kNoLatest) + " and " + Int(ClassificationLimits::kNoEarliest) +
                       "): " + result
                 : "the pixels have times (latest " + Int(r.counts[0]) + " ns, earliest " + Int(r.counts[1]) + " ns)";
      outcome = r.applies ? "no time" : "times";
      values = {{"latest", double(r.counts[0])}, {"earliest", double(r.counts[1])}};
      break;
    case ClassRule::kLongMuonSpread:
    case ClassRule::kCloseSpread: {
      const bool longMuon = r.rule == ClassRule::kLongMuonSpread;
      rule = longMuon ? "long-muon-spread" : "close-spread";
      text = "time spread: " + Int(r.counts[0]) + " - " + Int(r.counts[1]) + " = " + Num(r.quantity) + " ns" +
             (r.applies ? ", below " : ", not below ") + Num(r.limit) + ": " +
             (longMuon && !r.applies ? "no long muon" : result);
      outcome = r.applies ? "below" : "not below";
      values = {{"latest", double(r.counts[0])}, {"earliest", double(r.counts[1])}, {"spread", r.quantity}};
      // The close-spread rule gives a class whichever way it goes, so it always counts as setting
      // one. A long-muon test that fails only rules that class out, and leaves the decision to the
      // rules after it.
      sets = r.applies || !longMuon;
      break;
    }
    case ClassRule::kNearExtremes:
      rule = "near-extremes";
      // Two counts are worded because the pulses may crowd at either end of the time range; the
      // report's verdict does not say which end it was, but the counts show it.
      text = "pulses within " + near + " ns of the latest time: " + Int(r.counts[1]) + " of " + Int(r.counts[0]) +
             ", of the earliest: " + Int(r.counts[2]) + " of " + Int(r.counts[0]) +
             (r.applies ? "; all but one of more than 2 pulses near one end: " + result
                        : "; not all but one of more than 2 near one end");
      outcome = r.applies ? "near one end" : "spread";
      values = {{"pulses", double(r.counts[0])},
                {"near_latest", double(r.counts[1])},
                {"near_earliest", double(r.counts[2])}};
      break;
    case ClassRule::kNearBrightest:
      rule = "near-brightest";
      text = "pulses within " + near + " ns of the brightest pixel's (at " + Int(r.counts[2]) +
             " ns, itself included): " + Int(r.counts[0]) + " of " + Int(r.counts[1]) +
             " selected = " + Num(r.quantity) + (r.applies ? ", above " : ", not above ") + Num(r.limit) + ": " +
             (r.applies ? result : "the class stays " + result);
      outcome = r.applies ? "above" : "not above";
      values = {{"near_brightest", double(r.counts[0])},
                {"selected", double(r.counts[1])},
                {"brightest_time", double(r.counts[2])},
                {"share", r.quantity}};
      break;
  }
  // The report's result is passed even when the rule does not apply. It then normally repeats the
  // current class, and Add() marks the decision as setting it only if it differs.
  Decision& d = Add(rule, text, outcome, r.result, sets);
  d.values = std::move(values);
  d.limits = {{"limit", r.limit}};
  if (r.rule == ClassRule::kNearExtremes || r.rule == ClassRule::kNearBrightest)
    d.limits.push_back({"near", double(ClassificationLimits::kNear)});
  // The test for missing times has no numeric limit, so this replaces the general "limit" entry
  // with the two start values that the times were checked against.
  if (r.rule == ClassRule::kNoTime)
    d.limits = {{"latest_sentinel", double(ClassificationLimits::kNoLatest)},
                {"earliest_sentinel", double(ClassificationLimits::kNoEarliest)}};
}

void DecisionWriter::Write(const t3::FitReport& r) {
  const bool track = r.line == FitLine::kTrack;
  std::string name = std::string(r.refit ? "refit of the " : "") + LineName(r.line) + " fit";
  if (r.againstAzimuth) name += " against the azimuth";
  const std::string result = ClassWords(r.result);
  // The fit's determinant is minus the sum of the squared distances of its abscissae from their mean: their
  // spread, in deg^2.
  const char* x = r.againstAzimuth ? "azimuth" : "elevation";
  // The sentence shows the size of the determinant, the values below its sign as well. By the sum
  // above, elevations of 10, 12 and 14 deg give -8, worded as "elevation spread 8 deg^2 (|det|)".
  const std::string spread = std::string(x) + " spread " + Num(std::fabs(r.det)) + " deg^2 (|det|)";
  std::string text = name + ": ";
  std::string outcome;
  switch (r.outcome) {
    case FitOutcome::kTooFewPixels:
      text +=
          Int(r.pixels) + " pixels, it needs at least " + Int(ClassificationLimits::kTimeFitAtLeast) + ": " + result;
      outcome = "too few pixels";
      break;
    case FitOutcome::kDegenerate:
      text += Int(r.n) + " points, " + spread + " not above " + Num(ClassificationLimits::kDetAbove) + " deg^2 (the " +
              (track ? "pixels" : "timed pixels") + " lie at one " + x + "): " + result;
      outcome = "degenerate";
      break;
    case FitOutcome::kAccepted:
    case FitOutcome::kNoisy: {
      const bool noisy = r.outcome == FitOutcome::kNoisy;
      const std::string unit = track ? " deg" : " ns";
      const std::string unit2 = track ? " deg^2" : " ns^2";
      // The sign of the slope becomes the operator and its absolute value follows, so that no "+
      // -" appears: a time line with intercept 40 and slope -2.5 reads "time = 40 ns - 2.5 ns/deg
      // x elevation".
      text += Int(r.n) + " points, " + spread + " above " + Num(ClassificationLimits::kDetAbove) + " deg^2; " +
              (track ? "azimuth" : "time") + " = " + Readable(r.intercept) + unit + (r.slope < 0.0f ? " - " : " + ") +
              Readable(std::fabs(r.slope)) + unit + "/deg x " + x + "; chi2 = " + Readable(r.chi2) + unit2 +
              ", chi2/(n-1) = " + Readable(r.reducedChi2) + unit2 + (noisy ? " above " : " not above ") +
              Readable(r.chi2Limit) + unit2 + ": " + (noisy ? "noisy, " + result : "accepted (" + result + ")");
      outcome = noisy ? "noisy" : "accepted";
      break;
    }
  }
  // Without `sets`, a fit counts as setting the class only when its result differs from the
  // current one. An accepted fit that keeps the class therefore does not become the deciding step.
  Decision& d = Add(track ? "track-fit" : "time-fit", text, outcome, r.result);
  d.values = {{"pixels", double(r.pixels)}, {"n", double(r.n)}};
  // Numbers are given only as far as the fit got: no determinant when there were too few pixels,
  // and no line or chi-square when the points were degenerate. A reader must expect these entries
  // to be absent.
  if (r.outcome != FitOutcome::kTooFewPixels) d.values.push_back({"det", r.det});
  if (r.outcome == FitOutcome::kAccepted || r.outcome == FitOutcome::kNoisy) {
    d.values.push_back({"intercept", r.intercept});
    d.values.push_back({"slope", r.slope});
    d.values.push_back({"chi2", r.chi2});
    d.values.push_back({"reduced_chi2", r.reducedChi2});
  }
  d.values.push_back({"refit", r.refit ? 1.0 : 0.0});
  d.values.push_back({"against_azimuth", r.againstAzimuth ? 1.0 : 0.0});
  d.limits = {{"det_above", ClassificationLimits::kDetAbove}, {"reduced_chi2_at_most", r.chi2Limit}};
  // Only the time fit lists a least number of pixels among its limits.
  if (!track) d.limits.push_back({"pixels_at_least", double(ClassificationLimits::kTimeFitAtLeast)});
}

void DecisionWriter::Write(const t3::RemovedPixelReport& r) {
  const bool track = r.line == FitLine::kTrack;
  // Kept for the shower step that closes this rejection loop, whose own report is worded with this
  // count. Each removal overwrites the one before, so the last one stands.
  fLastRemaining = r.remaining;
  Decision& d = Add("pixel-removed",
                    std::string(LineName(r.line)) + " rejection: removes pixel M" + Int(r.mirror) + " column " +
                        Int(r.col) + " row " + Int(r.row) + " (list index " + Int(r.index) +
                        "), the first of the largest squared residual " + Readable(r.residual2) +
                        (track ? " deg^2" : " ns^2") + " from the stored line; " + Int(r.remaining) + " left",
                    "removed");
  // The unit of `residual2` depends on the line, and `time_line` tells which: 0 for deg^2 from the
  // track, 1 for ns^2 from the time line.
  d.values = {{"mirror", double(r.mirror)},    {"column", double(r.col)},          {"row", double(r.row)},
              {"index", double(r.index)},      {"residual2", double(r.residual2)}, {"remaining", double(r.remaining)},
              {"time_line", track ? 0.0 : 1.0}};
}

void DecisionWriter::Write(const t3::ShowerStepReport& r) {
  const bool rejection = r.step == ShowerStep::kTrackRejection || r.step == ShowerStep::kTimeRejection;
  // A step that neither changed the class nor stopped the processing would add nothing to the
  // story and is left out. The end of a rejection is always told, since it closes the list of
  // removed pixels.
  if (!rejection && r.before == r.after && !r.stops) return;
  std::string text;
  if (rejection) {
    text = std::string(r.step == ShowerStep::kTrackRejection ? "track" : "time") + " rejection ends";
    // A rejection that removed no pixel has no count to give, so its sentence goes without one.
    if (fLastRemaining >= 0) text += " with " + Int(fLastRemaining) + " pixels";
    // The limit is quoted only when it can explain the outcome: the class became noise and the
    // pixels left are down to the number at which the rejection stops.
    if (r.after == TEyeEventHeader::kNoise && fLastRemaining >= 0 &&
        fLastRemaining <= ClassificationLimits::kRejectionStopsAtMost)
      text += " (at most " + Int(ClassificationLimits::kRejectionStopsAtMost) + ")";
    text += ": " + ClassWords(r.after);
  } else {
    text = "after " + std::string(StepName(r.step)) + ": " + ClassWords(r.after);
  }
  if (r.before != r.after) text += " (was " + ClassWords(r.before) + ")";
  if (r.stops) text += "; the shower processing stops";
  // The outcome compares the classes in the report, while Add() compares the new class with the
  // last one written. If a fit decision has already told the change to noise, this step reads
  // "reclassified" without setting the class a second time.
  Decision& d = Add("shower-step", text, r.before != r.after ? "reclassified" : "unchanged", r.after);
  d.values = {{"step", double(static_cast<int>(r.step))},
              {"class_before", double(r.before)},
              {"class_after", double(r.after)},
              {"stops", r.stops ? 1.0 : 0.0}};
  // Forgotten here so that the next rejection does not report the pixels left by this one.
  fLastRemaining = -1;
}

void DecisionWriter::Write(const t3::PlaneReport& r) {
  // Degrees per radian, 180 / pi. Only the sentence gives theta in both units, as in "theta 0.5
  // rad (28.6479 deg)"; the values stay in radians.
  constexpr double kDeg = 57.29577951308232;
  Decision& d = Add("plane",
                    "plane of " + Int(r.pixels) + " pixels: theta " + Num(r.theta) + " rad (" + Num(r.theta * kDeg) +
                        " deg), phi " + Num(r.phi) + " rad, phi at ground " + Num(r.phiGround) +
                        " rad; track azimuth at ground " + Num(r.azimuthAtGround) + " rad, time at ground " +
                        Int(r.timeAtGround) + " ns; total signal " + Num(r.totalSignal),
                    "found");
  d.values = {{"pixels", double(r.pixels)},
              {"theta", r.theta},
              {"phi", r.phi},
              {"phi_ground", r.phiGround},
              {"azimuth_at_ground", r.azimuthAtGround},
              {"time_at_ground", double(r.timeAtGround)},
              {"total_signal", r.totalSignal}};
}

void DecisionWriter::Write(const t3::FinalReport& r) {
  fExplanation.finalClass = r.eventClass;
  // Built by hand instead of through Add(), so `setsClass` stays false even if the reported class
  // differs from the one the decisions reached. DecidedClass() thus passes over this entry and can
  // be compared with `finalClass` as an independent result.
  Decision d;
  d.rule = "final";
  d.text = "class: " + ClassWords(r.eventClass) + " (" + Int(r.selected) + " selected pixels)";
  d.outcome = ClassIdentifier(r.eventClass);
  d.eventClass = r.eventClass;
  d.values = {{"selected", double(r.selected)}, {"missing_input", r.missingInput ? 1.0 : 0.0}};
  fExplanation.decisions.push_back(std::move(d));
}

// A const method that fills its cache on first use, so calls from several threads need a lock
// outside. The reference returned is to the recorder's own member and must not outlive it.
const Explanation& ExplanationRecorder::Get() const {
  if (!fWritten) {
    DecisionWriter writer;
    // The type of each stored report picks its Write() overload at compile time. The new writer
    // starts from unclassified with no pixels removed, so nothing carries over from an earlier
    // event.
    for (const Told& told : fTold) std::visit([&writer](const auto& report) { writer.Write(report); }, told);
    fExplanation = std::move(writer.Result());
    // Set last, so that an exception while writing leaves the cache marked as unfilled and the
    // next call starts again from the reports.
    fWritten = true;
  }
  return fExplanation;
}

// Must come before the reports of a new event, or they would be told as a continuation of the
// previous one. The old explanation itself is not cleared: a reference from Get() shows it until
// the next call to Get() replaces it.
void ExplanationRecorder::EventStarted() {
  fTold.clear();
  fWritten = false;
}

}  // namespace eyet3::explain
