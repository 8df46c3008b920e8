/*
 * Builds the list of compression library names and versions afresh on each call, keeping no state.
 */
#include "EventIO/CompressionLibraries.h"

#include <isa-l.h>
#include <zstd.h>

namespace eyet3::eventio {

std::vector<std::pair<std::string, std::string>> CompressionLibraryVersions() {
  // These macros are integers fixed at compile time: 1, 2, 3 would give 1.2.3.
  const std::string isal = std::to_string(ISAL_MAJOR_VERSION) + "." + std::to_string(ISAL_MINOR_VERSION) + "." +
                           std::to_string(ISAL_PATCH_VERSION);
  return {{"zstd", ZSTD_versionString()}, {"ISA-L", isal}};
}

}  // namespace eyet3::eventio
