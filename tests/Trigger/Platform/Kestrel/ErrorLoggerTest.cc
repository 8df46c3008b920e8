/*
 * Checks how the logger pads numbers, picks a stream for each severity and puts a line together
 * from tag, GPS time and text. Apart from the padding test, the tests share one singleton, so
 * streams and options outlive a test. The stream and option tests tidy up by hand, while the
 * others read their output through a LogCapture and count on it to begin with no options set.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "Kestrel/ErrorLogger.h"
#include "support/EventBuilder.h"
#include "Kestrel/TimeConvert.h"

using Kestrel::ErrorLogger;

namespace {

ErrorLogger& Logger() { return Kestrel::Singleton<ErrorLogger>::GetInstance(); }

TEST(ErrorLogger, ASCIIFromIntRightAlignsInAField) {
  struct Case {
    unsigned long value;
    unsigned width;
    const char* text;
  };
  // The width is a minimum: 42 in width 5 gets three blanks, while 123456 in width 3 keeps all six
  // digits.
  const Case cases[] = {
      {0, 0, "0"},           {0, 1, "0"},           {42, 5, "   42"},
      {7, 10, "         7"}, {123456, 3, "123456"}, {4294967295UL, 10, "4294967295"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorLogger::GetASCIIFromInt(c.value, c.width), c.text);
}

TEST(ErrorLogger, StreamsDefaultToStdoutAndStderrAndCanBeRedirected) {
  ErrorLogger& log = Logger();
  log.ResetStreams();
  EXPECT_EQ(&log.GetStream(ErrorLogger::eInfo), &std::cout);
  EXPECT_EQ(&log.GetStream(ErrorLogger::eWarning), &std::cerr);
  EXPECT_EQ(&log.GetStream(ErrorLogger::eError), &std::cerr);

  std::ostringstream warnings;
  log.SetStream(ErrorLogger::eWarning, warnings);
  EXPECT_EQ(&log.GetStream(ErrorLogger::eWarning), &warnings);
  EXPECT_EQ(&log.GetStream(ErrorLogger::eError), &std::cerr);
  // The logger refers to the stream object itself, so it has to let go of the local warnings
  // before that is destroyed.
  log.ResetStreams();
  EXPECT_EQ(&log.GetStream(ErrorLogger::eWarning), &std::cerr);
}

TEST(ErrorLogger, OptionsAreSetAndClearedOneByOne) {
  ErrorLogger& log = Logger();
  // Both options are cleared first because earlier code may have left them set in the shared
  // logger.
  log.UnsetOption(ErrorLogger::eShowSeverity);
  log.UnsetOption(ErrorLogger::eShowGPSTime);
  log.SetOption(ErrorLogger::eShowGPSTime);
  EXPECT_TRUE(log.IsOptionSet(ErrorLogger::eShowGPSTime));
  EXPECT_FALSE(log.IsOptionSet(ErrorLogger::eShowSeverity));
  log.SetOption(ErrorLogger::eShowSeverity);
  log.UnsetOption(ErrorLogger::eShowGPSTime);
  EXPECT_TRUE(log.IsOptionSet(ErrorLogger::eShowSeverity));
  EXPECT_FALSE(log.IsOptionSet(ErrorLogger::eShowGPSTime));
  log.UnsetOption(ErrorLogger::eShowSeverity);
}

TEST(ErrorLogger, LineWithoutOptionsIsTheTextAlone) {
  eyet3::test::LogCapture capture;
  Logger().Log(ErrorLogger::eInfo, "A::B() - info");
  Logger().Log(ErrorLogger::eWarning, "A::B() - warning");
  Logger().Log(ErrorLogger::eError, "A::B() - error");
  EXPECT_EQ(capture.Info(), "A::B() - info\n");
  EXPECT_EQ(capture.Warning(), "A::B() - warning\n");
  EXPECT_EQ(capture.Error(), "A::B() - error\n");
}

TEST(ErrorLogger, SeverityTagsPrecedeTheText) {
  eyet3::test::LogCapture capture;
  Logger().SetOption(ErrorLogger::eShowSeverity);
  Logger().Log(ErrorLogger::eInfo, "i");
  Logger().Log(ErrorLogger::eWarning, "w");
  Logger().Log(ErrorLogger::eError, "e");
  EXPECT_EQ(capture.Info(), "INF:i\n");
  EXPECT_EQ(capture.Warning(), "WRN:w\n");
  EXPECT_EQ(capture.Error(), "ERR:e\n");
}

// With the GPS time the line carries the current GPS second, 10 characters wide, and ": ".
TEST(ErrorLogger, GPSTimeAndTagTogether) {
  // The untagged pass fails if eShowSeverity is still on from an earlier test.
  for (bool withTag : {false, true}) {
    eyet3::test::LogCapture capture;
    if (withTag) Logger().SetOption(ErrorLogger::eShowSeverity);
    Logger().SetOption(ErrorLogger::eShowGPSTime);
    // Reading the clock before and after gives a range, since the second may change around the Log
    // call.
    const unsigned long before = Kestrel::TimeConvert::GetGPSTimeFromUnixTime(std::time(nullptr));
    Logger().Log(ErrorLogger::eError, "X::Y() - text");
    const unsigned long after = Kestrel::TimeConvert::GetGPSTimeFromUnixTime(std::time(nullptr));

    std::smatch m;
    // The match results point into this string, so it must be a named object that lives as long as
    // m is read.
    const std::string line = capture.Error();
    ASSERT_TRUE(std::regex_match(
        line, m, std::regex(withTag ? "ERR:([ 0-9]{10}): X::Y\\(\\) - text\n" : "([ 0-9]{10}): X::Y\\(\\) - text\n")))
        << line;
    // The conversion skips the blanks that pad a short number.
    const unsigned long gps = std::stoul(m[1].str());
    EXPECT_GE(gps, before);
    EXPECT_LE(gps, after);
  }
}

}  // namespace
