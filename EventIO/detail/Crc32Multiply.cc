#include "EventIO/detail/Crc32Multiply.h"

namespace eyet3::eventio::detail {

#ifdef EVENTIO_HAVE_CLMUL
namespace {

// Two products of one factor in one call, their multiplications side by side (a frame's range after
// its checked header needs both).
__attribute__((target("pclmul,sse2"))) void MultiplyPairClmul(uint32_t a, uint32_t b1, uint32_t b2, uint32_t& p1,
                                                              uint32_t& p2) {
  p1 = MultiplyClmul(a, b1);
  p2 = MultiplyClmul(a, b2);
}

__attribute__((target("pclmul,sse2"))) uint32_t MultiplyOneClmul(uint32_t a, uint32_t b) { return MultiplyClmul(a, b); }

}  // namespace

bool HaveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return have;
}
#endif

uint32_t Multiply(uint32_t a, uint32_t b) {
#ifdef EVENTIO_HAVE_CLMUL
  if (HaveClmul()) return MultiplyOneClmul(a, b);
#endif
  return MultiplyPortable(a, b);
}

void MultiplyPair(uint32_t a, uint32_t b1, uint32_t b2, uint32_t& p1, uint32_t& p2) {
#ifdef EVENTIO_HAVE_CLMUL
  if (HaveClmul()) return MultiplyPairClmul(a, b1, b2, p1, p2);
#endif
  p1 = MultiplyPortable(a, b1);
  p2 = MultiplyPortable(a, b2);
}

}  // namespace eyet3::eventio::detail
