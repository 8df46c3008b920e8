#include "EventIO/detail/DamagedClaims.h"

#include "EventIO/EventFormat.h"
#include "EventIO/detail/SyncSearch.h"

namespace eyet3::eventio::detail {

bool DamagedClaims::Held::CannotBeWhole(uint64_t offset, std::size_t length) const {
  const std::size_t held = static_cast<std::size_t>(base + size - offset);
  return length > EventFileLimits::kMaxEventBytes || (atEnd && held - kHeader < length) ||
         (ahead && ahead->EndsBefore(offset + kHeader + length));
}

bool DamagedClaims::PayloadCrc(const Held& held, std::size_t length, uint32_t& crc) {
  const uint64_t begin = held.base + kHeader, end = begin + length;
  const Crc32Window window = held.Window();
  fSummedAsClaim = false;
  if (fPrefix.Active() && begin >= fPrefix.Origin() && begin < fPrefix.End()) {
    // Inside bytes already claimed by a damaged frame: from the running values, extended as needed.
    if (end > fPrefix.End()) fPrefix.Extend(window, end);
    // The frame header's checksum held: its bytes need none (see RangeAfterChecked).
    crc = fPrefix.RangeAfterChecked(window, begin, end, kHeader);
    return true;
  }
  if (length >= Crc32Prefix::kBlockBytes && !(fPrefix.Active() && begin < fPrefix.End())) {
    // A long payload is summed as the claim of a damaged frame is, its running values kept on the way
    // at no extra cost: should it fail, the frames searched for inside it need no second pass.
    fSummedAsClaim = true;
    fPrefix.Reset(begin);
    fPrefix.Extend(window, end);
    crc = fPrefix.ValueAt(window, end);
    return true;
  }
  return false;
}

void DamagedClaims::Whole() {
  if (fSummedAsClaim) fPrefix.Clear();
  fSummedAsClaim = false;
}

void DamagedClaims::Failed(const Held& held, std::size_t frame) {
  // The bytes this frame claimed keep their running checksums (a long payload has them already), so that
  // the frames searched for inside them cost no second pass.
  if (!fPrefix.Active() || held.base + kHeader >= fPrefix.End()) {
    fPrefix.Reset(held.base + kHeader);
    fPrefix.Extend(held.Window(), held.base + frame);
  }
  fSummedAsClaim = false;
}

DamagedClaims::Run DamagedClaims::TakeRun(const Held& held, const std::function<bool()>& interrupted) {
  Run run;
  const unsigned char* window = held.data;
  const uint64_t base = held.base;
  const Crc32Window bytes = held.Window();
  // The running value at `runAt`, once a frame needs one: frames passed over by their length alone
  // need none, so that a run of them costs only the search for their markers.
  bool haveRun = false;
  uint64_t runAt = 0;
  uint32_t runValue = 0;
  // Frames back to back claiming one length are checked as a chain (see Crc32Prefix::Chain).
  bool chained = false;
  Crc32Prefix::Chain chain;
  uint64_t chainAt = 0;  // the chain's last frame
  std::size_t chainLength = 0;
  // Where the bytes claimed by damage begin and end, as Inside asks, kept here: only the checks of
  // frames move the end.
  const uint64_t damageFrom = fPrefix.Origin();
  uint64_t damageTo = fPrefix.Active() ? fPrefix.End() : 0;
  const auto endChain = [&] {
    if (!chained) return;
    fPrefix.EndChain(chain, fPrefix.ValueFromNearest(bytes, chainAt), chainLength, kHeader);
    damageTo = fPrefix.End();
    chained = false;
    haveRun = false;
  };
  std::size_t q = 0;  // the frame looked at, from the front
  for (;;) {
    const uint64_t offset = base + q;
    if (held.size - q < kHeader || offset + kHeader <= damageFrom || offset >= damageTo || (run.took && interrupted()))
      break;
    const unsigned char* p = window + q;
    const std::size_t length = LoadU32(p + 8);
    // As the reader's normal path: a frame that cannot be whole, then the header checksum, then the
    // payload's.
    if (!held.CannotBeWhole(offset, length) && FrameHeaderCrc(p) == LoadU32(p + 16)) {
      const uint64_t begin = offset + kHeader, end = begin + length;
      const bool reachable = end <= base + held.size || (held.ahead && held.ahead->Has(end));
      bool inChain = false;
      if (chained) {
        inChain = offset == chainAt + kHeader && length == chainLength && end == chain.end + kHeader &&
                  fPrefix.SameBlock(chain.end, end) && reachable;
        if (inChain) {
          chain.d = Crc32Update(chain.d, bytes.Get(chain.end, kHeader), kHeader) ^ chain.step;
          chain.end = end;
          chainAt = offset;
          fRunChecksumBytes += kHeader;
          if ((chain.d ^ chain.check) == LoadU32(p + 12)) {
            endChain();
            break;  // a whole frame: the reader reads it
          }
        } else {
          endChain();
        }
      }
      if (!inChain) {
        // Only a frame wholly held or ahead in the file, whose payload starts in the running values,
        // after the front.
        if (!reachable || begin < fPrefix.Origin() || begin >= fPrefix.End() || offset < fPrefix.Front()) break;
        if (!haveRun) {
          runValue = fPrefix.ValueAt(bytes, offset);
        } else if (runAt < offset) {
          const std::size_t n = static_cast<std::size_t>(offset - runAt);
          runValue = Crc32Update(runValue, window + (runAt - base), n);
          fRunChecksumBytes += n;
        } else if (runAt > offset) {
          break;  // a marker inside the header before: left to the reader
        }
        uint32_t beginValue = 0;
        if (fPrefix.ExtendAndMatch(bytes, begin, end, kHeader, runValue, LoadU32(p + 12), beginValue))
          break;  // a whole frame: the reader reads it
        damageTo = fPrefix.End();
        if (fPrefix.End() == end) {
          chain = fPrefix.StartChain(offset, runValue, length, kHeader);  // its end is summed from here
          chained = true;
          chainAt = offset;
          chainLength = length;
        }
        haveRun = true;
        runAt = begin;
        runValue = beginValue;
      }
    }
    CountQuiet(offset);  // inside damage, as the loop's first test found
    run.took = true;
    const char* from = reinterpret_cast<const char*>(p);
    const char* next = FindSyncAfterHeader(from, held.size - q);
    run.searched += next ? static_cast<std::size_t>(next - from) : held.size - q;
    if (!next) {
      // No whole marker in the held bytes after this frame: only their last few may start one.
      endChain();
      run.drop = q;
      run.searchOn = true;
      run.from = std::max<std::size_t>(1, held.size - q - std::min(held.size - q, sizeof StreamLayout::kSync - 1));
      return run;
    }
    q = static_cast<std::size_t>(next - reinterpret_cast<const char*>(window));
  }
  endChain();
  run.drop = q;
  return run;
}

}  // namespace eyet3::eventio::detail
