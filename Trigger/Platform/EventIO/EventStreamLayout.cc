#include "EventStreamLayout.h"

#include <zlib.h>

namespace EventIO {

const char* SectionName(unsigned tag) {
  static constexpr const char* kNames[] = {"untagged", "HEAD", "TIME", "PONT", "TRIG", "PIXL", "TRAC", "TRTH"};
  return tag <= StreamLayout::kMaxTag ? kNames[tag] : "unknown";
}

uint32_t Crc32(const void* data, std::size_t n) {
  return static_cast<uint32_t>(crc32_z(0L, static_cast<const Bytef*>(data), n));
}

}  // namespace EventIO
