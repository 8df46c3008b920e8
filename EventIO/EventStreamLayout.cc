#include "EventIO/EventStreamLayout.h"

#include <isa-l/crc.h>

namespace eyet3::eventio {

const char* SectionName(unsigned tag) {
  static constexpr const char* kNames[] = {"untagged", "HEAD", "TIME", "PONT", "TRIG", "PIXL", "TRAC", "TRTH", "END"};
  return tag <= StreamLayout::kMaxTag ? kNames[tag] : "unknown";
}

// ISA-L picks the widest kernel the processor has (512-bit carry-less multiplication, then 128-bit, then
// tables): twice libdeflate's speed from 256 bytes on and as fast below (bench/Crc32Bench.cc).
uint32_t Crc32UpdateLong(uint32_t crc, const void* data, std::size_t n) {
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), n);
}

}  // namespace eyet3::eventio
