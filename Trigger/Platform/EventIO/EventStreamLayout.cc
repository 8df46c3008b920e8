#include "EventStreamLayout.h"

#include <libdeflate.h>

#include "Crc32Fold.h"

namespace eyet3::eventio {

const char* SectionName(unsigned tag) {
  static constexpr const char* kNames[] = {"untagged", "HEAD", "TIME", "PONT", "TRIG", "PIXL", "TRAC", "TRTH", "END"};
  return tag <= StreamLayout::kMaxTag ? kNames[tag] : "unknown";
}

// Frame headers and other short inputs (16 bytes) by libdeflate's tables; payloads by the fold.
uint32_t Crc32(const void* data, std::size_t n) { return n < 64 ? libdeflate_crc32(0, data, n) : Crc32Fold(data, n); }

}  // namespace eyet3::eventio
