#pragma once
/// @file OstdioStream.h
/// @brief An std::ostream writing into a libc FILE through a buffer of its own.

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace Kestrel {

/// Stream buffer over a libc FILE with a fixed 8192-byte buffer.
class OstdioBuf : public std::streambuf {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit OstdioBuf(FILE* file);
  ~OstdioBuf() override;
  OstdioBuf(const OstdioBuf&) = delete;
  OstdioBuf& operator=(const OstdioBuf&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  bool FlushBuffer();

  FILE* fFile;
  char fBuffer[kBufferSize];
};

/// An output stream over a FILE; destroying it flushes the buffer and leaves the FILE open.
class OstdioStream : public std::ostream {
 public:
  explicit OstdioStream(FILE* file);
  ~OstdioStream() override;

 private:
  OstdioBuf fBuf;
};

}  // namespace Kestrel
