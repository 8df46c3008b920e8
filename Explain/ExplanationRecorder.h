#pragma once
/// @file ExplanationRecorder.h
/// @brief A classification observer that writes down each decision of an event as an Explanation.

#include <variant>
#include <vector>

#include "T3/ClassificationObserver.h"
#include "Explain/Explanation.h"

namespace eyet3::explain {

/// Set it on the classifier (EyeEventClassifier::SetClassificationObserver); after each DoClassification,
/// Get() holds that event's explanation, until the next event starts.
///
/// During a classification it only keeps the classifier's reports; they are put into words when Get() asks
/// for them, so that the events of a run whose explanations nobody reads cost a copy of their reports.
class ExplanationRecorder : public t3::ClassificationObserver {
 public:
  /// The last event's explanation (written on the first call after the event; not safe to call from two
  /// threads at once).
  const Explanation& Get() const;

  void EventStarted() override;
  void Inputs(const t3::InputsReport& report) override { Keep(report); }
  void MirrorSelected(const t3::MirrorReport& report) override { Keep(report); }
  void EmptyTest(const t3::EmptyReport& report) override { Keep(report); }
  void MuonTest(const t3::MuonReport& report) override { Keep(report); }
  void TimesFound(const t3::TimesReport& report) override { Keep(report); }
  void ClassStep(const t3::ClassStepReport& report) override { Keep(report); }
  void Fit(const t3::FitReport& report) override { Keep(report); }
  void PixelRemoved(const t3::RemovedPixelReport& report) override { Keep(report); }
  void ShowerStepDone(const t3::ShowerStepReport& report) override { Keep(report); }
  void Plane(const t3::PlaneReport& report) override { Keep(report); }
  void Finished(const t3::FinalReport& report) override { Keep(report); }

 private:
  using Told = std::variant<t3::InputsReport, t3::MirrorReport, t3::EmptyReport, t3::MuonReport, t3::TimesReport,
                            t3::ClassStepReport, t3::FitReport, t3::RemovedPixelReport, t3::ShowerStepReport,
                            t3::PlaneReport, t3::FinalReport>;

  template <class Report>
  void Keep(const Report& report) {
    fTold.emplace_back(report);
    fWritten = false;
  }

  std::vector<Told> fTold;  // the reports of the event, in order
  mutable Explanation fExplanation;
  mutable bool fWritten = false;  // fExplanation holds what fTold says
};

}  // namespace eyet3::explain
