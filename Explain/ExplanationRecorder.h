#pragma once
/// @file ExplanationRecorder.h
/// @brief A classification observer that writes down each decision of an event as an Explanation.

#include "T3/ClassificationObserver.h"
#include "Explain/Explanation.h"

namespace eyet3::explain {

/// Set it on the classifier (EyeEventClassifier::SetClassificationObserver); after each DoClassification,
/// Get() holds that event's explanation, until the next event starts.
class ExplanationRecorder : public t3::ClassificationObserver {
 public:
  const Explanation& Get() const { return fExplanation; }

  void EventStarted() override;
  void Inputs(const t3::InputsReport& report) override;
  void MirrorSelected(const t3::MirrorReport& report) override;
  void EmptyTest(const t3::EmptyReport& report) override;
  void MuonTest(const t3::MuonReport& report) override;
  void TimesFound(const t3::TimesReport& report) override;
  void ClassStep(const t3::ClassStepReport& report) override;
  void Fit(const t3::FitReport& report) override;
  void PixelRemoved(const t3::RemovedPixelReport& report) override;
  void ShowerStepDone(const t3::ShowerStepReport& report) override;
  void Plane(const t3::PlaneReport& report) override;
  void Finished(const t3::FinalReport& report) override;

 private:
  /// Appends a decision; `eventClass` >= 0 is the class after it (it sets the class when that differs from
  /// the current one, or when `sets`).
  Decision& Add(std::string rule, std::string text, std::string outcome, int eventClass = -1, bool sets = false);

  Explanation fExplanation;
  int fClass = TEyeEventHeader::kUnClassified;
  int fLastRemaining = -1;  // pixels left after the last removal of a rejection loop
  int fTriggered = 0;
};

}  // namespace eyet3::explain
