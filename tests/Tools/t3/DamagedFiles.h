#pragma once
/// @file DamagedFiles.h
/// @brief The good sample with its event 3 damaged, in both forms.

#include <string>

namespace eyet3::test {

/// Position in the sample of the event the damaged files spoil.
constexpr unsigned kDamagedIndex = 3;

/// The good input: a few simulated events of every kind but `large`, JSON Lines.
std::string SampleFile();
/// Writes the sample with event 3 cut in half (a line of bad JSON) to dir/damaged.jsonl and returns the path.
std::string MakeDamagedJson(const std::string& dir);
/// Writes the sample as an event stream whose event 3 has a byte changed inside its checksummed contents
/// to dir/damaged.evs and returns the path.
std::string MakeDamagedStream(const std::string& dir);

}  // namespace eyet3::test
