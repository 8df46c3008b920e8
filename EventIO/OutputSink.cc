/*
 * Carries a writer's bytes to a file descriptor or a std::ostream behind one interface. The
 * factory functions at the end pick the class. Close should be called before the sink is
 * destroyed, since only Close can report a late error.
 */
#include "EventIO/OutputSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

class FdSink : public EventWriter::Sink {
 public:
  FdSink(int fd, bool owned) : fFd(fd), fOwned(owned) {}
  ~FdSink() override {
    if (fOwned && fFd >= 0) close(fFd);
  }
  bool Write(const char* data, std::size_t n, std::string& error) override {
    while (n > 0) {
      // write may take fewer bytes than asked: if it takes 60 of 100, the loop goes on with the
      // other 40. A call interrupted by a signal is repeated.
      const ssize_t put = write(fFd, data, n);
      if (put < 0) {
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        return false;
      }
      data += put;
      n -= static_cast<std::size_t>(put);
    }
    return true;
  }
  bool Close(std::string& error) override {
    if (!fOwned || fFd < 0) return true;
    const int rc = close(fFd);
    // Cleared even when close fails, so that the destructor does not close a number that may by
    // then belong to another file.
    fFd = -1;
    if (rc != 0) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  int fFd;
  bool fOwned;
};

class StreamSink : public EventWriter::Sink {
 public:
  explicit StreamSink(std::ostream& out) : fOut(out) {}
  bool Write(const char* data, std::size_t n, std::string& error) override {
    fOut.write(data, static_cast<std::streamsize>(n));
    if (!fOut) error = "the stream cannot be written";
    return static_cast<bool>(fOut);
  }
  bool Close(std::string& error) override {
    // Brings out errors of bytes still held in the stream's buffer; the stream itself stays open
    // for its owner.
    fOut.flush();
    if (!fOut) error = "the stream cannot be written";
    return static_cast<bool>(fOut);
  }

 private:
  std::ostream& fOut;
};

}  // namespace

std::unique_ptr<EventWriter::Sink> EventWriter::Sink::OpenFile(const std::string& path, std::string& error) {
  if (path == "-") return std::make_unique<FdSink>(1, false);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FdSink>(fd, true);
}

std::unique_ptr<EventWriter::Sink> EventWriter::Sink::OverStream(std::ostream& out) {
  return std::make_unique<StreamSink>(out);
}
