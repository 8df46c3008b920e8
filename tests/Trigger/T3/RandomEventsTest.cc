/// @file RandomEventsTest.cc
/// @brief Thousands of random events through the classifier: each is counted once and nothing breaks.
///
/// Meant to run under the address and undefined-behaviour sanitizers as well: random trigger
/// words with every pattern class, tracks whose patterns the trigger recognises, traces of every
/// resolution (some too short or too long), pixel lists with duplicates, pixels without traces,
/// invalid pixel numbers and missing inputs.

#include <gtest/gtest.h>

#include <cstddef>
#include <set>

#include "support/EventBuilder.h"
#include "T3/EyeEventClassifier.h"
#include "support/RandomEvents.h"
#include "support/StderrCapture.h"
#include "T3/T3Statistics.h"

using eyet3::test::EventBuilder;
using eyet3::test::RandomEventMaker;
using eyet3::test::RandomEventProfile;

namespace {

constexpr int kEvents = 3000;

TEST(RandomEvents, EveryEventIsCountedExactlyOnce) {
  EyeEventClassifier& classifier = Kestrel::Singleton<EyeEventClassifier>::GetInstance();
  eyet3::test::LogCapture log;
  eyet3::test::StderrCapture err;

  RandomEventMaker maker(20261222u, RandomEventProfile::PropertyTestEvents());
  T3Statistics before = classifier.GetStatistics();
  std::set<int> classesSeen;
  for (int n = 0; n < kEvents; ++n) {
    const unsigned eye = maker.Uniform(1, 5), eventNo = maker.Uniform(0, 5000);  // fixed order
    EventBuilder b(eventNo, eye);
    maker.Make(b, static_cast<unsigned>(n % 128));
    classifier.SetPrintLevel(maker.Uniform(0, 2));
    classifier.DoClassification(&b.Event());
    classesSeen.insert(classifier.GetEventClass());

    const T3Statistics after = classifier.GetStatistics();
    ASSERT_EQ(after.GetTotal(), before.GetTotal() + 1) << "event " << n;
    int changed = 0;
    for (std::size_t row = 0; row < after.fCounts.size(); ++row) {
      ASSERT_GE(after.fCounts[row], before.fCounts[row]) << kT3ReportedClasses[row].fLabel;
      changed += after.fCounts[row] - before.fCounts[row];
    }
    ASSERT_EQ(changed, 1) << "event " << n;
    before = after;
    log.ClearText();
    err.Clear();
  }
  // The events reach the shower processing and the other classes, not just the early exits.
  EXPECT_GE(classesSeen.size(), 6u) << testing::PrintToString(classesSeen);
  EXPECT_TRUE(classesSeen.count(TEyeEventHeader::kShowerCandidate) || classesSeen.count(TEyeEventHeader::kCloseShower));
}

}  // namespace
