#pragma once
/// @file DecompressionStage.h
/// @brief The stage of a `-j` run that decompresses a compressed file of one frame into the spool, on a thread
/// of its own, while the parent cuts what is there into parts and hands them to the workers.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "EventIO/InputBuffer.h"

namespace eyet3::run {

class Spool;

class DecompressionStage {
 public:
  /// Decompresses `source` into `spool` from spool offset `at` on, at most `ahead` bytes past what has been
  /// taken (Take).
  DecompressionStage(std::unique_ptr<eventio::ByteSource> source, Spool& spool, uint64_t at, uint64_t ahead);
  /// Stops the thread (after the block it is decompressing) and waits for it.
  ~DecompressionStage();
  DecompressionStage(const DecompressionStage&) = delete;
  DecompressionStage& operator=(const DecompressionStage&) = delete;

  /// Takes the bytes decompressed so far: the bytes written from the first offset on, and whether they are all
  /// there are (then `inputError` says why the input's bytes ended early, `spoolError` why the spool could not
  /// take them; both empty at a clean end).
  uint64_t Take(bool& ended, std::string& inputError, std::string& spoolError);
  /// Readable (poll) when bytes have come since the last Take.
  int WakeFd() const { return fWake[0]; }

 private:
  void Run();

  std::unique_ptr<eventio::ByteSource> fSource;
  Spool& fSpool;
  const uint64_t fAt;
  const uint64_t fAhead;
  int fWake[2] = {-1, -1};
  std::mutex fMutex;
  std::condition_variable fRoom;  // the thread waits here for Take, or for the end
  uint64_t fWritten = 0;          // under fMutex, as the rest below
  uint64_t fTaken = 0;
  bool fEnded = false;
  bool fStop = false;
  std::string fInputError, fSpoolError;
  std::thread fThread;
};

}  // namespace eyet3::run
