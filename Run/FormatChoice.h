#pragma once
/// @file FormatChoice.h
/// @brief The form of an event file to write, as the command line names it.

#include <optional>
#include <string>

#include "EventIO/EventFormat.h"

namespace eyet3::run {

/// The names a command line gives the two forms.
inline const char* const kJsonName = "json";
inline const char* const kBinaryName = "binary";

/// "json" is JSON Lines, anything else the event stream (the parser admits only the two names).
inline EventFormat FormatFromName(const std::string& name) {
  return name == kJsonName ? EventFormat::kJsonLines : EventFormat::kEventStream;
}

/// The form a file name asks for: ".jsonl" JSON Lines, ".evs" the event stream (also under ".gz" or ".zst"),
/// nothing for any other name.
/// Reading never depends on this: a file's form is told by its first bytes.
std::optional<EventFormat> FormatFromPath(const std::string& path);

/// The form to write to `path`: the one named on the command line (`named`, empty when none), else the one the
/// name asks for, else `fallback`. False with `error` set when the two given disagree (`--to json` for "x.evs").
bool ChooseFormat(const std::string& path, const std::string& named, EventFormat fallback, EventFormat& format,
                  std::string& error);

}  // namespace eyet3::run
