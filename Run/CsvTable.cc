/*
 * Writes a CSV table through one buffered stdio stream and turns a failed write into an error
 * message. Both ways of opening end in Start, which writes the header; fields then go in without
 * reporting failures themselves. A failure stays in the stream's error flag until Check or Close
 * looks for it, and a named file is committed only by a Close that found no failure.
 */
#include "Run/CsvTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace eyet3::run {

namespace {
// Big enough that the tables cost a write call per many events, small enough to lose little on a crash.
constexpr std::size_t kBufferSize = std::size_t{1} << 16;
}  // namespace

CsvTable::~CsvTable() {
  if (fFile) std::fclose(fFile);
}

bool CsvTable::Open(const std::string& path, const char* header, std::string& error) {
  fPath = path;
  fOutput = std::make_unique<OutputFile>(path);
  if (!fOutput->Begin(error)) return false;
  fFile = std::fopen(fOutput->WritePath().c_str(), "w");
  if (!fFile) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  return Start(header, error);
}

bool CsvTable::OpenDescriptor(int fd, const std::string& name, const char* header, std::string& error) {
  fPath = name;
  // The stream owns this copy, so closing it leaves the caller's descriptor open. Numbers from 3
  // up keep the copy clear of the standard streams.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  fFile = copy >= 0 ? fdopen(copy, "w") : nullptr;
  if (!fFile) {
    error = "cannot write " + name + ": " + std::strerror(errno);
    if (copy >= 0) close(copy);
    return false;
  }
  return Start(header, error);
}

bool CsvTable::Start(const char* header, std::string& error) {
  // The buffer must be set before the first output on the stream, hence ahead of the header.
  std::setvbuf(fFile, nullptr, _IOFBF, kBufferSize);
  if (header) {
    std::fputs(header, fFile);
    std::fputc('\n', fFile);
  }
  return Check(error);
}

void CsvTable::Text(const char* text, std::size_t length) {
  bool quote = false;
  for (std::size_t i = 0; i < length && !quote; ++i) {
    const char c = text[i];
    quote = c == ',' || c == '"' || c == '\n' || c == '\r';
  }
  if (!quote) {
    std::fwrite(text, 1, length, fFile);
    return;
  }
  // Inner quotes are doubled: a"b,c is written as "a""b,c".
  std::fputc('"', fFile);
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '"') std::fputc('"', fFile);
    std::fputc(text[i], fFile);
  }
  std::fputc('"', fFile);
}

std::string CsvTable::Failure() const {
  return "cannot write " + fPath + ": " + (fErrno ? std::strerror(fErrno) : "write error");
}

bool CsvTable::Check(std::string& error) {
  if (!fFile) return true;
  const int failedWrite = errno;  // most likely still the failed write's own code
  if (std::ferror(fFile)) {
    if (!fErrno) {
      // Else a second flush of what is left may reproduce it.
      errno = 0;
      std::fflush(fFile);
      fErrno = errno ? errno : failedWrite;
    }
    error = Failure();
    return false;
  }
  return true;
}

bool CsvTable::Close(std::string& error) {
  if (!fFile) return true;
  // The stream is closed even after a failure; `ok` then keeps the first error's message from
  // being overwritten by later ones.
  bool ok = Check(error);
  errno = 0;
  if (std::fflush(fFile) != 0 && ok) {
    fErrno = errno;
    error = Failure();
    ok = false;
  }
  if (std::fclose(fFile) != 0 && ok) {
    fErrno = errno;
    error = Failure();
    ok = false;
  }
  fFile = nullptr;
  if (!fOutput) return ok;
  if (ok) ok = fOutput->Commit(error);
  fOutput->Abandon();
  return ok;
}

}  // namespace eyet3::run
