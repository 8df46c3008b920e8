// Fuzzes the JSON Lines reader with any bytes; see FuzzCheck.h for what must hold, and JsonParity.h for
// the scanning parser held to the parsed document on every line.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "JsonParity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Anything not told to be a stream by its first byte is read as JSON Lines.
  if (size > 0 && data[0] == 0x89) return 0;
  eyet3::fuzz::CheckFile(bytes);
  eyet3::fuzz::CheckJsonParity(bytes);
  return 0;
}
