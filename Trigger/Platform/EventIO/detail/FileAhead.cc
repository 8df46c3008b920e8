#include "FileAhead.h"

#include <algorithm>

#include "../InputBuffer.h"

namespace eyet3::eventio::detail {

const unsigned char* FileAhead::Load(uint64_t at, std::size_t n) {
  if (n > kWindow || (fEndKnown && at + n > fEnd)) return nullptr;
  if (fData.empty()) fData.resize(kWindow + InputBuffer::kPadding);
  // Requests come in order, a little behind the last now and then (the start of a range just before
  // its end): the window starts a little before the piece asked for.
  constexpr std::size_t kBehind = 4096;
  const uint64_t base = at > kBehind ? at - kBehind : 0;
  std::size_t got = 0;
  std::string error;
  while (got < kWindow) {
    const long r = fIn.ReadAt(reinterpret_cast<char*>(fData.data()) + got, kWindow - got, base + got, error);
    if (r < 0) {  // left to the buffer's own reads to report
      fSize = 0;
      return nullptr;
    }
    if (r == 0) {
      fEndKnown = true;
      fEnd = base + got;
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  fBase = base;
  fSize = got;
  if (at + n > fBase + fSize) return nullptr;
  return fData.data() + (at - fBase);
}

}  // namespace eyet3::eventio::detail
