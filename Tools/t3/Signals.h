#pragma once
/// @file Signals.h
/// @brief Interrupts and closed pipes, turned into states the tool can act on.

namespace eyet3::tool {

/// Ignores SIGPIPE, so that a write to a closed pipe fails with EPIPE and is reported like any failed write.
void IgnoreBrokenPipes();
/// Notes SIGINT, SIGTERM and SIGHUP instead of dying, so that a run can stop after the current event with its
/// outputs whole. A second signal is noted like the first; a third ends the process at once (for a run stuck
/// in a read that no signal can wake).
void CatchInterrupts();
/// Whether one of those signals arrived since CatchInterrupts.
bool Interrupted();
/// The exit status of a run stopped by one of those signals: 128 + the first one's number, as a shell reports a
/// process the signal killed.
int InterruptedStatus();
/// "SIGINT", "SIGTERM" or "SIGHUP".
const char* InterruptName();

}  // namespace eyet3::tool
