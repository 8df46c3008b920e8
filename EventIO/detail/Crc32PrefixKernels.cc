// The check of a frame of a run (Crc32Prefix::ExtendAndMatch): the kernel on carry-less multiplication
// beside its portable form.
#include "EventIO/Crc32Short.h"
#include "EventIO/detail/Crc32Multiply.h"
#include "EventIO/detail/Crc32Prefix.h"

namespace eyet3::eventio::detail {

namespace {

bool CarrylessKernelRuns() {
#ifdef EVENTIO_HAVE_CLMUL
  return HaveClmul();
#else
  return false;
#endif
}

}  // namespace

// A request for kQuickest is lowered to kPortable here when the processor cannot multiply without
// carry, so ExtendAndMatch can choose by fKernels alone.
Crc32Prefix::Crc32Prefix(Kernels kernels)
    : fKernels(kernels == Kernels::kQuickest && CarrylessKernelRuns() ? Kernels::kQuickest : Kernels::kPortable) {}

bool Crc32Prefix::ExtendAndMatchPortable(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked,
                                         uint32_t startValue, uint32_t stored, uint32_t& beginValue) {
  // The stretch has to reach `end` first: RangeAfterStart takes the running value there, which
  // exists only up to End().
  if (end > End()) Extend(window, end);
  return RangeAfterStart(window, begin, end, checked, startValue, beginValue) == stored;
}

#ifdef EVENTIO_HAVE_CLMUL
// The same in one function compiled for carry-less multiplication, the short extension and both products
// inlined.
__attribute__((target("pclmul,sse2"))) bool Crc32Prefix::ExtendAndMatchQuickest(const Crc32Window& window,
                                                                                uint64_t begin, uint64_t end,
                                                                                std::size_t checked,
                                                                                uint32_t startValue, uint32_t stored,
                                                                                uint32_t& beginValue) {
  const uint64_t at = End();
  // An extension that reaches a block boundary must go through ExtendInSteps, which records the
  // block's value: from 65530 to 65536 bytes after the origin, the block number goes from 0 to 1.
  if (end > at && end - at < kCrc32ShortBytes && SameBlock(at, end)) {
    const auto n = static_cast<std::size_t>(end - at);
    // fLast is a finished CRC-32 while the kernel works on the bare register, hence the complement
    // on the way in and out.
    fLast = ~RegisterAfterShortClmul(~fLast, window.Get(at, n), n);
    fChecksumBytes += n;
    fSize += n;
  } else if (end > at) {
    ExtendInSteps(window, end);
  }
  CheckedShifts(end - begin, checked);
  beginValue = MultiplyClmul(startValue, fCheckedToBegin) ^ kResidue;
  // A claim may end before End() when an earlier one reached further; its value is then summed
  // from the nearest one known.
  const uint32_t atEnd = end == End() ? fLast : At(window, end);
  return (atEnd ^ MultiplyClmul(startValue, fCheckedToEnd) ^ fResidueToEnd) == stored;
}
#else
bool Crc32Prefix::ExtendAndMatchQuickest(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked,
                                         uint32_t startValue, uint32_t stored, uint32_t& beginValue) {
  // The constructor never selects kQuickest in this build, but the inline ExtendAndMatch still
  // names this function.
  return ExtendAndMatchPortable(window, begin, end, checked, startValue, stored, beginValue);
}
#endif

}  // namespace eyet3::eventio::detail
