#pragma once
/// @file LiveOptions.h
/// @brief The options of `t3 classify` that show a run as it goes: `--metrics` and `--live-report`.

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "t3/Follow/LiveMonitor.h"

namespace eyet3::tool {

class LiveOptions {
 public:
  /// Adds the options to classify's `app`.
  void AddTo(CLI::App& app);
  /// Whether the run is watched as it goes: asked for, or a followed run whose standard error is a terminal (its
  /// status line).
  bool Wanted(bool follow) const;
  /// The monitor of the run; null with `error` set when what is asked cannot start.
  std::unique_ptr<LiveMonitor> Start(std::string& error) const;

 private:
  LiveSettings fSettings;
};

}  // namespace eyet3::tool
