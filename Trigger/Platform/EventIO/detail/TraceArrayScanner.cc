#include "detail/TraceArrayScanner.h"

#include <cstring>

namespace eyet3::eventio::detail {

namespace {

/// The digits that start the 8 bytes at p (little-endian) and their value, when they are 1 to 5 digits
/// followed by a comma or a closing bracket and spelt as JSON spells an integer (no leading zero):
/// returns the number of digits, else 0.
unsigned ShortInteger(const char* p, uint32_t& value) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  const uint64_t v = x ^ 0x3030303030303030u;  // digit bytes become 0..9
  const uint64_t other = ((v + 0x7676767676767676u) | v) & 0x8080808080808080u;
  if (other == 0) return 0;
  const unsigned n = static_cast<unsigned>(__builtin_ctzll(other)) / 8;
  if (n == 0 || n > 5 || (n > 1 && (v & 0xFF) == 0)) return 0;
  const char delimiter = p[n];
  if (delimiter != ',' && delimiter != ']') return 0;
  // The n digits moved to the top bytes (zeros before them), then summed in pairs, fours and eights.
  uint64_t d = (v & (~uint64_t{0} >> (64 - 8 * n))) << (8 * (8 - n));
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
  d = (d * 10000 + (d >> 32)) & 0xFFFFFFFFu;
  value = static_cast<uint32_t>(d);
  return n;
}

}  // namespace

bool ScanTraceArray(JsonScanner& scan, uint16_t* words, std::size_t capacity, TraceScan& result) {
  result = TraceScan();
  if (!scan.OpenArray()) return scan.Ok();
  std::size_t n = 0;
  const char* p = scan.Position();
  const char* const end = scan.End();
  for (;;) {
    // The words of a trace are short integers each followed by a comma or the closing bracket: they
    // are read here, eight bytes at a time; anything else (white space, signs, fractions, other values,
    // the last bytes of the text) by the scanner.
    uint32_t v = 0;
    const unsigned digits = end - p >= 8 ? ShortInteger(p, v) : 0;
    if (digits) {
      if (v <= 0xFFFF) {
        if (n < capacity) words[n] = static_cast<uint16_t>(v);
      } else if (result.fBad == TraceScan::kNone) {
        result.fBad = n;
        result.fBadValue.fKind = JsonKind::kInt64;
        result.fBadValue.fInt = v;
      }
      ++n;
      p += digits;
      if (*p == ',') {
        ++p;
        continue;
      }
      scan.Seek(p);
      scan.NextElement();  // the closing bracket
      break;
    }
    scan.Seek(p);
    JsonValue value;
    if (!scan.Value(value)) return false;
    if (value.fKind == JsonKind::kInt64 && value.fInt >= 0 && value.fInt <= 0xFFFF) {
      if (n < capacity) words[n] = static_cast<uint16_t>(value.fInt);
    } else if (result.fBad == TraceScan::kNone) {
      result.fBad = n;
      result.fBadValue = value;
    }
    ++n;
    if (!scan.NextElement()) {
      if (!scan.Ok()) return false;
      break;
    }
    p = scan.Position();
  }
  result.fCount = n;
  return true;
}

}  // namespace eyet3::eventio::detail
