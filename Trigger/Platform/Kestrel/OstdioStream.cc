/*
 * Collects stream output in a fixed buffer and passes it to a libc FILE when the buffer fills, on
 * a flush and on destruction.
 */
#include "Kestrel/OstdioStream.h"

namespace Kestrel {

OstdioBuf::OstdioBuf(FILE* file) : fFile(file) { setp(fBuffer, fBuffer + kBufferSize); }

OstdioBuf::~OstdioBuf() { FlushBuffer(); }

bool OstdioBuf::FlushBuffer() {
  const std::ptrdiff_t n = pptr() - pbase();
  bool ok = true;
  if (n > 0 && fFile) ok = std::fwrite(pbase(), 1, static_cast<std::size_t>(n), fFile) == static_cast<std::size_t>(n);
  setp(fBuffer, fBuffer + kBufferSize);
  return ok && fFile != nullptr;
}

OstdioBuf::int_type OstdioBuf::overflow(int_type ch) {
  if (!FlushBuffer()) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

int OstdioBuf::sync() {
  if (!FlushBuffer()) return -1;
  return std::fflush(fFile) == 0 ? 0 : -1;
}

OstdioStream::OstdioStream(FILE* file) : std::ostream(nullptr), fBuf(file) {
  // fBuf is constructed after the base, so it is attached here; rdbuf also clears the badbit set
  // by the null buffer, so the file check must follow.
  rdbuf(&fBuf);
  if (!file) setstate(std::ios::badbit);
}

OstdioStream::~OstdioStream() { flush(); }

}  // namespace Kestrel
