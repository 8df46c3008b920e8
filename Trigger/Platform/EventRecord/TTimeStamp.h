#pragma once
/// @file TTimeStamp.h
/// @brief A GPS time stamp: seconds and nanoseconds within the second.

#include <cstdint>

/// Raw time stamp of a mirror: GPS seconds and nanoseconds within the second.
class TTimeStamp {
 public:
  TTimeStamp() = default;
  TTimeStamp(uint32_t sec, uint32_t nanoSec) : fSec(sec), fNanoSec(nanoSec) {}

  /// Seconds.
  uint32_t GetSec() const { return fSec; }
  /// Nanoseconds within the second, 0 to 999999999.
  int GetNanoSec() const { return static_cast<int>(fNanoSec); }

  bool operator==(const TTimeStamp& o) const { return fSec == o.fSec && fNanoSec == o.fNanoSec; }

 private:
  uint32_t fSec = 0;
  uint32_t fNanoSec = 0;
};
