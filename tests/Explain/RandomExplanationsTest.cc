/// @file RandomExplanationsTest.cc
/// @brief The random events of the property test, explained: the story's class is always the classifier's,
/// and listening changes no result.

#include <gtest/gtest.h>

#include <cstring>

#include "support/EventBuilder.h"
#include "Explain/ExplanationRecorder.h"
#include "T3/EyeEventClassifier.h"
#include "support/RandomEvents.h"
#include "support/StderrCapture.h"

using eyet3::explain::ExplanationRecorder;
using eyet3::test::EventBuilder;
using eyet3::test::RandomEventMaker;
using eyet3::test::RandomEventProfile;

namespace {

// Generated events go through the one shared classifier twice, first with no observer and then
// with a recorder attached, and the two snapshots of its getters are compared. The recorded story
// is then held against the class the classifier still has from the second run. Classifier and
// recorder are reused from event to event, so each run starts from whatever the previous one left
// behind.
constexpr int kEvents = 3000;

// Everything the classifier leaves for its callers, bit for bit.
struct Result {
  int eventClass, nPixels, nT1, timeAtGround;
  // Nine getters and a constant 0.0f fill the ten slots, so memcmp never reads an uninitialized
  // float.
  float values[10];

  explicit Result(const EyeEventClassifier& c)
      : eventClass(c.GetEventClass()),
        nPixels(c.GetNPixels()),
        nT1(c.GetNT1()),
        timeAtGround(c.GetTimeAtGround()),
        values{c.GetAzimuthAtGround(), c.GetSDPTheta(),     c.GetSDPPhi(), c.GetSDPPhiGround(), c.GetTotalSignal(),
               c.GetAzimuth0(),        c.GetAzimuthSlope(), c.GetTime0(),  c.GetTimeSlope(),    0.0f} {}
  // Comparing bits lets a NaN match the same NaN, which == would deny, and tells 0.0 from -0.0,
  // which == would not.
  bool operator==(const Result& o) const {
    return eventClass == o.eventClass && nPixels == o.nPixels && nT1 == o.nT1 && timeAtGround == o.timeAtGround &&
           std::memcmp(values, o.values, sizeof values) == 0;
  }
};

TEST(RandomExplanations, TheStoryEndsWithTheClassifiersClassAndChangesNothing) {
  EyeEventClassifier& classifier = Kestrel::Singleton<EyeEventClassifier>::GetInstance();
  eyet3::test::LogCapture log;
  eyet3::test::StderrCapture err;
  ExplanationRecorder recorder;

  RandomEventMaker maker(20261222u, RandomEventProfile::PropertyTestEvents());
  int explainedFits = 0;
  for (int n = 0; n < kEvents; ++n) {
    // As two arguments of one call the draws could happen in either order, and the same seed would
    // give different events.
    const unsigned eye = maker.Uniform(1, 5), eventNo = maker.Uniform(0, 5000);  // fixed order
    EventBuilder b(eventNo, eye);
    maker.Make(b, static_cast<unsigned>(n % 128));
    classifier.SetPrintLevel(0);

    classifier.SetClassificationObserver(nullptr);
    classifier.DoClassification(&b.Event());
    // The snapshot has to be taken here, because the next classification overwrites the results in
    // the same object.
    const Result unobserved(classifier);

    classifier.SetClassificationObserver(&recorder);
    classifier.DoClassification(&b.Event());
    classifier.SetClassificationObserver(nullptr);
    const Result observed(classifier);

    ASSERT_TRUE(observed == unobserved) << "event " << n << ": listening changed the result";
    const eyet3::explain::Explanation& story = recorder.Get();
    ASSERT_EQ(story.DecidedClass(), classifier.GetEventClass()) << "event " << n;
    ASSERT_EQ(story.finalClass, classifier.GetEventClass()) << "event " << n;
    ASSERT_FALSE(story.decisions.empty());
    EXPECT_EQ(story.decisions.back().rule, "final");
    // The comparison adds 0 or 1 per decision, so this counts fits, not events.
    for (const auto& d : story.decisions) explainedFits += d.rule == "track-fit";
    log.ClearText();
    err.Clear();
  }
  EXPECT_GT(explainedFits, 100);  // the shower stage is reached, not only the early exits
}

}  // namespace
