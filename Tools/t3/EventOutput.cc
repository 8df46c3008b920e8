/*
 * Writes events through a writer into an output file that is committed at the end of the run. Open
 * must succeed before Write or Finish, since both use the writer it makes. Finish closes the
 * writer before it commits the file, and merges failures and interrupts into the caller's status.
 */
#include "t3/EventOutput.h"

#include <cstdio>

#include "Run/EventCount.h"
#include "Run/ExitStatus.h"
#include "t3/Signals.h"
#include "t3/RunNames.h"

namespace eyet3::tool {

bool EventOutput::Open(EventFormat format, EventCompression compression) {
  std::string error;
  if (!fFile.Begin(error)) {
    Report(error);
    return false;
  }
  fWriter = EventWriter::Create(fFile.WritePath(), format, compression, error);
  if (!fWriter) {
    Report(Named(error));
    return false;
  }
  return true;
}

bool EventOutput::Write(const TEyeEvent& event, const std::string& where) {
  if (fWriter->Write(event)) return true;
  // The writer's message names the output (and the event when it refused one).
  std::string message = Named(fWriter->Error());
  if (!where.empty()) message += " (" + where + ")";
  Report(message);
  return false;
}

int EventOutput::Finish(int status, bool keepPartial) {
  std::string error;
  if (Failed()) {
    fFile.Abandon();
    return WorseStatus(status, kExitFailure);
  }
  // Read once, so a signal that arrives while the writer closes does not change the course taken
  // below.
  const bool interrupted = Interrupted();
  const bool direct = fFile.WritePath() == fPath;  // standard output, a device: the bytes are out already
  if (interrupted && !keepPartial && !direct) {
    // The writer is destroyed before the file under it is abandoned.
    fWriter.reset();
    fFile.Abandon();
    Report(std::string("interrupted (") + InterruptName() + "); " + fPath + " not written");
    return WorseStatus(status, InterruptedStatus());
  }
  // Closing can fail although each Write succeeded, so the file is committed only after it.
  if (!fWriter->Close()) {
    Report(Named(fWriter->Error()));
    fFile.Abandon();
    return WorseStatus(status, kExitFailure);
  }
  if (!fFile.Commit(error)) {
    Report(error);
    return WorseStatus(status, kExitFailure);
  }
  if (!interrupted) return status;
  Report(std::string("interrupted (") + InterruptName() + ") after " + EventCount(fWriter->EventsWritten()) +
         (direct ? "" : "; " + fPath + " holds them"));
  return WorseStatus(status, InterruptedStatus());
}

std::string EventOutput::Named(std::string message) const {
  const std::string& temporary = fFile.WritePath();
  if (temporary == fPath) return message;
  // The search goes on behind the inserted name, so the loop ends even if that name contains the
  // temporary one.
  for (std::size_t at = message.find(temporary); at != std::string::npos; at = message.find(temporary, at)) {
    message.replace(at, temporary.size(), fPath);
    at += fPath.size();
  }
  return message;
}

void EventOutput::Report(const std::string& message) const { std::fprintf(stderr, "t3: %s\n", message.c_str()); }

}  // namespace eyet3::tool
