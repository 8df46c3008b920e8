/*
 * Turns the three pixel offsets of each pattern class into window masks per row parity, then
 * inverts them into tables from window bit to classes.
 */
#include "T3/detail/PatternMasks.h"

namespace eyet3::t3::detail {

// The tables zeroed here are only ORed into below; the loop assigns the others outright.
PatternMasks::PatternMasks() : byLowest(), byBit(), unusable(), lowestBits(), neededBits() {
  for (int parity = 0; parity < 2; ++parity)
    for (int p = 0; p < SltPattern::kNPattern; ++p) {
      const short* d = parity == 0 ? SltPattern::fgDiffOdd[p] : SltPattern::fgDiffEven[p];
      lo[parity][p] = hi[parity][p] = 0;
      usable[parity][p] = true;
      for (int k = 0; k < 3; ++k) {
        // Offset 20 sets bit 28 of lo; offset 60 sets bit 4 of hi, window bit 68 in the tables.
        if (d[k] >= -8 && d[k] < 56)
          lo[parity][p] |= uint64_t{1} << (d[k] + 8);
        else if (d[k] >= 56 && d[k] < 120)
          hi[parity][p] |= uint64_t{1} << (d[k] - 56);
        else
          usable[parity][p] = false;
      }
      const uint64_t classBit = uint64_t{1} << (p & 63);
      // An unusable class may keep partial masks in lo and hi. Leaving here also keeps zero from
      // __builtin_ctzll, whose result is then undefined.
      if (!usable[parity][p] || (lo[parity][p] == 0 && hi[parity][p] == 0)) {
        usable[parity][p] = false;
        unusable[parity][p >> 6] |= classBit;
        continue;
      }
      const int lowest = lo[parity][p] != 0 ? __builtin_ctzll(lo[parity][p]) : 64 + __builtin_ctzll(hi[parity][p]);
      byLowest[parity][lowest][p >> 6] |= classBit;
      lowestBits[parity][lowest >> 6] |= uint64_t{1} << (lowest & 63);
      neededBits[parity][0] |= lo[parity][p];
      neededBits[parity][1] |= hi[parity][p];
      // Each turn clears the lowest set bit, listing the class once per needed bit.
      for (uint64_t b = lo[parity][p]; b != 0; b &= b - 1) byBit[parity][__builtin_ctzll(b)][p >> 6] |= classBit;
      for (uint64_t b = hi[parity][p]; b != 0; b &= b - 1) byBit[parity][64 + __builtin_ctzll(b)][p >> 6] |= classBit;
    }
}

}  // namespace eyet3::t3::detail
