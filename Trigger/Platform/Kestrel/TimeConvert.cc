#include "Kestrel/TimeConvert.h"

#include <iterator>

namespace Kestrel {

namespace {
// Unix times at which GPS - UTC grew by one second (the UTC leap seconds since 1980).
constexpr unsigned long kLeapSecondDates[] = {
    362793600UL,   // 1981-07-01
    394329600UL,   // 1982-07-01
    425865600UL,   // 1983-07-01
    489024000UL,   // 1985-07-01
    567993600UL,   // 1988-01-01
    631152000UL,   // 1990-01-01
    662688000UL,   // 1991-01-01
    709948800UL,   // 1992-07-01
    741484800UL,   // 1993-07-01
    773020800UL,   // 1994-07-01
    820454400UL,   // 1996-01-01
    867715200UL,   // 1997-07-01
    915148800UL,   // 1999-01-01
    1136073600UL,  // 2006-01-01
    1230768000UL,  // 2009-01-01
    1341100800UL,  // 2012-07-01
    1435708800UL,  // 2015-07-01
    1483228800UL,  // 2017-01-01
};
}  // namespace

unsigned int TimeConvert::GetLeapSeconds(unsigned long unixSeconds) {
  unsigned int n = 0;
  for (unsigned long date : kLeapSecondDates)
    if (unixSeconds >= date) ++n;
  return n;
}

unsigned long TimeConvert::GetGPSTimeFromUnixTime(unsigned long unixSeconds) {
  if (unixSeconds < kGPSEpochUnix) return 0;
  return unixSeconds - kGPSEpochUnix + GetLeapSeconds(unixSeconds);
}

unsigned long TimeConvert::GetUnixTimeFromGPSTime(unsigned long gpsSeconds) {
  // Candidate without leap seconds, then step back over the leap seconds passed by then.
  const unsigned long unixGuess = gpsSeconds + kGPSEpochUnix;
  unsigned long unixTime = unixGuess - GetLeapSeconds(unixGuess);
  if (GetGPSTimeFromUnixTime(unixTime) < gpsSeconds) ++unixTime;
  return unixTime;
}

}  // namespace Kestrel
