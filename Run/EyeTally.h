#pragma once
/// @file EyeTally.h
/// @brief The events of one input counted by the eye their header names, and the warning `t3 classify` gives when
/// they are not all of the configured eye.

#include <cstdint>
#include <map>
#include <string>

namespace eyet3::run {

/// Events per eye (the header's eye number), in eye order.
using EyeTally = std::map<unsigned, uint64_t>;

/// Adds the counts of `more` to `tally` (the pieces or parts of one file).
void AddTally(EyeTally& tally, const EyeTally& more);

/// The eye the classifier is configured for, and whether `--eye` gave it or it is the default.
struct ConfiguredEye {
  unsigned fEye = 1;
  bool fGiven = false;
};

/// The warning for `file` when some of its events are of another eye than the configured one (the text after
/// "t3: "), or empty when all are of the configured eye. One line for the file, whatever its eyes:
///   warning: FILE: all 3 events are of eye 2, but the configured eye is 1 (--eye 1); use --eye 2 for this file
///   warning: FILE: 1 of 74 events is of eye 5, but the configured eye is 1 (the default, no --eye given)
std::string EyeWarning(const std::string& file, const EyeTally& tally, const ConfiguredEye& configured);

}  // namespace eyet3::run
