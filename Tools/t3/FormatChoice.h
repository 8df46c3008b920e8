#pragma once
/// @file FormatChoice.h
/// @brief The form of an event file to write, as the command line names it.

#include <string>

#include "EventFormat.h"

namespace eyet3::tool {

/// The names a command line gives the two forms.
inline const char* const kJsonName = "json";
inline const char* const kBinaryName = "binary";

/// "json" is JSON Lines, anything else the event stream (the parser admits only the two names).
inline EventFormat FormatFromName(const std::string& name) {
  return name == kJsonName ? EventFormat::kJsonLines : EventFormat::kEventStream;
}

/// The form of a file to write when none is named: JSON Lines for a name ending in ".jsonl", else the event stream.
/// Reading never depends on this: a file's form is told by its first bytes.
inline EventFormat FormatFromPath(const std::string& path) {
  const std::string suffix = ".jsonl";
  const bool json =
      path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  return json ? EventFormat::kJsonLines : EventFormat::kEventStream;
}

}  // namespace eyet3::tool
