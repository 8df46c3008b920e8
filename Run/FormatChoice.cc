/*
 * Settles the form of an event file to write: a form named outright is weighed against the path's
 * suffix, which decides alone when none is named, with the fallback last.
 */
#include "Run/FormatChoice.h"

#include "Run/CompressionChoice.h"

namespace eyet3::run {

std::optional<EventFormat> FormatFromPath(const std::string& path) {
  // A compression suffix says nothing about the form under it: run.jsonl.gz is JSON Lines.
  const std::string name = WithoutCompressionSuffix(path);
  // The name must be longer than its suffix, so a file called just ".jsonl" asks for no form.
  if (name.size() > 6 && EndsWith(name, ".jsonl")) return EventFormat::kJsonLines;
  if (name.size() > 4 && EndsWith(name, ".evs")) return EventFormat::kEventStream;
  return std::nullopt;
}

bool ChooseFormat(const std::string& path, const std::string& named, EventFormat fallback, EventFormat& format,
                  std::string& error) {
  const std::optional<EventFormat> byName = FormatFromPath(path);
  if (named.empty()) {
    format = byName.value_or(fallback);
    return true;
  }
  // Set before the check below, so `format` has changed even when false is returned.
  format = FormatFromName(named);
  if (byName && *byName != format) {
    error = path + " is named as " +
            (*byName == EventFormat::kJsonLines ? "JSON Lines (.jsonl)" : "an event stream (.evs)") + ", but " + named +
            " was asked for";
    return false;
  }
  return true;
}

}  // namespace eyet3::run
