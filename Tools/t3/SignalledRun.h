#pragma once
/// @file SignalledRun.h
/// @brief The tool's side of a run: the signals that interrupt it, and the progress line on a terminal.

#include "Run/RunControl.h"
#include "t3/Progress.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

/// A run that SIGINT, SIGTERM and SIGHUP stop (CatchInterrupts), with its progress line on standard error.
class SignalledRun : public RunControl {
 public:
  bool Interrupted() const override;
  const char* InterruptName() const override;
  int InterruptedStatus() const override;
  void Progress(uint64_t events, const EventReader* reader) override { fProgress.Update(events, reader); }
  void ShowStatus(const std::function<std::string()>& line) override { fProgress.Show(line); }
  void ClearProgress() override { fProgress.Clear(); }

 private:
  tool::Progress fProgress;
};

}  // namespace eyet3::tool
