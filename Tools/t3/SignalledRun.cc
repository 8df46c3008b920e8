/*
 * Forwards the run's interrupt queries to the process-wide signal state; `tool::` keeps each call
 * from finding the member itself.
 */
#include "t3/SignalledRun.h"

#include "t3/Signals.h"

namespace eyet3::tool {

bool SignalledRun::Interrupted() const { return tool::Interrupted(); }

const char* SignalledRun::InterruptName() const { return tool::InterruptName(); }

int SignalledRun::InterruptedStatus() const { return tool::InterruptedStatus(); }

}  // namespace eyet3::tool
