/*
 * Decompresses a source block by block into the spool on its own thread, while the parent collects
 * the progress through Take. The mutex guards the counters and end state shared by the two. Each
 * block, and the end, puts a byte in the wake pipe so that the parent can poll; each Take makes
 * room for the thread to go on.
 */
#include "Run/DecompressionStage.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "Run/InputCutter.h"

namespace eyet3::run {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

}  // namespace

DecompressionStage::DecompressionStage(std::unique_ptr<eventio::ByteSource> source, Spool& spool, uint64_t at,
                                       uint64_t ahead)
    : fSource(std::move(source)), fSpool(spool), fAt(at), fAhead(ahead) {
  // Non-blocking ends let the thread pass over a full pipe and let Take's drain stop at an empty
  // one. Without a pipe both stay -1 and no wake-up is sent.
  if (pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0) fWake[0] = fWake[1] = -1;
  // The signals are the parent's loop's to notice: the thread takes none.
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits its creator's signal mask, so signals are blocked before the start and
  // the old mask is put back after it.
  pthread_sigmask(SIG_BLOCK, &all, &before);
  fThread = std::thread([this]() { Run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

DecompressionStage::~DecompressionStage() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fStop = true;
  }
  fRoom.notify_all();
  // The thread may still write to the wake pipe, so it is joined before the descriptors are
  // closed.
  fThread.join();
  for (const int fd : fWake)
    if (fd >= 0) close(fd);
}

void DecompressionStage::Run() {
  std::string block(kBlock, '\0');
  uint64_t written = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(fMutex);
      fRoom.wait(lock, [&]() { return fStop || written - fTaken < fAhead; });
      if (fStop) return;
    }
    std::string inputError, spoolError;
    const long n = fSource->Read(block.data(), block.size(), inputError);
    const bool kept = n > 0 && fSpool.Write(fAt + written, block.data(), static_cast<std::size_t>(n));
    if (n > 0 && !kept) spoolError = fSpool.Error();
    if (kept) written += static_cast<uint64_t>(n);
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fWritten = written;
      if (!kept) {
        fEnded = true;
        fInputError = inputError;
        fSpoolError = spoolError;
      }
    }
    if (fWake[1] >= 0) {
      const char byte = 0;
      (void)!write(fWake[1], &byte, 1);  // a full pipe has woken the parent already
    }
    if (!kept) return;
  }
}

uint64_t DecompressionStage::Take(bool& ended, std::string& inputError, std::string& spoolError) {
  char drain[64];
  // Drained before the count is read: a block finishing in between leaves its byte in the pipe and
  // wakes the parent again. The other order could swallow that wake-up.
  if (fWake[0] >= 0)
    while (read(fWake[0], drain, sizeof drain) > 0) {
    }
  uint64_t written = 0;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    written = fTaken = fWritten;
    ended = fEnded;
    inputError = fInputError;
    spoolError = fSpoolError;
  }
  fRoom.notify_all();
  return written;
}

}  // namespace eyet3::run
