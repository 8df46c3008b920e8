#include "EventIO/detail/Crc32Prefix.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "EventIO/Crc32Short.h"
#include "EventIO/EventStreamLayout.h"
#include "EventIO/detail/Crc32Multiply.h"
#include "EventIO/detail/FileAhead.h"

namespace eyet3::eventio::detail {

namespace {

/// x^(8n) for n = low + high * 2^kBits, from two tables.
constexpr unsigned kBits = 14;
constexpr uint64_t kTableSize = uint64_t{1} << kBits;

struct ShiftTables {
  std::array<uint32_t, kTableSize> low, high;
  // Built when a reader first meets damage: a zero byte's step of zlib's table moves a value on by x^8,
  // and the powers of x^(8 * 2^kBits) are products (32768 portable products took a millisecond or two).
  ShiftTables() {
    const auto& t = kCrc32Slices.t;
    low[0] = kCrcOne;
    for (uint64_t j = 1; j < kTableSize; ++j) low[j] = (low[j - 1] >> 8) ^ t[0][low[j - 1] & 0xFFu];
    high[0] = kCrcOne;
    high[1] = (low[kTableSize - 1] >> 8) ^ t[0][low[kTableSize - 1] & 0xFFu];
    for (uint64_t j = 2; j < kTableSize; ++j) high[j] = Multiply(high[j - 1], high[1]);
  }
};

const ShiftTables& Tables() {
  static const ShiftTables tables;
  return tables;
}

/// x^(8n) mod P.
uint32_t Crc32ShiftOperator(uint64_t n) {
  if (n >= kTableSize * kTableSize) return static_cast<uint32_t>(crc32_combine_gen64(static_cast<z_off64_t>(n)));
  const ShiftTables& t = Tables();
  return Multiply(t.low[n & (kTableSize - 1)], t.high[n >> kBits]);
}

}  // namespace

uint32_t Crc32Shift(uint32_t crc, uint64_t n) { return Multiply(Crc32ShiftOperator(n), crc); }

void Crc32Prefix::Reset(uint64_t origin) {
  fActive = true;
  fOrigin = origin;
  fSize = 0;
  fDropped = 0;
  fBlockValues.assign(1, 0u);
  fValues.clear();
  fStepsKnown.clear();
  fLast = 0;
  fFront = origin;
  fFrontValue = 0;
  fCached[0] = fCached[1] = false;
}

void Crc32Prefix::ExtendInSteps(const Crc32Window& window, uint64_t end) {
  uint64_t at = End();
  while (at < end) {
    const uint64_t boundary = fOrigin + ((at - fOrigin) / kBlockBytes + 1) * kBlockBytes;
    const uint64_t to = boundary < end ? boundary : end;
    fLast = Crc32Update(fLast, window.Get(at, static_cast<std::size_t>(to - at)), static_cast<std::size_t>(to - at));
    fChecksumBytes += to - at;
    if (to == boundary) fBlockValues.push_back(fLast);
    at = to;
  }
  fSize = at - fOrigin;
}

void Crc32Prefix::SetFront(const Crc32Window& window, uint64_t front) {
  if (!fActive || front <= fFront) return;
  if (front > End()) {
    fActive = false;
    return;
  }
  fFrontValue = ValueFromNearest(window, front);  // no more than a block, nor than the front moves on
  fFront = front;
  // Values before the front are dropped in bulk, so that each one is moved a bounded number of times.
  const uint64_t step = (front - fOrigin) / kStep;
  if (step - fDropped > fValues.size() / 2) {
    fValues.erase(fValues.begin(),
                  fValues.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(step - fDropped, fValues.size())));
    fDropped = step;
  }
}

void Crc32Prefix::SumSteps(const Crc32Window& window, uint64_t step) {
  const uint64_t block = step / kStepsPerBlock, first = block * kStepsPerBlock;
  if (fStepsKnown.size() <= block) fStepsKnown.resize(block + 1, 0);
  uint32_t& known = fStepsKnown[block];
  if (step < first + known) return;
  if (fValues.size() <= step - fDropped) fValues.resize(step - fDropped + 1);
  // From the last value known in the block, or its start; from the front when the window no longer holds
  // the bytes after that.
  uint64_t next = first + known;
  uint64_t at = known ? fOrigin + (next - 1) * kStep : fOrigin + first * kStep;
  uint32_t value = 0;
  if (at < fFront) {
    at = fFront;
    value = fFrontValue;
    next = std::max<uint64_t>(next, (fFront - fOrigin + kStep - 1) / kStep);
  } else {
    value = known ? fValues[next - 1 - fDropped] : fBlockValues[block];
    if (!known) next = first + 1;
    if (!known && first >= fDropped) fValues[first - fDropped] = value;
  }
  for (; next <= step; ++next) {
    const uint64_t to = fOrigin + next * kStep;
    value = Crc32Update(value, window.Get(at, static_cast<std::size_t>(to - at)), static_cast<std::size_t>(to - at));
    fChecksumBytes += to - at;
    fValues[next - fDropped] = value;
    at = to;
  }
  known = static_cast<uint32_t>(step - first + 1);
}

