#pragma once
/// @file FdConfig.h
/// @brief The configuration of this station: its eye id.

#include "Kestrel/Singleton.h"

namespace Kestrel {

/// Station configuration; the eye id is 1 unless set.
class FdConfig : public Singleton<FdConfig> {
 public:
  /// The eye id of this station, 1 to 5.
  unsigned int GetEyeId() const { return fEyeId; }
  /// Sets the eye id of this station.
  void SetEyeId(unsigned int eye) { fEyeId = eye; }

 private:
  friend class Singleton<FdConfig>;
  FdConfig() = default;
  ~FdConfig() override = default;

  unsigned int fEyeId = 1;
};

}  // namespace Kestrel
