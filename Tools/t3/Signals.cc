#include "t3/Signals.h"

#include <csignal>

namespace eyet3::tool {

namespace {
volatile std::sig_atomic_t gSignal = 0;
volatile std::sig_atomic_t gCount = 0;

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal) {
  if (gSignal == 0) gSignal = signal;
  gCount = gCount + 1;
  if (gCount >= 3) {
    // Only what is async-signal-safe: back to the default action, and the signal again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}
}  // namespace

void IgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : kCaught) sigaddset(&action.sa_mask, signal);
  // Restarted reads keep the input whole; the run looks at the flag between events.
  action.sa_flags = SA_RESTART;
  for (int signal : kCaught) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return gSignal != 0; }

int InterruptedStatus() { return 128 + gSignal; }

const char* InterruptName() {
  switch (gSignal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "SIGINT";
  }
}

}  // namespace eyet3::tool