uint32_t Crc32Prefix::At(const Crc32Window& window, uint64_t offset) {
  if (offset == End()) return fLast;
  // The nearest value known at or before the offset: the front, a value just computed (the frames of a
  // run come in order), else the step's, made known at most once.
  uint64_t from = fFront;
  uint32_t base = fFrontValue;
  const auto nearest = [&] {
    for (unsigned k = 0; k < 2; ++k)
      if (fCached[k] && fCachedAt[k] > from && fCachedAt[k] <= offset) {
        from = fCachedAt[k];
        base = fCachedValue[k];
      }
  };
  nearest();
  if (offset - from >= kStep) {
    const uint64_t step = (offset - fOrigin) / kStep, stepAt = fOrigin + step * kStep;
    if (stepAt > from) {
      SumSteps(window, step);
      from = stepAt;
      base = fValues[step - fDropped];
      nearest();
    }
  }
  // A value already kept is not kept again: the two kept are the two last computed.
  if (offset == from) return base;
  fChecksumBytes += offset - from;
  const std::size_t n = static_cast<std::size_t>(offset - from);
  const unsigned char* bytes = window.Get(from, n);
  const uint32_t value = Crc32Update(base, bytes, n);
  Remember(offset, value);
  return value;
}

uint32_t Crc32Prefix::ValueFromNearest(const Crc32Window& window, uint64_t offset) {
  if (offset == End()) return fLast;
  // The nearest value known at or before the offset: the front, a value just computed, its block's or
  // its step's.
  uint64_t from = fFront;
  uint32_t value = fFrontValue;
  const auto nearer = [&](uint64_t at, uint32_t v) {
    if (at > from && at <= offset) {
      from = at;
      value = v;
    }
  };
  for (unsigned k = 0; k < 2; ++k)
    if (fCached[k]) nearer(fCachedAt[k], fCachedValue[k]);
  const uint64_t block = (offset - fOrigin) / kBlockBytes;
  nearer(fOrigin + block * kBlockBytes, fBlockValues[block]);
  const uint64_t step = (offset - fOrigin) / kStep;
  if (block < fStepsKnown.size() && step < block * kStepsPerBlock + fStepsKnown[block] && step >= fDropped &&
      step - fDropped < fValues.size())
    nearer(fOrigin + step * kStep, fValues[step - fDropped]);
  if (from == offset) return value;
  for (uint64_t at = from; at < offset;) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(offset - at, Crc32Window::kMaxPiece));
    value = Crc32Update(value, window.Get(at, n), n);
    fChecksumBytes += n;
    at += n;
  }
  Remember(offset, value);
  return value;
}

void Crc32Prefix::Remember(uint64_t offset, uint32_t value) {
  fCached[fCacheNext] = true;
  fCachedAt[fCacheNext] = offset;
  fCachedValue[fCacheNext] = value;
  fCacheNext ^= 1u;
}

uint32_t Crc32Prefix::Range(const Crc32Window& window, uint64_t begin, uint64_t end) {
  // Frames of one hostile file often claim the same length: the shift for it is kept.
  const uint64_t n = end - begin;
  if (!fHaveShift || fShiftLength != n) {
    fShift = Crc32ShiftOperator(n);
    fShiftLength = n;
    fHaveShift = true;
  }
  return At(window, end) ^ Multiply(fShift, At(window, begin));
}

uint32_t Crc32Prefix::RangeAfterChecked(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked) {
  if (begin != fFront + checked || begin >= End()) return Range(window, begin, end);
  uint32_t beginValue = 0;
  const uint32_t crc = RangeAfterStart(window, begin, end, checked, fFrontValue, beginValue);
  // The value at `begin` is kept: the reader's front moves there next.
  Remember(begin, beginValue);
  return crc;
}

const unsigned char* Crc32Window::Zeros() {
  static const std::vector<unsigned char> zeros(kMaxPiece + 64);
  return zeros.data();
}

void Crc32Prefix::ComputeCheckedShifts(uint64_t n, std::size_t checked) {
  fCheckedToBegin = Crc32ShiftOperator(checked);
  fCheckedToEnd = Crc32ShiftOperator(checked + n);
  fResidueToEnd = Crc32Shift(kResidue, n);
  fCheckedLength = n;
  fCheckedBytes = checked;
  fHaveChecked = true;
}

uint32_t Crc32Prefix::RangeAfterStart(const Crc32Window& window, uint64_t begin, uint64_t end, std::size_t checked,
                                      uint32_t startValue, uint32_t& beginValue) {
  CheckedShifts(end - begin, checked);
  uint32_t toBegin = 0, toEnd = 0;
  MultiplyPair(startValue, fCheckedToBegin, fCheckedToEnd, toBegin, toEnd);
  beginValue = toBegin ^ kResidue;
  return At(window, end) ^ toEnd ^ fResidueToEnd;
}

Crc32Prefix::Chain Crc32Prefix::StartChain(uint64_t offset, uint32_t startValue, uint64_t n, std::size_t checked) {
  CheckedShifts(n, checked);
  Chain chain;
  chain.d = fLast ^ Multiply(startValue, fCheckedToEnd);
  chain.step = Multiply(kResidue, fCheckedToEnd);
  chain.check = fResidueToEnd;
  chain.end = End();
  Remember(offset, startValue);
  return chain;
}

void Crc32Prefix::EndChain(const Chain& chain, uint32_t startValue, uint64_t n, std::size_t checked) {
  CheckedShifts(n, checked);
  fLast = chain.d ^ Multiply(startValue, fCheckedToEnd);
  fSize = chain.end - fOrigin;
}

}  // namespace eyet3::eventio::detail
