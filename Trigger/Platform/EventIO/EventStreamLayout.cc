#include "EventStreamLayout.h"

#include "Crc32Fold.h"

namespace eyet3::eventio {

const char* SectionName(unsigned tag) {
  static constexpr const char* kNames[] = {"untagged", "HEAD", "TIME", "PONT", "TRIG", "PIXL", "TRAC", "TRTH", "END"};
  return tag <= StreamLayout::kMaxTag ? kNames[tag] : "unknown";
}

uint32_t Crc32(const void* data, std::size_t n) { return Crc32Fold(data, n); }

}  // namespace eyet3::eventio
