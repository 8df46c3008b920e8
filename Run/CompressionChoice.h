#pragma once
/// @file CompressionChoice.h
/// @brief The compression of an event file to write: by the file's name (.gz, .zst) or by --compress.

#include <string>

#include "EventIO/EventFormat.h"

namespace eyet3::run {

inline bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// The compression a file name asks for: ".gz" gzip, ".zst" zstd, else none.
inline EventCompression CompressionFromPath(const std::string& path) {
  if (EndsWith(path, ".gz")) return EventCompression::kGzip;
  if (EndsWith(path, ".zst")) return EventCompression::kZstd;
  return EventCompression::kNone;
}

/// The name without its compression suffix ("run.jsonl.gz" -> "run.jsonl"), for choosing the form by name.
inline std::string WithoutCompressionSuffix(const std::string& path) {
  if (EndsWith(path, ".gz")) return path.substr(0, path.size() - 3);
  if (EndsWith(path, ".zst")) return path.substr(0, path.size() - 4);
  return path;
}

/// The compression to write `path` with: `named` (--compress none|gzip|zstd; empty when not given), else the name's.
/// False with `error` set when the two disagree (--compress zstd for "x.gz", none for "x.zst"); a name without a
/// compression suffix takes any (the reader tells a compression by content, not by name).
inline bool ChooseCompression(const std::string& path, const std::string& named, EventCompression& compression,
                              std::string& error) {
  const EventCompression byName = CompressionFromPath(path);
  compression = byName;
  if (named.empty()) return true;
  compression = named == "gzip"   ? EventCompression::kGzip
                : named == "zstd" ? EventCompression::kZstd
                                  : EventCompression::kNone;
  if (byName == EventCompression::kNone || byName == compression) return true;
  error =
      path + ": --compress " + named + " disagrees with the name, which asks for " + GetEventCompressionName(byName);
  return false;
}

}  // namespace eyet3::run
