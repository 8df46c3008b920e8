#pragma once
/// @file Signals.h
/// @brief Interrupts and closed pipes, turned into states the tool can act on.

/// Ignores SIGPIPE, so that a write to a closed pipe fails with EPIPE and is reported like any failed write.

namespace eyet3::tool {

void IgnoreBrokenPipes();
/// Notes SIGINT instead of dying, so that a run can stop after the current event; a second one kills.
void CatchInterrupts();
/// Whether SIGINT arrived since CatchInterrupts.
bool Interrupted();

}  // namespace eyet3::tool
