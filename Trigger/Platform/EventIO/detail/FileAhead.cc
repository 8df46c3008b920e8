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
  if (!Fill(at > kBehind ? at - kBehind : 0)) return nullptr;
  // Nothing there: the file ends before the window. Where exactly is learnt from its last bytes (the size
  // it had when opened, or less), so that a claim past the end can be told by how much.
  if (fSize == 0 && fBase > 0) {
    const uint64_t size = std::min<uint64_t>(fIn.FileSize(), fBase);
    if (!Fill(size > kWindow / 2 ? size - kWindow / 2 : 0)) return nullptr;
  }
  if (at + n > fBase + fSize) return nullptr;
  return fData.data() + (at - fBase);
}

bool FileAhead::Fill(uint64_t base) {
  std::size_t got = 0;
  std::string error;
  fSize = 0;
  while (got < kWindow) {
    const long r = fIn.ReadAt(reinterpret_cast<char*>(fData.data()) + got, kWindow - got, base + got, error);
    if (r < 0) return false;  // left to the buffer's own reads to report
    if (r == 0) {
      // The file ends here, or (nothing read past a first offset) somewhere before.
      if (!fEndKnown || base + got < fEnd) {
        fEndKnown = true;
        fEnd = base + got;
      }
      fEndExact = got > 0 || base == 0;
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  fBase = base;
  fSize = got;
  return true;
}

}  // namespace eyet3::eventio::detail
