/// @file ExplainedPictureTest.cc
/// @brief The event display and the run report of an explained classification show the steps that decided
/// it: for a horizontal shower drowned in lone triggered pixels, that it is a large event, and why.

#include <gtest/gtest.h>

#include <string>

#include "DrownedShower.h"
#include "support/EventBuilder.h"
#include "Display/EventDisplay.h"
#include "Display/EventPicture.h"
#include "Explain/ExplanationRecorder.h"
#include "T3/EyeEventClassifier.h"
#include "Display/RunReport.h"

using eyet3::test::EventBuilder;

namespace {

const char* const kWhy = "why large event: share of selected among triggered pixels: 16 / 236 = 0.0677966, below 0.15";

TEST(ExplainedPicture, ALargeEventSaysWhyUnderItsPictureAndInTheReport) {
  EyeEventClassifier& classifier = EyeEventClassifier::GetInstance();
  eyet3::test::LogCapture log;
  classifier.SetPrintLevel(0);
  EventBuilder b(9);
  eyet3::explain::test::HorizontalShower(b);  // among lone pixels: a large event
  eyet3::explain::test::LonePixels(b);

  // Unexplained, the picture is as it always was.
  classifier.DoClassification(&b.Event());
  const eyet3::display::EventPicture plain = eyet3::display::EventPicture::Make(b.Event(), classifier);
  EXPECT_TRUE(plain.decisiveSteps.empty());
  EXPECT_EQ(eyet3::display::RenderEventSvg(plain).find("why "), std::string::npos);

  eyet3::explain::ExplanationRecorder recorder;
  classifier.SetClassificationObserver(&recorder);
  classifier.DoClassification(&b.Event());
  ASSERT_EQ(classifier.GetEventClass(), TEyeEventHeader::kLargeEvent);
  const eyet3::display::EventPicture picture = eyet3::display::EventPicture::Make(b.Event(), classifier);
  eyet3::display::RunReport report;
  report.AddEvent(b.Event(), classifier, {"drowned", 0}, -1.0);
  classifier.SetClassificationObserver(nullptr);

  ASSERT_EQ(picture.decisiveSteps.size(), 2u);
  const std::string svg = eyet3::display::RenderEventSvg(picture);
  EXPECT_NE(svg.find(kWhy), std::string::npos);
  EXPECT_NE(svg.find("the shower fits did not run"), std::string::npos);
  EXPECT_NE(svg.find("height=\"745\""), std::string::npos) << svg.substr(0, 200);  // 700 and 2.5 lines of 18
  EXPECT_NE(report.Html().find(kWhy), std::string::npos);
}

}  // namespace
