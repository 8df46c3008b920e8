/*
 * Checks the conversion between Unix and GPS seconds in both directions, mainly on either side of
 * a leap second, with Utc() supplying the Unix times.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "Kestrel/TimeConvert.h"

using Kestrel::TimeConvert;

namespace {

// Unix time of a UTC calendar date and time.
unsigned long Utc(int year, int month, int day, int hour = 0, int min = 0, int sec = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  // Unlike mktime, timegm reads the fields as UTC, so the result does not depend on the local time
  // zone.
  return static_cast<unsigned long>(timegm(&t));
}

TEST(TimeConvert, GPSSecondsCountTheLeapSeconds) {
  const unsigned long epoch = Utc(1980, 1, 6);
  // The other expected values build on this epoch, so a wrong one ends the test here.
  ASSERT_EQ(epoch, 315964800UL);
  struct Case {
    unsigned long unixTime;
    unsigned long gps;
  };
  // From the last second of 2016 to the start of 2017, Unix time advances by 1 but GPS time by 2,
  // as the offset goes from 17 to 18.
  const Case cases[] = {
      {epoch, 0},
      {Utc(1981, 6, 30, 23, 59, 59), Utc(1981, 6, 30, 23, 59, 59) - epoch},  // before the first leap second
      {Utc(1981, 7, 1), Utc(1981, 7, 1) - epoch + 1},                        // after it
      {Utc(2016, 12, 31, 23, 59, 59), Utc(2016, 12, 31, 23, 59, 59) - epoch + 17},
      {Utc(2017, 1, 1), Utc(2017, 1, 1) - epoch + 18},
      {Utc(2026, 3, 15, 12, 0, 0), Utc(2026, 3, 15, 12, 0, 0) - epoch + 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unixTime);
    EXPECT_EQ(TimeConvert::GetGPSTimeFromUnixTime(c.unixTime), c.gps);
    EXPECT_EQ(TimeConvert::GetUnixTimeFromGPSTime(c.gps), c.unixTime);
  }
  EXPECT_EQ(TimeConvert::GetLeapSeconds(Utc(2026, 3, 15)), 18u);
  // Before the GPS epoch there is no GPS time.
  EXPECT_EQ(TimeConvert::GetGPSTimeFromUnixTime(epoch - 1), 0u);
}

}  // namespace
