#pragma once
/// @file TimeConvert.h
/// @brief Conversion between Unix time and GPS time, with the leap seconds.

namespace Kestrel {

/// Unix <-> GPS seconds. GPS time counts from 1980-01-06 00:00:00 UTC without leap seconds.
class TimeConvert {
 public:
  /// Unix time of the GPS epoch, 1980-01-06 00:00:00 UTC.
  static constexpr unsigned long kGPSEpochUnix = 315964800UL;

  /// GPS seconds for a Unix time; 0 for a time before the GPS epoch.
  static unsigned long GetGPSTimeFromUnixTime(unsigned long unixSeconds);
  /// Unix seconds for a GPS time.
  static unsigned long GetUnixTimeFromGPSTime(unsigned long gpsSeconds);
  /// Leap seconds between GPS and UTC at a Unix time (18 since 2017-01-01).
  static unsigned int GetLeapSeconds(unsigned long unixSeconds);
};

}  // namespace Kestrel
