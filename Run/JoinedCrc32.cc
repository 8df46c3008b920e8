/*
 * Extends the running CRC-32 from each piece's checksum and length alone; one gap or overlap loses
 * it permanently.
 */
#include "Run/JoinedCrc32.h"

#include <zlib.h>

namespace eyet3::run {

void JoinedCrc32::Add(uint64_t begin, uint64_t end, uint32_t crc, bool whole) {
  if (!whole || begin != fCovered || end < begin) {
    fKnown = false;
    return;
  }
  fCrc = static_cast<uint32_t>(crc32_combine64(fCrc, crc, static_cast<z_off64_t>(end - begin)));
  fCovered = end;
}

}  // namespace eyet3::run
